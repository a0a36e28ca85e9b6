// tournament_report.h - what a tournament writes and prints: battles.csv
// (one row per battle), report.json (the command, version, base seed,
// plug-in hashes and every figure), the page its caller made as report.html
// (tournament_html.h), and the same tables on the terminal; and the reading
// back of a shard's report for the merge.
#pragma once

#include "tournament_setup.h" // TournamentSetup
#include "tournament_stats.h" // BattleRow, TournamentFigures

#include <string>  // paths, text
#include <utility> // pair: a plug-in file and its hash
#include <vector>  // rows, weapons, files

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------
// What a report.json read back says of its own rows, for a merge to hold
// them to (-1: not said).
struct ReportClaims {
    int done = -1;                           // battles_done
    int ffa_battles = -1, duel_battles = -1; // free_for_all.battles, duels.battles
    std::vector<WeaponTally> ffa_totals;     // free_for_all.weapons[], by weapon
};

struct TournamentReport {
    TournamentSetup setup; // the settings; jobs and drawing are not kept
    std::vector<std::string> weapons;
    std::vector<std::pair<std::string, std::string>> plugins; // file name, SHA-256
    std::string version;
    int planned = 0;             // battles this report set out to play
    bool complete = false;       // every one of them played
    bool is_shard = false;       // a shard's report (setup.shard of setup.shards)
    std::vector<BattleRow> rows; // by battle index
    ReportClaims claims;         // read back only
};

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// A battle as its line of battles.csv (no newline).
std::string report_row_text(const BattleRow &row);

// Reads a line of battles.csv for `weapons` weapons; false when it is not one.
bool report_row_parse(const std::string &line, size_t weapons, BattleRow &row);

// Writes report.json, battles.csv and `page` as report.html into
// report.setup.report_dir (created), all three or none: the old files stay
// as they were on any failure. False with the reason.
bool report_write_tournament(const TournamentReport &report, const TournamentFigures &figures, const std::string &page,
                             std::string &error);

// Whether a report can be written into `dir` (created): a small file is
// written there and removed. False with the reason.
bool report_check_writable(const std::string &dir, std::string &error);

// Prints the tables of the figures.
void report_print_tournament(const TournamentReport &report, const TournamentFigures &figures);

// Reads the report in `dir` (report.json and battles.csv), every number of
// its settings held to the range the command line takes; false with the
// reason, naming the file and the field.
bool report_read_tournament(const std::string &dir, TournamentReport &report, std::string &error);

// What a reader must not miss: weapons rated by a bound only, pairs of
// weapons with too few seed pairs.
std::vector<std::string> report_notes(const TournamentReport &report, const TournamentFigures &figures);

// A figure for the tables and the page: three significant digits or so.
std::string report_number(double v);
