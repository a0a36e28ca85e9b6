// tournament_stats.h - what a tournament's battles say about each weapon:
// the battle rows, the figures with their 95 % intervals, and the methods
// (percentile bootstrap over battles, exact Poisson intervals for counts,
// duels scored by seed pairs, Elo ratings from the pair scores, Holm and
// Bonferroni over many comparisons).
//
// Everything here is a function of the rows alone, in the order of their
// battle index, with the resampling drawn from a fixed generator: the same
// rows give the same figures to the last digit, however the battles were
// run, on how many workers or machines.
#pragma once

#include <cmath>   // NAN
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

// A seed flown from both spawn places is one pair of duels, worth 0, 0.5,
// 1, 1.5 or 2 points: counts[k] pairs were worth k / 2 points.
struct Pentanomial {
    int counts[5] = {0, 0, 0, 0, 0};
    int pairs() const { return counts[0] + counts[1] + counts[2] + counts[3] + counts[4]; }
};

// A share of points per game, from pair scores: the share with its
// interval, the same on the Elo scale, and the likelihood that the true
// share is above a half.
struct PairScore {
    Interval score;
    Interval elo;
    double los;
};

// A weapon's duels against another (a against b): the games, the seed
// pairs, and the share of points a took per game (a draw is half a point)
// from the pair scores.
struct PairFigures {
    int a = 0, b = 0;
    int wins = 0, draws = 0, losses = 0;
    Pentanomial pairs;
    Interval score;       // 95 % each
    Interval elo;         // the same on the Elo scale; infinite where the score interval reaches 0 or 1
    double los = NAN;     // likelihood of superiority: a's share above a half
    Interval score_joint; // Bonferroni: all pairs' intervals hold together at 95 %
    double p_holm = NAN;  // Holm's adjusted p-value of "an even match", over all pairs
};

// How far a weapon's rating is known: a number, or only a bound when it
// won (lost) every pair it played.
enum RatingKind { RATING_VALUE, RATING_AT_LEAST, RATING_AT_MOST, RATING_NONE };

struct Rating {
    Interval elo;                  // above the anchor; the anchor's is 0 (0 to 0)
    RatingKind kind = RATING_NONE; // RATING_AT_LEAST / AT_MOST: elo.value is NaN, bound holds
    double bound = NAN;
};

// A free-for-all figure of one weapon less another's, over the battles
// that carried both.
struct FigureDifference {
    int a = 0, b = 0;
    Interval figures[FIG_COUNT];
};

struct TournamentFigures {
    int ffa_battles = 0, duel_battles = 0;
    std::vector<WeaponFigures> weapons;
    std::vector<FigureDifference> differences; // free-for-all, every a < b
    std::vector<PairFigures> pairs;            // every ordered pair that met, a before b
    Pentanomial spawn_pairs;                   // what spawn place 0 took over a seed's two legs
    Interval spawn_side0{};                    // its share of points per game
    int anchor = 0;                            // the weapon the ratings are measured from
    std::vector<Rating> ratings;               // per weapon; empty without duels
};

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
inline constexpr int bootstrap_resamples = 2000; // free-for-all intervals
inline constexpr int rating_resamples = 1000;    // rating intervals, resampling seeds
inline constexpr double z95 = 1.959963984540054; // the normal quantile of 97.5 %
inline constexpr const char *default_rating_anchor = "Drusk";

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

// The standard normal distribution function and its quantile (0 < p < 1).
double normal_cdf(double x);
double normal_quantile(double p);

// The regularized lower incomplete gamma function P(a, x), a > 0, and its
// inverse in x: the p quantile of the gamma distribution of shape a.
double gamma_p(double a, double x);
double gamma_quantile(double p, double a);

// Garwood's exact interval of a Poisson count `k` over `exposure`: the
// rate k / exposure, from the gamma quantiles; a zero count has a lower
// bound of 0 and an upper one above it.
Interval poisson_interval(double k, double exposure, double level = 0.95);

// A share of points per game on the Elo scale, -400 log10(1 / s - 1)
// (infinite at 0 and 1), and back.
double elo_of_score(double s);
double score_of_elo(double elo);

// The share of points per game from pentanomial counts: the mean pair
// score over 2, its interval from the pair scores' variance at the normal
// quantile `z`, the Elo difference mapped from it, and the LOS.
PairScore pentanomial_score(const Pentanomial &p, double z = z95);

// Holm's step-down adjustment of `p` (the same order back).
std::vector<double> holm_adjust(const std::vector<double> &p);

// Elo ratings from pair scores: `points[i][j]` what i scored against j in
// `games[i][j]` games, a logistic (Bradley-Terry) fit with no prior,
// `anchor` at 0. A weapon that took every point (none) of its games among
// those still rated is infinite (+inf / -inf) and the rest are fitted
// without it.
std::vector<double> elo_ratings(const std::vector<std::vector<double>> &points,
                                const std::vector<std::vector<double>> &games, int anchor);

// The weapon named `name` in `names`, or the first one.
int rating_anchor_index(const std::vector<std::string> &names, const std::string &name = default_rating_anchor);

// The number of 95 % intervals the tables and the page show, and the
// chance that at least one of them misses if each misses 5 % on its own.
int intervals_shown(const TournamentFigures &f);
double chance_any_misses(int intervals);

// Every figure of the rows, for weapons named `weapons`, battles of
// `frame_ms` frames, the ratings measured from weapon `anchor`.
TournamentFigures tournament_figures(const std::vector<BattleRow> &rows, int weapons, int frame_ms, int anchor = 0);
