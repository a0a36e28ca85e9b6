// stats_test.cpp - the tournament's statistics on small tables whose
// answers are known: Wilson's interval against its textbook values,
// Bradley-Terry recovering the strengths that made a table, anchored
// ratings that another weapon does not move, the free-for-all ratios of
// sums, their paired differences and Poisson intervals, the percentile
// bootstrap repeating itself from the same rows, and duels scored by seed
// pairs: pentanomial counts, spawn side, bounds of unbeaten weapons.
#include "tournament_stats.h" // the functions under test

#include <gtest/gtest.h>

#include <cmath>   // isnan, isfinite, log
#include <ostream> // a case printed
#include <string>  // case names
#include <vector>  // tables, rows

//----------------------------------------------------------------------------
// Wilson's interval
//----------------------------------------------------------------------------
struct WilsonCase {
    double k, n, low, high; // at 95 %, from the usual tables
};

// A case in a failure's name of the case.
static void PrintTo(const WilsonCase &c, std::ostream *os)
{
    *os << c.k << " of " << c.n << ": " << c.low << " to " << c.high;
}

class WilsonInterval : public testing::TestWithParam<WilsonCase> {};

TEST_P(WilsonInterval, MatchesTheTables)
{
    const WilsonCase c = GetParam();
    const Interval i = wilson_interval(c.k, c.n);
    EXPECT_NEAR(i.value, c.k / c.n, 1e-12) << "the figure is the share won";
    EXPECT_NEAR(i.low, c.low, 5e-5);
    EXPECT_NEAR(i.high, c.high, 5e-5);
}

INSTANTIATE_TEST_SUITE_P(Tables, WilsonInterval,
                         testing::Values(WilsonCase{5, 10, 0.2366, 0.7634}, WilsonCase{8, 10, 0.4902, 0.9433},
                                         WilsonCase{0, 10, 0.0, 0.2775}, WilsonCase{10, 10, 0.7225, 1.0},
                                         WilsonCase{50, 100, 0.4038, 0.5962}),
                         [](const testing::TestParamInfo<WilsonCase> &info) {
                             return std::to_string(int(info.param.k)) + "of" + std::to_string(int(info.param.n));
                         });

TEST(WilsonIntervalOfNoGames, IsNoFigure) { EXPECT_TRUE(std::isnan(wilson_interval(0, 0).value)); }

//----------------------------------------------------------------------------
// Bradley-Terry
//----------------------------------------------------------------------------
// A table made exactly from strengths 4 : 2 : 1 gives them back: log
// strengths ln 2, 0, -ln 2 with mean 0.
TEST(BradleyTerry, RecoversTheStrengthsThatMadeTheTable)
{
    const std::vector<std::vector<double>> points = {{0, 40, 48}, {20, 0, 40}, {12, 20, 0}};
    const std::vector<std::vector<double>> games = {{0, 60, 60}, {60, 0, 60}, {60, 60, 0}};
    const std::vector<double> s = bradley_terry(points, games, 0.0);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NEAR(s[0], std::log(2.0), 1e-9);
    EXPECT_NEAR(s[1], 0.0, 1e-9);
    EXPECT_NEAR(s[2], -std::log(2.0), 1e-9);
}

// One drawn game per pair keeps a weapon that won everything finite:
// 10.5 : 0.5.
TEST(BradleyTerry, DrawnGamesAddedKeepAnUnbeatenWeaponFinite)
{
    const std::vector<double> s = bradley_terry({{0, 10}, {0, 0}}, {{0, 10}, {10, 0}}, 1.0);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(std::isfinite(s[0])) << s[0];
    EXPECT_GT(s[0], 0.0);
    EXPECT_NEAR(s[0], -s[1], 1e-12) << "mean 0";
    EXPECT_NEAR(s[0] - s[1], std::log(21.0), 1e-9);
}

