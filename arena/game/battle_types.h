// battle_types.h - what the game's parts share of a battle: the weapon
// places, the opening and the loadout, a ship's input and its book, and the
// totals. Apart from battle.h, so the pilots and the particle estimate use
// them without including the battle that calls them.
#pragma once

#include <array>   // the totals per weapon place
#include <cstdint> // the seed
#include <utility> // pair: a fired shot, a contact
#include <vector>  // the slots a battle's ships fly

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// The four weapon plug-ins, in the order the host maps weapons[weapon] to
// them, and two places for weapons from elsewhere that a tournament flies
// beside the four (battle_load_extra): the fifth, and a sixth for an A/B
// run, where two builds of one weapon meet.
enum WeaponSlot {
    SLOT_ROCKET = 0,
    SLOT_BURST = 1,
    SLOT_PLASMA = 2,
    SLOT_RAPID = 3,
    SLOT_COUNT = 4, // the four
    SLOT_EXTRA = 4,
    SLOT_EXTRA2 = 5,
    SLOT_MAX = 6 // every place, the fifth and sixth included
};

// Where the ships start. Spread: centres spread over the arena, the ship
// plug-in adds its own jitter. Ring: after the spawn the host puts every ship
// exactly on a ring facing the centre, so the opening does not depend on the
// ship plug-in's clock-seeded draws.
enum class Layout { spread, ring };

// Which weapon a ship flies with. Spawn: the ship plug-in's own draw at every
// spawn. Cycle: ship i always carries weapon i mod 4 (the host rewrites
// `weapon` after each spawn), so every weapon is in play.
enum class Loadout { spawn, cycle };

struct BattleConfig {
    int ships = 8;
    uint64_t seed = 1;
    Layout layout = Layout::spread;
    Loadout loadout = Loadout::spawn;
    int human_ship = -1; // index of the ship flown from the keyboard, -1: none
    // Frames after each spawn (the first and every respawn) in which the host
    // skips a ship's hit tests and contacts, unless it fires first: nobody
    // dies before they can move.
    int spawn_shield_frames = 120;
    // When not empty, ship i always flies the weapon of slot slots[i] (any
    // loaded slot, the fifth too), whatever `loadout` says.
    std::vector<int> slots;
};

// One frame of input for a ship. `fire` is the host's own wish to fire the
// selected weapon; the plug-ins never see it.
struct ShipInput {
    bool thrust = false;
    bool turn_neg = false;
    bool turn_pos = false;
    bool fire = false;
};

// What the host decided in one frame and fed the plug-ins: written by a live
// frame when asked (battle_log_decisions), taken instead of the pilots and
// the host's rules by a replayed one (battle_replay_frame).
struct FrameDecisions {
    int frame_ms = 0;                            // given to the ship plug-in's reset_lib
    std::vector<std::pair<int, int>> selections; // ship, weapon index: picked before the frame
    std::vector<ShipInput> inputs;               // by ship, written before its rs_inv_lib
    std::vector<std::pair<int, int>> fires;      // slot, ship: each wp_add_new call, in call order
    std::vector<std::pair<int, int>> contacts;   // ship pairs given to on_cdh_lib, in call order
};

// Host-side bookkeeping of one ship, beside its record.
struct ShipBook {
    int kills = 0;
    int deaths = 0;
    int suicides = 0; // deaths whose last hit came from the ship itself
    int respawns = 0;
    int last_hitter = -1; // index of the ship that hit it last in this life
    int last_hit_slot = -1;
    int burst_cooldown = 0; // frames until the host lets it throw another burst
    int burst_shield = 0;   // frames it is spared from burst fragments (its own)
    int spawn_shield = 0;   // frames it is spared from every hit test and contact after a spawn
    int held_weapon = -1;   // the weapon index a person picked, kept across respawns
    ShipInput input;
};

// Totals per weapon plug-in.
struct WeaponStats {
    int fired = 0;         // successful wp_add_new calls
    int hits = 0;          // shots that struck a ship
    int credited_hits = 0; // hits the host could give to a firing ship
    int kills = 0;
    int shots = 0; // get_wpcol after this frame
    int peak_shots = 0;
    int particles = 0; // estimated particles alive
    int peak_particles = 0;
    double damage = 0.0; // hull its struck shots took, as the hit tests left it
    double energy = 0.0; // energy its shots cost the firing ships
};

struct BattleStats {
    int frame = 0;
    std::array<WeaponStats, SLOT_MAX> weapons{};
    int ship_particles = 0; // estimated particles of the ship plug-in
    int peak_ship_particles = 0;
    int deaths = 0;
    int respawns = 0;
    int suicides = 0;
    int contacts = 0;      // ship pairs found touching, summed over frames
    int record_faults = 0; // frames in which a plug-in touched host bytes
};
