// options.h - the arena's command line: the options a battle runs with, read
// from the arguments, with the help text, and the paths among them settled
// before the arena moves into the plug-in folder.
#pragma once

#include "battle.h"     // Layout, Loadout
#include "tournament.h" // TournamentSetup

#include <cstdint> // uint64_t: the seed
#include <string>  // paths
#include <vector>  // the reports to merge

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------
struct Options {
    std::string plugins; // empty: found beside the program (options_settle)
    bool headless = false;
    bool windowed = false;
    bool watch = false;
    bool idle_player = false; // headless: ship 1 is a player's who touches no key
    int ships = 8;
    int frames = -1; // -1: the mode's default
    int frame_ms = 16;
    bool seed_given = false;
    uint64_t seed = 0;
    Layout layout = Layout::spread;
    Loadout loadout = Loadout::spawn;
    int width = 0, height = 0; // 0: the mode's default
    std::string out = "arena-out";
    int sheet = 12;
    int spawn_shield = 120;
    std::string rating_anchor; // "": the tournament's own default
    std::string summary;
    std::string video;
    bool reload = false;
    std::string extra_weapon;
    double call_timeout = -1.0; // seconds; -1: the mode's default, 0: no bound
    std::string record;         // --record FILE: the battle's replay
    bool record_states = false; // every frame's records in it, not only the keyframes'
    std::string replay;         // --replay FILE: a recorded battle played back
    std::string export_raw;     // --export-raw OUT: the replay written unpacked, not played
    int battle = -1;            // --battle N: with --replay REPORT, that tournament battle played again
    // A tournament (tournament.h): battles, seeds per pair of weapons,
    // workers (0: the machine's cores), report folder, shard, drawing.
    int tournament = 0;
    int duels = 0;
    int jobs = 0;
    int battle_timeout = 0; // --battle-timeout S; 0: from the frames
    std::string report = "arena-out/tournament";
    int shard = 1, shards = 1;
    bool draw = false;
    bool ships_given = false, plugins_given = false;
    std::vector<std::string> merge_reports; // --merge-reports DIR...
    // An A/B run (--ab OLD NEW): --duels or --max-pairs give its pairs.
    std::string ab_old, ab_new, ab_names;
    bool gauntlet = false;
    bool sprt = false;
    SprtBounds bounds;
    std::string extend; // --extend DIR
    bool pairs_given = false;
    std::vector<std::string> given; // the options given, by name
};

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// Reads the arguments into `o`; false, with the reason on standard error,
// for an argument it cannot take. --help prints the help and ends the
// process.
bool options_parse(int argc, char **argv, Options &o);

// The tournament `o` asks for.
TournamentSetup options_tournament(const Options &o);

// A seed from the clock where none was given, and every path absolute (the
// arena moves into the plug-in folder); a summary or video file that cannot
// be written is found now, not after the battle. False, with the reason on
// standard error, when one cannot.
bool options_settle(Options &o);