//----------------------------------------------------------------------------
// Free-for-all
//----------------------------------------------------------------------------
// A free-for-all row of two weapons.
static BattleRow ffa_row(int index, WeaponTally a, WeaponTally b)
{
    BattleRow r;
    r.index = index;
    r.seed = static_cast<uint64_t>(index);
    r.ships = a.ships + b.ships;
    r.frames = 3750; // a minute of 16 ms frames
    r.weapons = {a, b};
    return r;
}

// 40 battles of two ships a weapon, 80 ship-minutes each; weapon 1 spends
// no energy.
class FreeForAll : public testing::Test {
protected:
    static std::vector<BattleRow> make_rows()
    {
        std::vector<BattleRow> rows;
        for (int i = 0; i < 40; ++i) {
            WeaponTally a{2, 100 + i, 30 + i % 7, 4 + i % 3, 3, i % 5 == 0 ? 1 : 0, 450.0 + i, 1000.0};
            WeaponTally b{2, 10, 5, 1 + i % 2, 5, 0, 75.0, 0.0};
            rows.push_back(ffa_row(i, a, b));
        }
        return rows;
    }
    const std::vector<BattleRow> rows = make_rows();
    const TournamentFigures f = tournament_figures(rows, 2, 16);
    const WeaponFigures &w0 = f.weapons.at(0);
};

TEST_F(FreeForAll, CountsBattlesAndShipMinutes)
{
    EXPECT_EQ(f.ffa_battles, 40);
    EXPECT_EQ(w0.battles, 40);
    EXPECT_NEAR(w0.ship_minutes, 80.0, 1e-9);
}

TEST_F(FreeForAll, FiguresAreRatiosOfTheSums)
{
    double fired = 0, hits = 0, kills = 0, deaths = 0;
    for (const BattleRow &r : rows) {
        fired += r.weapons[0].fired;
        hits += r.weapons[0].hits;
        kills += r.weapons[0].kills;
        deaths += r.weapons[0].deaths;
    }
    EXPECT_NEAR(w0.figures[FIG_FIRED_PER_MIN].value, fired / 80.0, 1e-12);
    EXPECT_NEAR(w0.figures[FIG_HITS_PER_SHOT].value, hits / fired, 1e-12);
    EXPECT_NEAR(w0.figures[FIG_KILLS_PER_DEATH].value, kills / deaths, 1e-12);
}

TEST_F(FreeForAll, EveryIntervalHoldsItsFigure)
{
    for (int g = 0; g < FIG_COUNT; ++g) {
        const Interval &i = w0.figures[g];
        EXPECT_TRUE(i.low <= i.value && i.value <= i.high)
            << figure_info[g].key << ": " << i.value << " outside " << i.low << " to " << i.high;
    }
}

// Weapon 1 never killed itself: the count's upper bound is still above 0.
TEST_F(FreeForAll, AZeroCountHasAnUpperBound)
{
    const Interval i = f.weapons.at(1).figures[FIG_SUICIDES_PER_MIN];
    EXPECT_EQ(i.value, 0.0);
    EXPECT_EQ(i.low, 0.0);
    EXPECT_NEAR(i.high, poisson_interval(0, 80).high, 1e-15);
    EXPECT_GT(i.high, 0.03) << "3.69 over 80 ship-minutes";
}

TEST_F(FreeForAll, NoEnergySpentGivesNoDamagePerEnergy)
{
    EXPECT_TRUE(std::isnan(f.weapons.at(1).figures[FIG_DAMAGE_PER_ENERGY].value));
}

// The same rows twice give the same intervals to the last bit.
TEST_F(FreeForAll, BootstrapRepeatsFromTheSameRows)
{
    const TournamentFigures again = tournament_figures(rows, 2, 16);
    EXPECT_EQ(again.weapons.at(0).figures[FIG_KILLS_PER_MIN].low, w0.figures[FIG_KILLS_PER_MIN].low);
    EXPECT_EQ(again.weapons.at(0).figures[FIG_KILLS_PER_MIN].high, w0.figures[FIG_KILLS_PER_MIN].high);
}

