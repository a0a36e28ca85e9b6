// tournament_verdict.h - the answer a report opens with, in words: the
// weapons ranked, what the duels of each two neighbours in the ranking say
// (stronger, or not told apart yet and roughly how many pairs would), and an
// A/B run's verdict with its test's path. Pure functions of the figures; the
// terminal and the page print the same sentences.
#pragma once

#include "sprt.h"             // SprtBounds: an A/B run's test
#include "tournament_ab.h"    // AbFigures
#include "tournament_stats.h" // TournamentFigures, PairFigures, Pentanomial

#include <string> // the sentences
#include <vector> // the ranking, the path

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------
// The weapons that have a figure to rank by, strongest first.
struct Ranking {
    std::vector<int> order;
    bool by_rating = false; // by the duels' ratings; else by free-for-all kills per death
};

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
// Below this measured difference the pairs needed are given for it instead.
inline constexpr double verdict_stated_elo = 10.0;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// The weapons ranked: by rating where any duels were played (weapons that
// played none left out, those the fit left unrated last), else by kills
// per death (weapons in no battle left out).
Ranking verdict_ranking(const TournamentFigures &f);

// Roughly how many pairs like those of `p` bring the 95 % interval's
// half-width below `elo` (on the share: n = (z sd / d)^2, sd the pair
// scores' spread, d the share `elo` stands for less a half); NaN when the
// pairs show no spread.
double verdict_pairs_needed(const Pentanomial &p, double elo);

// The sentence for weapons `a` (ranked above) and `b` from their duels `p`
// (a against b; null when they never met).
std::string verdict_duel_sentence(const std::vector<std::string> &names, int a, int b, const PairFigures *p);

// The sentences the report opens with: the ranking, then one per two
// neighbours in it (from their duels, or their kills per death without).
std::vector<std::string> verdict_lines(const std::vector<std::string> &names, const TournamentFigures &f);

// What a report opens with: an A/B run's verdict, or a tournament's
// verdict_lines.
std::vector<std::string> verdict_report(const TournamentSetup &s, const std::vector<std::string> &names,
                                        const TournamentFigures &f, const AbFigures &ab);

// An A/B run's verdict: the test's answer (or, without one, the interval's),
// its pairs, the Elo difference with its interval and how likely NEW is the stronger.
std::string verdict_ab(const std::string &old_name, const std::string &new_name, bool sprt, const SprtBounds &b,
                       const AbFigures &f);

// The test's log-likelihood ratio after each pair, from the points NEW took
// in each (0 to 4 half points), in the order they were counted.
std::vector<double> verdict_llr_path(const std::vector<int> &half_points, const SprtBounds &b);

// A count with thousands grouped: 3,412.
std::string verdict_count(long long n);
