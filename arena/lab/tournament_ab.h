// tournament_ab.h - what an A/B run's duels say: NEW against OLD pair by
// pair in seed order (the pentanomial counts, the Elo difference, the
// sequential test) and, with the gauntlet, NEW minus OLD against each of
// the four. Functions of the settings and the rows alone.
#pragma once

#include "sprt.h"             // SprtVerdict
#include "tournament_setup.h" // TournamentSetup
#include "tournament_stats.h" // BattleRow, Interval, Pentanomial, PairScore

#include <string> // the terminal lines
#include <vector> // rows, opponents

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// NEW minus OLD against one of the four, paired by seed: per seed the share
// of points NEW took from it over both places minus OLD's, with the normal
// 95 % interval of the mean over seeds.
struct GauntletLine {
    int opponent = 0; // weapon index
    int pairs = 0;
    double old_score = 0, new_score = 0;
    Interval difference{};
};

struct AbFigures {
    int pairs = 0; // pairs counted: in seed order, up to the first missing or the deciding one
    Pentanomial penta;
    PairScore elo; // NEW's share per game, its Elo over OLD, the likelihood of superiority
    // The sequential test, when the run has one.
    double llr = 0, lower = 0, upper = 0;
    SprtVerdict verdict = SprtVerdict::undecided;
    std::vector<GauntletLine> gauntlet;
};

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// Battles of an A/B run per seed: 2, or 18 with the gauntlet.
int ab_battles_per_seed(const TournamentSetup &s);

// The points weapon `w` took in duel `row`: 1 for more kills, 0.5 for as many.
double ab_duel_points(const BattleRow &row, int w);

// Walks on from the pairs `f` has counted, in seed order, over `rows` (by
// plan index; null for a battle not played): the counts and, with the test,
// its ratio after each pair, stopping at the first pair missing a leg or the
// first that decides. The Elo estimate is left to ab_figures.
void ab_walk(const TournamentSetup &s, const std::vector<const BattleRow *> &rows, AbFigures &f);

// Every figure of an A/B run from its report's rows.
AbFigures ab_figures(const TournamentSetup &s, const std::vector<BattleRow> &rows);

// The run's verdict and figures as lines for the terminal.
std::string ab_text(const TournamentSetup &s, const std::vector<std::string> &weapons, const AbFigures &f);
