// tournament_setup.h - what a tournament plays: its settings, the plan of
// its battles and the command that plays them again. Apart from the
// tournament that runs them, so the report and the page read the settings
// without it.
#pragma once

#include "battle_types.h" // Layout
#include "sprt.h"         // SprtBounds: an A/B run's sequential test

#include <cstdint> // uint64_t: seeds
#include <string>  // paths, the command
#include <vector>  // the plan, the weapons

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// What a tournament plays: the settings that fix its battles, and how it
// runs them (which change no figure: jobs, shard, drawing).
struct TournamentSetup {
    int ffa = 0;        // free-for-all battles (--tournament N)
    int duel_seeds = 0; // seeds per pair of weapons (--duels M)
    uint64_t seed = 0;  // the base seed: battle i of the free-for-all plays seed + i
    int ships = 0;      // 0: two per weapon in a free-for-all, one a side in a duel
    int frames = 900;
    int frame_ms = 16;
    int spawn_shield = 120;
    Layout layout = Layout::spread;
    std::string plugins;      // the plug-in folder, absolute
    std::string extra_weapon; // a fifth weapon's library, absolute; "" for none
    bool plugins_given = false;
    std::string rating_anchor = "Drusk"; // the weapon rated 0, whom the others are measured from

    // An A/B run (--ab OLD NEW): two weapon libraries flown as the fifth and
    // sixth weapons, NEW against OLD on duel_seeds pairs (a seed from both
    // spawn places), and with the gauntlet each against the four too; with
    // the sequential test it stops at the first pair, in seed order, that
    // decides.
    bool ab = false;
    std::string ab_old, ab_new;           // the libraries, absolute
    std::string ab_old_name, ab_new_name; // their labels
    bool gauntlet = false;
    bool sprt = false;
    SprtBounds bounds;

    int jobs = 1;                  // worker processes
    int battle_seconds = 0;        // a battle's bound before its worker is ended; 0: from the frames
    int shard = 1, shards = 1;     // run only shard `shard` of `shards`
    bool draw = false;             // draw every battle offscreen (the same figures, slower)
    int width = 800, height = 600; // of the offscreen drawing
    std::string report_dir;        // absolute
    std::string extend_dir;        // --extend: the report whose battles are kept, absolute
};

// The range of a number a tournament's command takes: the option parser
// holds the command line to it, and a merge or --extend the reports it reads.
struct TournamentRange {
    int low, high;
};
inline constexpr TournamentRange range_ffa{1, 10000000};           // --tournament
inline constexpr TournamentRange range_duels{1, 1000000};          // --duels, --max-pairs
inline constexpr TournamentRange range_ships{1, 4096};             // --ships
inline constexpr TournamentRange range_frames{1, 100000000};       // --frames
inline constexpr TournamentRange range_frame_ms{1, 1000};          // --frame-ms
inline constexpr TournamentRange range_spawn_shield{0, 100000};    // --spawn-shield
inline constexpr TournamentRange range_shards{1, 1000000};         // --shard K/N
inline constexpr TournamentRange range_battle_seconds{1, 1000000}; // --battle-timeout

// One battle of the plan.
struct PlannedBattle {
    int index = 0;
    bool duel = false;
    uint64_t seed = 0;
    int ships = 0;
    int side0 = -1, side1 = -1; // a duel: the weapons at spawn places 0 and 1
    // An A/B run: OLD in the sixth place and NEW in the fifth. Every other
    // pair swaps the places, so the order in which the host steps them
    // favours neither.
    bool places_swapped = false;
};

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// The names of the weapons a tournament flies: the four, then the fifth
// (an A/B run: OLD, then NEW).
std::vector<std::string> tournament_weapons(const TournamentSetup &s);

// Ships in a free-for-all battle and in a duel.
int tournament_ffa_ships(const TournamentSetup &s);
int tournament_duel_ships(const TournamentSetup &s);

// The command that plays the same battles (no --jobs, --shard or --report:
// they change no figure).
std::string tournament_command(const TournamentSetup &s);

// Every battle of the tournament, all shards, in index order: the
// free-for-all battles first, then per pair of weapons and seed the duel
// and the same duel with the spawn places swapped. An A/B run is in seed
// order: per seed NEW against OLD from both places, then with the gauntlet
// OLD and NEW against each of the four.
std::vector<PlannedBattle> tournament_plan(const TournamentSetup &s);
