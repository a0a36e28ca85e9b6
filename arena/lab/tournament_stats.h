// tournament_stats.h - what a tournament's battles say about each weapon:
// the battle rows, the figures with their 95 % intervals, and the methods
// (percentile bootstrap over battles, Wilson's interval, Bradley-Terry).
//
// Everything here is a function of the rows alone, in the order of their
// battle index, with the resampling drawn from a fixed generator: the same
// rows give the same figures to the last digit, however the battles were
// run, on how many workers or machines.
#pragma once

#include <cstdint> // uint64_t: seeds
#include <string>  // weapon names
#include <vector>  // rows, weapons, pairs

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// One weapon's tallies in one battle: the ships that carried it, what they
// fired and what it did.
struct WeaponTally {
    int ships = 0;
    int fired = 0;     // shots (Quenral: bursts) that left
    int hits = 0;      // shots (Quenral: fragments) that struck
    int kills = 0;     // deaths its last hit caused
    int deaths = 0;    // deaths of the ships that carried it
    int suicides = 0;  // of those, deaths by their own shots
    double damage = 0; // hull its hits took
    double energy = 0; // energy its shots cost
};

// One battle: a row of battles.csv.
struct BattleRow {
    int index = 0; // its place in the tournament, which fixes its seed
    bool duel = false;
    uint64_t seed = 0;
    int ships = 0, frames = 0;
    int side0 = -1, side1 = -1; // a duel: the weapons at spawn places 0 and 1
    std::vector<WeaponTally> weapons;
};

// An estimate with its 95 % interval; NaN where the battles cannot tell
// (no ship-minute, no shot fired, ...).
struct Interval {
    double value, low, high;
};

// The free-for-all figures of one weapon, each a ratio of sums over the
// battles that carried it.
enum Figure {
    FIG_FIRED_PER_MIN,
    FIG_KILLS_PER_MIN,
    FIG_DEATHS_PER_MIN,
    FIG_KILLS_PER_DEATH,
    FIG_HITS_PER_SHOT,
    FIG_DAMAGE_PER_ENERGY,
    FIG_SUICIDES_PER_MIN,
    FIG_COUNT
};

struct FigureInfo {
    const char *key;   // in report.json
    const char *label; // in the tables and the page
};
extern const FigureInfo figure_info[FIG_COUNT];

struct WeaponFigures {
    int battles = 0;         // free-for-all battles that carried it
    double ship_minutes = 0; // ships carrying it times the battle's minutes
    WeaponTally totals;      // summed over those battles
    int never_fired = 0;     // battles that carried it in which it never fired
    Interval figures[FIG_COUNT];
};

// A weapon's duels against another (a against b): the games, and the
// share of points a took (a draw is half a point) with Wilson's interval.
struct PairFigures {
    int a = 0, b = 0;
    int wins = 0, draws = 0, losses = 0;
    Interval score;
};

struct TournamentFigures {
    int ffa_battles = 0, duel_battles = 0;
    std::vector<WeaponFigures> weapons;
    std::vector<PairFigures> pairs; // every ordered pair that met, a before b
    Interval spawn_side0{};         // the points spawn place 0 took, over every duel
    std::vector<Interval> ratings;  // per weapon, on the Elo scale, mean 0; empty without duels
};

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
inline constexpr int bootstrap_resamples = 2000;  // free-for-all intervals
inline constexpr int rating_resamples = 1000;     // rating intervals
inline constexpr double rating_prior_games = 1.0; // drawn games added per pair: a finite rating
inline constexpr double z95 = 1.959963984540054;  // the normal quantile of 97.5 %

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// Wilson's score interval of `successes` out of `n` at `z` (n = 0: NaN).
Interval wilson_interval(double successes, double n, double z = z95);

// The 2.5 % and 97.5 % points of `values` (NaN ones left out), linearly
// between the sorted values.
Interval percentile_interval(std::vector<double> values, double value);

// Bradley-Terry strengths from `points[i][j]` (what i scored against j, a
// draw half a point) in `games[i][j]` games, each pair given
// `prior_games` more games drawn: natural-log strengths with mean 0.
std::vector<double> bradley_terry(const std::vector<std::vector<double>> &points,
                                  const std::vector<std::vector<double>> &games, double prior_games);

// Every figure of the rows, for weapons named `weapons`, battles of
// `frame_ms` frames.
TournamentFigures tournament_figures(const std::vector<BattleRow> &rows, int weapons, int frame_ms);
