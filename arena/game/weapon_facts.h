// weapon_facts.h - what the arena knows of each weapon plug-in, by slot, in
// one table: the hull a struck shot takes, how the pilots fly it (reach,
// distance kept, lead, energy, the shots' flight), whether it is the burst
// the host paces, and the particles its draws and hits leave.
//
// These are the plug-ins' own numbers, copied: a plug-in that changes one
// changes the host's tactics, credit or particle estimate, never the
// plug-ins' arithmetic.
#pragma once

#include "battle_types.h" // SLOT_MAX

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// A particle's start alpha and its alpha step per update.
struct Fade {
    float a0, step;
};

// How a gun's shots fly, as the weapon plug-ins move them: a shot leaves the
// muzzle with the ship's velocity, and every step its velocity is multiplied
// by `drag`, it moves, and `accel` is added along its heading, for `life`
// steps. Zero accel: a weapon the pilots do not know, led as if its shots
// flew straight at the weapon's `shot_speed`.
struct Ballistics {
    double drag;
    double accel;
    int life;
};

struct WeaponFacts {
    // Hull one struck shot takes, as the plug-in deals it: a hit test's hull
    // loss divided by it gives the number of shots that struck.
    float damage;
    // The pilots: the range they fire from, the distance they keep, the shot
    // speed their aim leads with where the ballistics know no better, and
    // the energy a shot needs.
    double range, standoff, shot_speed, energy_needed;
    Ballistics flight;
    // Thrown whenever asked, its owner-less fragments leaving from the
    // thrower's centre: the host paces it, spares the thrower and credits
    // the thrower itself (burst_facts).
    bool burst;
    // Particles per shot in flight at each draw, and per struck shot.
    int trail_per_draw;
    Fade trail;
    int sparks_per_hit;
    Fade sparks;
};

//----------------------------------------------------------------------------
// The weapons
//----------------------------------------------------------------------------
inline constexpr WeaponFacts weapon_facts[SLOT_MAX] = {
    // Tormak: a rocket takes 45 hull; slow to build speed, lead a lot; life
    // 100 at 0.7 a step; three smoke particles per rocket per draw, 51 sparks
    // of the smoke's colour pair per struck rocket.
    {45.0f, 650.0, 260.0, 9.0, 10.5, {0.999, 0.205, 143}, false, 3, {0.5f, 0.015f}, 51, {0.5f, 0.015f}},
    // Quenral: 15 a fragment; thrown by its expected strikes, no aim; one
    // trail particle per fragment per draw, 21 sparks per struck fragment
    // (their fade: burst_facts).
    {15.0f, 0.0, 0.0, 5.0, 0.0, {0.99, 0.0, 36}, true, 1, {0.5f, 0.02f}, 21, {0.5f, 0.02f}},
    // Velstra: 20 a bolt; one trail particle per bolt per draw.
    {20.0f, 600.0, 220.0, 22.0, 5.5, {0.993, 0.355, 100}, false, 1, {0.5f, 0.015f}, 0, {0.0f, 0.0f}},
    // Drusk: 5 a bullet; the ship's own velocity fades within a few steps.
    {5.0f, 520.0, 200.0, 20.0, 4.5, {0.9, 2.455, 100}, false, 0, {0.0f, 0.0f}, 0, {0.0f, 0.0f}},
    // The fifth and sixth, weapons from elsewhere: their damage and
    // particles unknown, flown as guns like the rapid fire.
    {0.0f, 520.0, 200.0, 20.0, 4.5, {0.0, 0.0, 0}, false, 0, {0.0f, 0.0f}, 0, {0.0f, 0.0f}},
    {0.0f, 520.0, 200.0, 20.0, 4.5, {0.0, 0.0, 0}, false, 0, {0.0f, 0.0f}, 0, {0.0f, 0.0f}},
};

// The guns' muzzles sit 24 units from the centre, 30 degrees off the nose:
// this far ahead of it.
inline constexpr double gun_muzzle_ahead = 20.8;

// The burst, as the burst plug-in throws it, and as the host paces it.
struct BurstFacts {
    // Fragments from the thrower's centre at 2.0 to 5.9 units a step plus 0.6
    // of its velocity, slowed by 0.99 a step, living 6 steps per unit of
    // speed, striking within 14 + 2 units.
    int fragments;
    double speed_min, speed_max;
    double ship_share;
    double drag;
    double life_per_speed;
    double reach;
    // The flash of a throw: 101 particles. A struck fragment's sparks take
    // the colour pair the plug-in set last: the flash's after a throw, the
    // trail's after a draw that had fragments to trail.
    int flash_particles;
    Fade flash;
    // The host's pacing: one burst per ship every this many frames, and the
    // thrower spared from fragment hit tests until its own fragments are
    // gone (the fastest live 36 steps and are dropped by the 37th).
    int cooldown_frames;
    int shield_frames;
};
inline constexpr BurstFacts burst_facts = {46, 2.0, 5.9, 0.6, 0.99, 6.0, 16.0, 101, {0.5f, 0.01f}, 60, 37};