// Weapon 1 fires ten shots more than weapon 0 in every battle, however
// much that is: each figure varies, their difference in the same battles
// does not, and the paired interval says so where two separate ones
// would overlap.
TEST(FreeForAllDifferences, ArePairedWithinTheSameBattles)
{
    std::vector<BattleRow> rows;
    for (int i = 0; i < 30; ++i) {
        const int fired = 40 + (i * 37) % 90;
        rows.push_back(ffa_row(i, {2, fired, 10, 1, 1, 0, 50, 100}, {2, fired + 10, 10, 1, 1, 0, 50, 100}));
    }
    const TournamentFigures f = tournament_figures(rows, 2, 16);
    ASSERT_EQ(f.differences.size(), 1u);
    const Interval d = f.differences[0].figures[FIG_FIRED_PER_MIN];
    EXPECT_NEAR(d.value, -5.0, 1e-9) << "ten shots over two ship-minutes";
    EXPECT_NEAR(d.low, -5.0, 1e-9);
    EXPECT_NEAR(d.high, -5.0, 1e-9);
    const Interval a = f.weapons[0].figures[FIG_FIRED_PER_MIN], b = f.weapons[1].figures[FIG_FIRED_PER_MIN];
    EXPECT_GT(a.high, b.low) << "the separate intervals overlap";
}

// Constant battles: the resamples cannot move the figure.
TEST(FreeForAllOfIdenticalBattles, GivesAnIntervalOfWidthZero)
{
    std::vector<BattleRow> flat;
    for (int i = 0; i < 10; ++i)
        flat.push_back(ffa_row(i, {2, 50, 10, 2, 2, 0, 100, 200}, {2, 50, 10, 2, 2, 0, 100, 200}));
    const Interval k = tournament_figures(flat, 2, 16).weapons.at(0).figures[FIG_KILLS_PER_DEATH];
    EXPECT_EQ(k.value, 1.0);
    EXPECT_EQ(k.low, 1.0);
    EXPECT_EQ(k.high, 1.0);
}

//----------------------------------------------------------------------------
// Duels
//----------------------------------------------------------------------------
// A duel of weapons 0 and 1, weapon 0 at spawn place `side0`, with its
// kills; duels 2i and 2i + 1 fly seed i.
static BattleRow duel_row(int index, int side0, int kills0, int kills1)
{
    BattleRow r;
    r.index = index;
    r.seed = static_cast<uint64_t>(index / 2);
    r.duel = true;
    r.ships = 2;
    r.frames = 900;
    r.side0 = side0 == 0 ? 0 : 1;
    r.side1 = 1 - r.side0;
    r.weapons.assign(2, WeaponTally{});
    r.weapons[0].ships = r.weapons[1].ships = 1;
    r.weapons[0].kills = kills0;
    r.weapons[1].kills = kills1;
    return r;
}

// Weapon 0 wins every duel from spawn place 1 and draws from place 2: 75 %
// of the points, and spawn place 1 takes 75 % too.
class Duels : public testing::Test {
protected:
    static std::vector<BattleRow> make_rows()
    {
        std::vector<BattleRow> duels;
        for (int i = 0; i < 10; ++i) {
            duels.push_back(duel_row(2 * i, 0, 2, 1));
            duels.push_back(duel_row(2 * i + 1, 1, 1, 1));
        }
        return duels;
    }
    const TournamentFigures d = tournament_figures(make_rows(), 2, 16);
};

TEST_F(Duels, CountWinsDrawsAndLosses)
{
    EXPECT_EQ(d.duel_battles, 20);
    ASSERT_EQ(d.pairs.size(), 2u);
    const PairFigures &p = d.pairs.front();
    EXPECT_EQ(p.a, 0);
    EXPECT_EQ(p.wins, 10);
    EXPECT_EQ(p.draws, 10);
    EXPECT_EQ(p.losses, 0);
}

