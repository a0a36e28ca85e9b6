// particle_estimate.cpp - the particles alive inside the plug-ins, as the
// host counts them from the emissions it sees.
//
// Each plug-in's particles fade by a fixed alpha step per update and leave
// when their alpha drops below zero. The counts and fades below, and the
// weapons' in weapon_facts.h, are the plug-ins' own numbers, copied: the
// estimate is exact up to the particles' rounding and the sparks of hits it
// cannot count exactly. A plug-in that changes one of them changes the
// estimate, not the battle.
#include "particle_estimate.h"

#include "weapon_facts.h" // the weapons' particles

#include <array>   // the gauges' ring of leaving counts
#include <cstddef> // size_t

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------

// Zarvik: the main engine's exhaust.
static constexpr Fade engine_fade{0.5f, 0.008f};
// Zarvik: a turning jet's puff, fading faster than the exhaust.
static constexpr Fade jet_fade{0.5f, 0.02f};
// Zarvik: the ring of particles a ship comes back in.
static constexpr Fade respawn_fade{0.7f, 0.008f};

// Zarvik: three exhaust particles per step with the main engine on.
static constexpr int engine_particles = 3;
// Zarvik: one puff per turning jet held.
static constexpr int jet_particles = 1;
// Zarvik: the respawn ring's 121 particles.
static constexpr int respawn_particles = 121;

// Frames a gauge looks ahead: longer than any fade above lasts.
static constexpr int gauge_frames = 256;

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------

// One plug-in's particles: how many are alive, and how many leave at each
// coming frame.
struct ParticleGauge {
    int alive = 0;
    std::array<int, gauge_frames> leaving{}; // by frame number modulo 256
};

static ParticleGauge ship_gauge;
static ParticleGauge weapon_gauges[SLOT_MAX];
static int frame_now = 0;
// Quenral's sparks take the colour pair it set last: the flash's after a
// throw, the trail's after a draw that had fragments to trail.
static bool burst_step_from_draw = false;

//----------------------------------------------------------------------------
// Gauges
//----------------------------------------------------------------------------

// The update that removes a particle of alpha `a0` fading by `step` (the
// first one that leaves its alpha below zero), in the plug-ins' f32 steps.
static int removing_update(float a0, float step)
{
    float a = a0;
    for (int k = 1; k < gauge_frames - 1; ++k) {
        a = a - step;
        if (!(a >= 0.0f)) return k;
    }
    return gauge_frames - 1;
}

// Frames a particle is counted for. The weapons emit in their draw, hit or
// fire calls and move their particles first in the next frame's step; the
// ship plug-in emits in its step and moves them in the same frame's
// reset_lib, one frame sooner.
static int weapon_frames(Fade f) { return removing_update(f.a0, f.step); }
static int ship_frames(Fade f) { return removing_update(f.a0, f.step) - 1; }

static void gauge_add(ParticleGauge &g, int count, int frames_present)
{
    if (count <= 0) return;
    g.alive += count;
    g.leaving[static_cast<size_t>((frame_now + frames_present) & (gauge_frames - 1))] += count;
}

static void gauge_tick(ParticleGauge &g)
{
    int &out = g.leaving[static_cast<size_t>(frame_now & (gauge_frames - 1))];
    g.alive -= out;
    out = 0;
}

//----------------------------------------------------------------------------
// Events
//----------------------------------------------------------------------------
void particles_reset()
{
    ship_gauge = ParticleGauge{};
    for (ParticleGauge &g : weapon_gauges) g = ParticleGauge{};
    frame_now = 0;
    burst_step_from_draw = false;
}

void particles_begin_frame(int frame)
{
    frame_now = frame;
    gauge_tick(ship_gauge);
    for (ParticleGauge &g : weapon_gauges) gauge_tick(g);
}

void particles_ship_step(bool thrust, bool turn_pos, bool turn_neg)
{
    if (thrust) gauge_add(ship_gauge, engine_particles, ship_frames(engine_fade));
    if (turn_pos) gauge_add(ship_gauge, jet_particles, ship_frames(jet_fade));
    if (turn_neg) gauge_add(ship_gauge, jet_particles, ship_frames(jet_fade));
}

void particles_ship_respawn() { gauge_add(ship_gauge, respawn_particles, ship_frames(respawn_fade)); }

void particles_weapon_draw(int slot, int in_flight)
{
    const WeaponFacts &w = weapon_facts[slot];
    if (w.trail_per_draw) gauge_add(weapon_gauges[slot], w.trail_per_draw * in_flight, weapon_frames(w.trail));
    if (w.burst && in_flight > 0) burst_step_from_draw = true;
}

void particles_weapon_hit(int slot, int struck)
{
    const WeaponFacts &w = weapon_facts[slot];
    if (!w.sparks_per_hit) return;
    const Fade sparks = w.burst && !burst_step_from_draw ? burst_facts.flash : w.sparks;
    gauge_add(weapon_gauges[slot], w.sparks_per_hit * struck, weapon_frames(sparks));
}

void particles_burst_thrown()
{
    gauge_add(weapon_gauges[SLOT_BURST], burst_facts.flash_particles, weapon_frames(burst_facts.flash));
    burst_step_from_draw = false;
}

void particles_forget(int which) { (which < 0 ? ship_gauge : weapon_gauges[which]) = ParticleGauge{}; }

int particles_alive(int which) { return (which < 0 ? ship_gauge : weapon_gauges[which]).alive; }
