// tournament.h - many seeded battles without a person at the keys, played
// by worker processes, gathered into one report: free-for-all battles
// (--tournament N), duels between every two weapons (--duels M), shards of
// either (--shard K/N) and the merge of shard reports (--merge-reports).
#pragma once

#include "tournament_setup.h" // TournamentSetup, PlannedBattle
#include "tournament_stats.h" // BattleRow

#include <cstdint>    // uint64_t: seeds
#include <functional> // a battle watched frame by frame
#include <string>     // paths
#include <vector>     // battles, rows

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// Told of a battle played alone: with frame 0 once it has started, then
// after each frame, the last one before the plug-ins unload (a replay of it
// is recorded so).
using BattleWatch = std::function<void(int frame, const BattleConfig &config)>;

// Plays `b` in this process (the plug-ins loaded afresh, unloaded after);
// false with the reason in `error`.
bool tournament_play(const TournamentSetup &s, const PlannedBattle &b, BattleRow &row, std::string &error,
                     const BattleWatch *watch = nullptr);

// The weapon libraries from elsewhere battle `b` loads, by place.
std::vector<std::pair<std::string, int>> tournament_extra_libraries(const TournamentSetup &s, const PlannedBattle &b);

// Plays `battles` on s.jobs worker processes, quietly; their rows in the
// order of `battles`. False, with the reason, when a worker fails.
bool tournament_run(const TournamentSetup &s, const std::vector<PlannedBattle> &battles, std::vector<BattleRow> &rows,
                    std::string &error);

// The whole command: plays this shard's battles with a progress line,
// stops cleanly on Ctrl-C, writes the report and prints its tables. The
// process's exit code.
int tournament_main(const TournamentSetup &s);

// arena --merge-reports: the shard reports in `dirs` merged into
// s.report_dir. The process's exit code.
int tournament_merge_main(const std::vector<std::string> &dirs, const std::string &report_dir);