TEST_F(Duels, ADrawIsHalfAPoint)
{
    ASSERT_EQ(d.pairs.size(), 2u);
    EXPECT_NEAR(d.pairs[0].score.value, 0.75, 1e-12);
    EXPECT_NEAR(d.pairs[1].score.value, 0.25, 1e-12);
}

TEST_F(Duels, GiveTheSpawnSidesShareOfThePoints) { EXPECT_NEAR(d.spawn_side0.value, 0.75, 1e-12); }

// Every seed pair is worth 1.5 to weapon 0: its pentanomial counts, and
// spawn place 0 takes 1.5 of every pair too (a win there, a draw from 1).
TEST_F(Duels, CountSeedPairsByTheirPoints)
{
    ASSERT_EQ(d.pairs.size(), 2u);
    EXPECT_EQ(d.pairs[0].pairs.counts[3], 10);
    EXPECT_EQ(d.pairs[0].pairs.pairs(), 10);
    EXPECT_EQ(d.pairs[1].pairs.counts[1], 10) << "the mirror";
    EXPECT_EQ(d.spawn_pairs.counts[3], 10);
    EXPECT_NEAR(d.spawn_side0.value, 0.75, 1e-12);
}

// Ratings measured from weapon 0 (the default) and from weapon 1.
TEST_F(Duels, RateFromTheAnchor)
{
    ASSERT_EQ(d.ratings.size(), 2u);
    EXPECT_EQ(d.ratings[0].elo.value, 0.0);
    EXPECT_NEAR(d.ratings[1].elo.value, elo_of_score(0.25), 1e-6);
    const TournamentFigures from1 = tournament_figures(make_rows(), 2, 16, 1);
    EXPECT_NEAR(from1.ratings[0].elo.value, elo_of_score(0.75), 1e-6);
    EXPECT_EQ(from1.ratings[1].elo.value, 0.0);
}

//----------------------------------------------------------------------------
// Duels of three weapons
//----------------------------------------------------------------------------
// A leg of `weapons` weapons: `side0` at spawn place 0 against `side1`.
static BattleRow leg(int index, uint64_t seed, int side0, int side1, int kills0, int kills1, int weapons = 3)
{
    BattleRow r;
    r.index = index;
    r.duel = true;
    r.seed = seed;
    r.ships = 2;
    r.frames = 900;
    r.side0 = side0, r.side1 = side1;
    r.weapons.assign(static_cast<size_t>(weapons), WeaponTally{});
    r.weapons[static_cast<size_t>(side0)].ships = r.weapons[static_cast<size_t>(side1)].ships = 1;
    r.weapons[static_cast<size_t>(side0)].kills = kills0;
    r.weapons[static_cast<size_t>(side1)].kills = kills1;
    return r;
}

// Appends a seed pair of a against b: `first` and `second` are a's kills
// less b's in the leg a flies from spawn place 0 and then from 1.
static void seed_pair(std::vector<BattleRow> &rows, int a, int b, uint64_t seed, int first, int second)
{
    rows.push_back(leg(static_cast<int>(rows.size()), seed, a, b, std::max(first, 0), std::max(-first, 0)));
    rows.push_back(leg(static_cast<int>(rows.size()), seed, b, a, std::max(-second, 0), std::max(second, 0)));
}

// Weapon 0 wins every leg; 1 and 2 split theirs, a win each, every seed.
class Unbeaten : public testing::Test {
protected:
    static std::vector<BattleRow> make_rows()
    {
        std::vector<BattleRow> rows;
        for (uint64_t seed = 0; seed < 8; ++seed) {
            seed_pair(rows, 0, 1, seed, 1, 1);
            seed_pair(rows, 0, 2, seed, 2, 1);
            seed_pair(rows, 1, 2, seed, 1, -1);
        }
        return rows;
    }
    const TournamentFigures d = tournament_figures(make_rows(), 3, 16, 2);
};

