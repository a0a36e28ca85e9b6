// sprt.h - the statistics of an A/B run: pairs of duels (one seed flown from
// both spawn places) counted by the points the new build took in them, the
// Elo difference they show, and the sequential test that stops a run once
// they decide between two Elo differences.
//
// The model: a pair's score x is its points over two (0, 1/4, 1/2, 3/4 or
// 1); its five outcomes are one pentanomial distribution; the expected
// score s and the Elo difference are tied by the logistic curve
// s = 1 / (1 + 10^(-elo / 400)). The test is the generalised SPRT on that
// distribution: its log-likelihood ratio is that of the maximum-likelihood
// pentanomial distributions whose expected scores are those of elo0 and
// elo1 (the exact form, not the normal approximation), as the engine-
// testing frameworks compute it. Pure functions: no state, no I/O.
#pragma once

#include "tournament_stats.h" // Pentanomial, score_of_elo: the pairs and the logistic curve

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// The two hypotheses (logistic Elo of new over old) and the error rates.
struct SprtBounds {
    double elo0 = 0.0, elo1 = 5.0;
    double alpha = 0.05, beta = 0.05;
};

enum class SprtVerdict { undecided, h0, h1 };

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// The generalised SPRT's log-likelihood ratio of H1 (elo1) over H0 (elo0)
// for the pairs in `p`; an empty count gives 0. A count of none is taken as
// 0.001, so every outcome keeps some weight.
double sprt_llr(const Pentanomial &p, double elo0, double elo1);

// The bounds the ratio is held against: log(beta / (1 - alpha)) below,
// log((1 - beta) / alpha) above.
double sprt_lower(const SprtBounds &b);
double sprt_upper(const SprtBounds &b);

// H0 once the ratio is at or below the lower bound, H1 at or above the upper.
SprtVerdict sprt_verdict(double llr, const SprtBounds &b);

// "H0", "H1" or "undecided".
const char *sprt_verdict_name(SprtVerdict v);
