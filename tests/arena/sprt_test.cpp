// sprt_test.cpp - an A/B run's statistics: the logistic Elo and the
// estimate from pentanomial counts as the run reads them, the generalised
// SPRT's ratio against its normal approximation, and its error rates on
// simulated pairs of a known Elo difference.
#include "sprt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

TEST(Sprt, LogisticEloAndBack)
{
    EXPECT_DOUBLE_EQ(score_of_elo(0), 0.5);
    EXPECT_NEAR(score_of_elo(100), 0.640065, 1e-6); // the docs' 100 points: 64 %
    for (double elo : {-300.0, -5.0, 0.0, 5.0, 250.0}) EXPECT_NEAR(elo_of_score(score_of_elo(elo)), elo, 1e-9);
}

TEST(Sprt, EstimateFromPairs)
{
    // Mean pair score 0.6: 16 pairs at 1.5 points, 4 at 0.5 and 5 at 1.
    Pentanomial p{{0, 4, 5, 16, 0}};
    const PairScore e = pentanomial_score(p);
    const double mean = (4 * 0.25 + 5 * 0.5 + 16 * 0.75) / 25;
    EXPECT_DOUBLE_EQ(e.score.value, mean);
    EXPECT_NEAR(e.elo.value, elo_of_score(mean), 1e-9);
    EXPECT_LT(e.elo.low, e.elo.value);
    EXPECT_GT(e.elo.high, e.elo.value);
    EXPECT_GT(e.los, 0.99);
    // Every pair drawn even: no spread, no side.
    p = Pentanomial{{0, 0, 9, 0, 0}};
    EXPECT_EQ(pentanomial_score(p).los, 0.5);
    EXPECT_TRUE(std::isnan(pentanomial_score(Pentanomial{}).elo.value));
}

TEST(Sprt, RatioNearItsNormalApproximation)
{
    // Many pairs, elo0 and elo1 close: the exact ratio and
    // (s1 - s0)(2 mean - s0 - s1) N / (2 var) agree to a few per cent.
    const Pentanomial cases[] = {{{100, 900, 2000, 1000, 120}}, {{150, 1000, 2000, 900, 100}}, {{5, 80, 300, 90, 4}}};
    for (const Pentanomial &p : cases) {
        const double n = p.pairs();
        double mean = 0, var = 0;
        for (int i = 0; i < 5; ++i) mean += p.counts[i] * 0.25 * i / n;
        for (int i = 0; i < 5; ++i) var += p.counts[i] * (0.25 * i - mean) * (0.25 * i - mean) / n;
        const double s0 = score_of_elo(0), s1 = score_of_elo(5);
        const double approx = (s1 - s0) * (2 * mean - s0 - s1) * n / (2 * var);
        EXPECT_NEAR(sprt_llr(p, 0, 5), approx, 0.03 * std::fabs(approx) + 0.02);
    }
    EXPECT_EQ(sprt_llr(Pentanomial{}, 0, 5), 0.0);
}

TEST(Sprt, BoundsAndVerdicts)
{
    const SprtBounds b; // 0, 5, 0.05, 0.05
    EXPECT_NEAR(sprt_lower(b), std::log(0.05 / 0.95), 1e-12);
    EXPECT_NEAR(sprt_upper(b), std::log(0.95 / 0.05), 1e-12);
    EXPECT_EQ(sprt_verdict(3.0, b), SprtVerdict::h1);
    EXPECT_EQ(sprt_verdict(-3.0, b), SprtVerdict::h0);
    EXPECT_EQ(sprt_verdict(0.1, b), SprtVerdict::undecided);
}

// Pair outcomes of two games from opposite spawn places, each a win, draw or
// loss with a known expected score and draw rate.
struct PairModel {
    double p[5];
    PairModel(double elo, double draws)
    {
        const double s = score_of_elo(elo), win = s - draws / 2, loss = 1 - s - draws / 2;
        const double g[3] = {loss, draws, win}; // 0, 0.5, 1 point
        for (double &x : p) x = 0;
        for (int a = 0; a < 3; ++a)
            for (int c = 0; c < 3; ++c) p[a + c] += g[a] * g[c];
    }
    int draw(std::mt19937_64 &rng) const
    {
        const double u = static_cast<double>(rng() >> 11) * 0x1.0p-53;
        double acc = 0;
        for (int i = 0; i < 4; ++i)
            if (u < (acc += p[i])) return i;
        return 4;
    }
};

// The share of `runs` sequential tests that accept H1 on pairs of `elo`.
double accepts_h1(const SprtBounds &b, double elo, int runs, std::mt19937_64 &rng)
{
    const PairModel model(elo, 0.3);
    int h1 = 0;
    for (int r = 0; r < runs; ++r) {
        Pentanomial p;
        for (int pair = 0; pair < 100000; ++pair) {
            ++p.counts[model.draw(rng)];
            const SprtVerdict v = sprt_verdict(sprt_llr(p, b.elo0, b.elo1), b);
            if (v == SprtVerdict::undecided) continue;
            h1 += v == SprtVerdict::h1;
            break;
        }
    }
    return static_cast<double>(h1) / runs;
}

TEST(Sprt, OperatingCharacteristic)
{
    // 2,000 tests at elo0 and 2,000 at elo1, 30 % draws, a fixed seed: H1 at
    // elo0 at most alpha, and at elo1 at least 1 - beta, each give or take
    // three Monte Carlo standard errors.
    const SprtBounds b{0.0, 40.0, 0.05, 0.05};
    const int runs = 2000;
    std::mt19937_64 rng(20240611);
    const double mc = 3 * std::sqrt(0.05 * 0.95 / runs);
    const double false_h1 = accepts_h1(b, b.elo0, runs, rng), true_h1 = accepts_h1(b, b.elo1, runs, rng);
    RecordProperty("false_h1", std::to_string(false_h1));
    RecordProperty("true_h1", std::to_string(true_h1));
    std::printf("H1 accepted at elo0 in %.3f, at elo1 in %.3f of %d runs each (Monte Carlo error %.3f)\n", false_h1,
                true_h1, runs, mc / 3);
    EXPECT_LE(false_h1, b.alpha + mc);
    EXPECT_GE(true_h1, 1 - b.beta - mc);
    // And between them, more often the closer the truth is to elo1.
    EXPECT_GT(accepts_h1(b, 30.0, 200, rng), accepts_h1(b, 10.0, 200, rng));
}

} // namespace
