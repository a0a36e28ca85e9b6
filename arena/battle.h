// battle.h - the arena's game: the five plug-ins, the ship records the host
// owns, one frame of play in the plug-ins' order, and the score.
//
// The battle draws through the plug-ins into whatever OpenGL context is
// current: the caller sets up the world projection before battle_frame and
// draws the HUD after it.
#pragma once

#include "plugin_loader.h" // PluginLib
#include "shiprec.h"       // TShipRec

#include <array>
#include <cstdint>
#include <string>
#include <vector>

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// The four weapon plug-ins, in the order the host maps weapons[weapon] to
// them, and a fifth place for a weapon from elsewhere that a tournament flies
// beside the four (battle_load_extra).
enum WeaponSlot {
    SLOT_ROCKET = 0,
    SLOT_BURST = 1,
    SLOT_PLASMA = 2,
    SLOT_RAPID = 3,
    SLOT_COUNT = 4, // the four
    SLOT_EXTRA = 4,
    SLOT_MAX = 5 // every place, the fifth included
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

// Host-side bookkeeping of one ship, beside its record.
struct ShipBook {
    int kills = 0;
    int deaths = 0;
    int suicides = 0;      // deaths whose last hit came from the ship itself
    int respawns = 0;
    int last_hitter = -1;  // index of the ship that hit it last in this life
    int last_hit_slot = -1;
    int burst_cooldown = 0; // frames until the host lets it throw another burst
    int burst_shield = 0;   // frames it is spared from burst fragments (its own)
    int spawn_shield = 0;   // frames it is spared from every hit test and contact after a spawn
    int held_weapon = -1;   // the weapon index a person picked, kept across respawns
    ShipInput input;
};

// Totals per weapon plug-in.
struct WeaponStats {
    int fired = 0;          // successful wp_add_new calls
    int hits = 0;           // shots that struck a ship
    int credited_hits = 0;  // hits the host could give to a firing ship
    int kills = 0;
    int shots = 0;          // get_wpcol after this frame
    int peak_shots = 0;
    int particles = 0;      // estimated particles alive
    int peak_particles = 0;
    double damage = 0.0;    // hull its struck shots took, as the hit tests left it
    double energy = 0.0;    // energy its shots cost the firing ships
};

struct BattleStats {
    int frame = 0;
    std::array<WeaponStats, SLOT_MAX> weapons{};
    int ship_particles = 0; // estimated particles of the ship plug-in
    int peak_ship_particles = 0;
    int deaths = 0;
    int respawns = 0;
    int suicides = 0;
    int contacts = 0;        // ship pairs found touching, summed over frames
    int record_faults = 0;   // frames in which a plug-in touched host bytes
};

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// Display names of the weapon plug-ins, by slot (the fifth's once loaded).
const char *weapon_name(int slot);

// Loads the five plug-ins from `folder` (the working directory becomes that
// folder first: the plug-ins read their textures from it). The OpenGL
// context must be current. The ship plug-in seeds its generator from the
// time of day it reads while loading: `ship_time_of_day` (milliseconds since
// midnight UTC) makes that reading, -1 leaves the real clock. False with a
// message in `error` on failure.
bool battle_load(const std::string &folder, int64_t ship_time_of_day, std::string &error);

// Loads the weapon library at `path` into the fifth place, after
// battle_load, named by its file name. False with a message in `error`.
bool battle_load_extra(const std::string &path, std::string &error);

// Whether a weapon plays in `slot` (the fifth only after battle_load_extra).
bool battle_slot_loaded(int slot);

// Unloads the plug-ins.
void battle_unload();

// Creates the ship records and spawns every ship.
void battle_start(const BattleConfig &config);

// One frame: inputs (pilots for every ship but the human's, whose input is
// `human`), ship steps and drawing, contacts, the ship frame time, every
// weapon's step, drawing, hit tests and firing, reload countdown.
void battle_frame(int frame_ms, const ShipInput &human);

// A person picks a weapon: `weapon` of the ship moves by `step` entries of
// its list (or becomes `slot` when step is 0), and stays so across respawns.
void battle_select_weapon(int ship, int step, int slot);

// Weapon slot a ship fires now.
int battle_ship_slot(int ship);

// File name of a plug-in in the plug-in folder: the ship (-1) or a weapon slot.
const char *battle_plugin_file(int which);

// Puts the freshly opened library `lib` in place of plug-in `which` (the
// ship, -1, or a weapon slot) between two frames, named `name` on the HUD.
// On success `lib` holds the old library, for the caller to close: the ship
// records carry on, the old weapon's shots in flight go with it. False, with
// the missing export in `error`, when `lib` lacks an export (nothing changes).
bool battle_replace_plugin(int which, PluginLib &lib, const std::string &name, std::string &error);

const std::vector<TShipRec> &battle_records();
const std::vector<ShipBook> &battle_books();
const BattleStats &battle_stats();
