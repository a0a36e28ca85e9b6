// stats_methods_test.cpp - the statistics' methods against values SciPy
// computed (stats_reference.inc, made by stats_reference.py), and the 95 %
// intervals' coverage on simulated results whose truth is known: the Elo
// difference from pentanomial pairs, and Poisson rates from counts.
#include "tournament_stats.h" // the functions under test

#include <gtest/gtest.h>

#include <cmath>   // isinf, fabs, exp
#include <cstdint> // the simulation's generator
#include <vector>  // p-values

//----------------------------------------------------------------------------
// The reference table
//----------------------------------------------------------------------------
struct RefQuantile {
    double p, x;
};
struct RefGamma {
    double a, x, p;
};
struct RefPoisson {
    double k, exposure, low, high;
};
struct RefElo {
    double score, elo;
};
struct RefPentanomial {
    int counts[5];
    double score, low, high, elo_low, elo_high, los;
};
struct RefHolm {
    int m;
    double p[5], adjusted[5];
};
#include "stats_reference.inc"

// `got` within `rel` of `want`, relative to its size (or absolutely near 0);
// two infinities of one sign are equal.
static void expect_close(double got, double want, double rel, const char *what)
{
    if (std::isinf(want)) {
        EXPECT_EQ(got, want) << what;
        return;
    }
    EXPECT_NEAR(got, want, rel * std::max(1.0, std::fabs(want))) << what;
}

TEST(Reference, NormalQuantiles)
{
    for (const RefQuantile &r : ref_normal_quantiles) {
        expect_close(normal_quantile(r.p), r.x, 1e-12, "quantile");
        expect_close(normal_cdf(r.x), r.p, 1e-12, "distribution");
    }
}

TEST(Reference, IncompleteGamma)
{
    for (const RefGamma &r : ref_gamma_p) {
        expect_close(gamma_p(r.a, r.x), r.p, 1e-11, "P(a, x)");
        expect_close(gamma_quantile(r.p, r.a), r.x, 1e-9, "its inverse");
    }
}

TEST(Reference, GarwoodPoissonIntervals)
{
    for (const RefPoisson &r : ref_poisson) {
        const Interval i = poisson_interval(r.k, r.exposure);
        SCOPED_TRACE(testing::Message() << r.k << " over " << r.exposure);
        EXPECT_DOUBLE_EQ(i.value, r.k / r.exposure);
        expect_close(i.low, r.low, 1e-9, "low");
        expect_close(i.high, r.high, 1e-9, "high");
        EXPECT_GT(i.high, 0.0) << "a zero count still has an upper bound";
    }
}

TEST(Reference, EloAndScore)
{
    for (const RefElo &r : ref_elo) {
        expect_close(elo_of_score(r.score), r.elo, 1e-12, "Elo of a share");
        expect_close(score_of_elo(r.elo), r.score, 1e-12, "share of an Elo difference");
    }
    EXPECT_EQ(elo_of_score(1.0), INFINITY);
    EXPECT_EQ(elo_of_score(0.0), -INFINITY);
}

TEST(Reference, PentanomialScoreIntervalAndLos)
{
    for (const RefPentanomial &r : ref_pentanomial) {
        Pentanomial p;
        for (int k = 0; k < 5; ++k) p.counts[k] = r.counts[k];
        const PairScore s = pentanomial_score(p);
        SCOPED_TRACE(testing::Message() << r.counts[0] << " " << r.counts[1] << " " << r.counts[2] << " " << r.counts[3]
                                        << " " << r.counts[4]);
        expect_close(s.score.value, r.score, 1e-12, "share");
        expect_close(s.score.low, r.low, 1e-12, "low");
        expect_close(s.score.high, r.high, 1e-12, "high");
        expect_close(s.elo.low, r.elo_low, 1e-9, "Elo low");
        expect_close(s.elo.high, r.elo_high, 1e-9, "Elo high");
        expect_close(s.los, r.los, 1e-9, "LOS");
    }
}

// Ten pairs all drawn and ten split win-loss are both worth a half, but
// only the first is sure of it: the pair, not the game, is the unit.
TEST(PentanomialScore, DrawnPairsAreSurerThanSplitOnes)
{
    Pentanomial drawn, split;
    drawn.counts[2] = 10;
    split.counts[1] = 5, split.counts[3] = 5;
    const PairScore d = pentanomial_score(drawn), s = pentanomial_score(split);
    EXPECT_EQ(d.score.value, 0.5);
    EXPECT_EQ(s.score.value, 0.5);
    EXPECT_EQ(d.score.high - d.score.low, 0.0);
    EXPECT_GT(s.score.high - s.score.low, 0.1);
    EXPECT_TRUE(std::isnan(pentanomial_score(Pentanomial{}).score.value)) << "no pairs: no figure";
}