// Won every pair: a bound from its pairs against the rated weapons, not a
// number; 8 pairs all won say at least 0.025^(1/8) of the points.
TEST_F(Unbeaten, GetsABoundNotARating)
{
    const Rating &r = d.ratings.at(0);
    EXPECT_EQ(r.kind, RATING_AT_LEAST);
    EXPECT_TRUE(std::isnan(r.elo.value));
    EXPECT_NEAR(r.bound, elo_of_score(std::pow(0.025, 1.0 / 8)), 1e-9) << "weapons 1 and 2 both rate 0";
    EXPECT_EQ(d.ratings.at(1).kind, RATING_VALUE);
    EXPECT_NEAR(d.ratings.at(1).elo.value, 0.0, 1e-9);
}

// Every pair of 1 against 2 is worth exactly 1: drawing seeds again cannot
// move their ratings (drawing single legs would).
TEST_F(Unbeaten, RatingIntervalsResampleSeedPairs)
{
    const Interval &r = d.ratings.at(1).elo;
    EXPECT_NEAR(r.low, 0.0, 1e-9);
    EXPECT_NEAR(r.high, 0.0, 1e-9);
}

// Three pairs of weapons at 95 % each: Bonferroni's intervals are wider,
// Holm's p-values larger.
TEST_F(Unbeaten, JointIntervalsAreWider)
{
    const TournamentFigures f = tournament_figures(
        [] {
            std::vector<BattleRow> rows;
            for (uint64_t seed = 0; seed < 20; ++seed) {
                seed_pair(rows, 0, 1, seed, seed % 3 ? 1 : -1, seed % 4 ? 0 : -1);
                seed_pair(rows, 0, 2, seed, seed % 2 ? 1 : 0, -1);
                seed_pair(rows, 1, 2, seed, 1, seed % 5 ? -1 : 1);
            }
            return rows;
        }(),
        3, 16, 2);
    for (const PairFigures &p : f.pairs) {
        EXPECT_LT(p.score_joint.low, p.score.low);
        EXPECT_GT(p.score_joint.high, p.score.high);
        EXPECT_GE(p.p_holm, 2 * std::min(p.los, 1 - p.los) - 1e-15);
    }
}

// A leg whose mirror is missing (a partial report) counts as a game but
// makes no seed pair.
TEST(DuelsOfAPartialReport, PairOnlyTheLegsThatHaveTheirMirror)
{
    std::vector<BattleRow> rows;
    seed_pair(rows, 0, 1, 0, 1, 1);
    rows.push_back(leg(2, 1, 0, 1, 1, 0, 2));
    const TournamentFigures f = tournament_figures(rows, 2, 16);
    ASSERT_EQ(f.pairs.size(), 2u);
    EXPECT_EQ(f.pairs[0].wins, 3);
    EXPECT_EQ(f.pairs[0].pairs.pairs(), 1);
}

//----------------------------------------------------------------------------
// Anchored ratings
//----------------------------------------------------------------------------
// Exact tables from Elo ratings 0, 150 and -80, then a fourth weapon at 300:
// measured from weapon 0, the first three do not move.
TEST(EloRatings, AnotherWeaponMovesNoneOfTheOthers)
{
    const std::vector<double> truth = {0, 150, -80, 300};
    auto table = [&](size_t n, std::vector<std::vector<double>> &points, std::vector<std::vector<double>> &games) {
        points.assign(n, std::vector<double>(n, 0.0));
        games = points;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                if (i != j) games[i][j] = 200, points[i][j] = 200 * score_of_elo(truth[i] - truth[j]);
    };
    std::vector<std::vector<double>> p3, g3, p4, g4;
    table(3, p3, g3);
    table(4, p4, g4);
    const std::vector<double> three = elo_ratings(p3, g3, 0), four = elo_ratings(p4, g4, 0);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(three[i], truth[i], 1e-6);
        EXPECT_NEAR(four[i], three[i], 1e-6);
    }
    EXPECT_NEAR(four[3], 300, 1e-6);
}
