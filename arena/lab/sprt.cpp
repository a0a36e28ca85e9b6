// sprt.cpp - the generalised SPRT of an A/B run (sprt.h says which model)
// over the pairs' pentanomial counts.
#include "sprt.h"

#include <cmath> // log, fabs

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
// A pair's score per outcome: its points over two.
static constexpr double pair_score[5] = {0.0, 0.25, 0.5, 0.75, 1.0};
static constexpr double empty_count = 1e-3; // an outcome never seen, for the ratio

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
// The frequencies q of the outcomes and the most likely distribution whose
// expected score is s: p_i = q_i / (1 + lambda (x_i - s)), lambda the root
// of sum q_i (x_i - s) / (1 + lambda (x_i - s)) = 0, which falls as lambda
// grows, found by bisection inside the range that keeps every p_i positive.
static void constrained_mle(const double q[5], double s, double p[5])
{
    double lo = -1.0 / (1.0 - s), hi = 1.0 / s; // 1 + lambda (x - s) > 0 for x = 1 and x = 0
    lo += 1e-12 * std::fabs(lo), hi -= 1e-12 * std::fabs(hi);
    auto f = [&](double lambda) {
        double sum = 0;
        for (int i = 0; i < 5; ++i) sum += q[i] * (pair_score[i] - s) / (1.0 + lambda * (pair_score[i] - s));
        return sum;
    };
    for (int it = 0; it < 200 && hi - lo > 1e-14 * (1.0 + std::fabs(lo) + std::fabs(hi)); ++it) {
        const double mid = 0.5 * (lo + hi);
        (f(mid) > 0 ? lo : hi) = mid;
    }
    const double lambda = 0.5 * (lo + hi);
    for (int i = 0; i < 5; ++i) p[i] = q[i] / (1.0 + lambda * (pair_score[i] - s));
}

double sprt_llr(const Pentanomial &c, double elo0, double elo1)
{
    if (c.pairs() == 0) return 0.0;
    double counts[5], n = 0;
    for (int i = 0; i < 5; ++i) n += counts[i] = c.counts[i] > 0 ? static_cast<double>(c.counts[i]) : empty_count;
    double q[5];
    for (int i = 0; i < 5; ++i) q[i] = counts[i] / n;
    double p0[5], p1[5];
    constrained_mle(q, score_of_elo(elo0), p0);
    constrained_mle(q, score_of_elo(elo1), p1);
    double llr = 0;
    for (int i = 0; i < 5; ++i) llr += counts[i] * std::log(p1[i] / p0[i]);
    return llr;
}

double sprt_lower(const SprtBounds &b) { return std::log(b.beta / (1.0 - b.alpha)); }
double sprt_upper(const SprtBounds &b) { return std::log((1.0 - b.beta) / b.alpha); }

SprtVerdict sprt_verdict(double llr, const SprtBounds &b)
{
    if (llr >= sprt_upper(b)) return SprtVerdict::h1;
    if (llr <= sprt_lower(b)) return SprtVerdict::h0;
    return SprtVerdict::undecided;
}

const char *sprt_verdict_name(SprtVerdict v)
{
    return v == SprtVerdict::h1 ? "H1" : v == SprtVerdict::h0 ? "H0" : "undecided";
}