TEST(Reference, HolmAdjustment)
{
    for (const RefHolm &r : ref_holm) {
        const std::vector<double> adjusted = holm_adjust(std::vector<double>(r.p, r.p + r.m));
        ASSERT_EQ(adjusted.size(), static_cast<size_t>(r.m));
        for (int i = 0; i < r.m; ++i) EXPECT_NEAR(adjusted[static_cast<size_t>(i)], r.adjusted[i], 1e-15) << i;
    }
}

TEST(MultipleComparisons, ChanceThatOneOfManyMisses)
{
    EXPECT_NEAR(chance_any_misses(1), 0.05, 1e-15);
    EXPECT_NEAR(chance_any_misses(20), 0.6415140775914581, 1e-12);
}

//----------------------------------------------------------------------------
// Coverage on simulated results
//----------------------------------------------------------------------------
// splitmix64 with a fixed seed: the same simulated tournaments every run.
struct Simulation {
    uint64_t state;
    double uniform()
    {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }
    // A game of expected share `score` with draws `draw_rate` of the time:
    // 0, 1 or 2 half points.
    int game(double score, double draw_rate)
    {
        const double u = uniform(), win = score - draw_rate / 2;
        return u < win ? 2 : u < win + draw_rate ? 1 : 0;
    }
    int poisson(double mean)
    {
        // Knuth's product of uniforms: means up to a few dozen.
        const double limit = std::exp(-mean);
        int k = 0;
        for (double p = uniform(); p > limit; p *= uniform()) ++k;
        return k;
    }
};

struct EloCoverageCase {
    double elo, draw_rate;
    int pairs;
};

class EloDifferenceCoverage : public testing::TestWithParam<EloCoverageCase> {};

// 2,000 simulated tournaments of `pairs` seed pairs, each pair two games
// of a known Elo difference: the 95 % interval holds it 93-97 % of the time.
TEST_P(EloDifferenceCoverage, HoldsTheTruth93To97PercentOfTheTime)
{
    const EloCoverageCase c = GetParam();
    const double score = score_of_elo(c.elo);
    Simulation sim{0x636f766572616765ull};
    const int runs = 2000;
    int held = 0;
    for (int run = 0; run < runs; ++run) {
        Pentanomial p;
        for (int i = 0; i < c.pairs; ++i) ++p.counts[sim.game(score, c.draw_rate) + sim.game(score, c.draw_rate)];
        const PairScore s = pentanomial_score(p);
        held += s.elo.low <= c.elo && c.elo <= s.elo.high;
    }
    const double rate = static_cast<double>(held) / runs;
    EXPECT_GE(rate, 0.93);
    EXPECT_LE(rate, 0.97);
    RecordProperty("coverage", std::to_string(rate));
    std::printf("Elo %+.0f, draws %.0f %%, %d pairs: %d runs, covered %.1f %%\n", c.elo, 100 * c.draw_rate, c.pairs,
                runs, 100 * rate);
}

INSTANTIATE_TEST_SUITE_P(Simulated, EloDifferenceCoverage,
                         testing::Values(EloCoverageCase{0, 0.3, 100}, EloCoverageCase{100, 0.3, 100},
                                         EloCoverageCase{-150, 0.1, 100}, EloCoverageCase{50, 0.6, 400}));

struct PoissonCoverageCase {
    double rate, exposure; // the mean count is their product
    double least, most;    // the share of runs it must hold within
};

class PoissonCoverage : public testing::TestWithParam<PoissonCoverageCase> {};

// 2,000 simulated counts: Garwood's interval holds the rate at least 95 %
// of the time by construction, near 95 % once the mean count is large and
// above it (up to 99 %) where it is small, a count being whole.
TEST_P(PoissonCoverage, HoldsTheRate)
{
    const PoissonCoverageCase c = GetParam();
    Simulation sim{0x706f6973736f6e21ull};
    const int runs = 2000;
    int held = 0;
    for (int run = 0; run < runs; ++run) {
        const Interval i = poisson_interval(sim.poisson(c.rate * c.exposure), c.exposure);
        held += i.low <= c.rate && c.rate <= i.high;
    }
    const double share = static_cast<double>(held) / runs;
    EXPECT_GE(share, c.least);
    EXPECT_LE(share, c.most);
    std::printf("rate %.3g over %.3g: %d runs, covered %.1f %%\n", c.rate, c.exposure, runs, 100 * share);
}

INSTANTIATE_TEST_SUITE_P(Simulated, PoissonCoverage,
                         testing::Values(PoissonCoverageCase{0.5, 40, 0.93, 0.97},
                                         PoissonCoverageCase{1.25, 40, 0.93, 0.97},
                                         PoissonCoverageCase{0.05, 40, 0.95, 0.99},
                                         PoissonCoverageCase{0.01, 50, 0.95, 0.995}));
