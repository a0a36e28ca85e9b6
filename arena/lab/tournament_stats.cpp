// tournament_stats.cpp - the tournament's figures and their intervals.
//
// Free-for-all: each figure is a ratio of sums over battles (kills over
// ship-minutes, hits over shots, ...), its interval the 2.5 and 97.5
// percentiles of the same ratio over 2,000 resamples of the battles, drawn
// with replacement. Duels: a share of points with Wilson's interval, and
// Bradley-Terry ratings (draws half a win) whose intervals resample the
// duels of each pair.
#include "tournament_stats.h"

#include <algorithm> // sort
#include <cmath>     // sqrt, log, NAN

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
const FigureInfo figure_info[FIG_COUNT] = {
    {"fired_per_ship_minute", "shots fired per ship-minute"},
    {"kills_per_ship_minute", "kills per ship-minute"},
    {"deaths_per_ship_minute", "deaths per ship-minute"},
    {"kills_per_death", "kills per death"},
    {"hits_per_shot", "hits per shot fired"},
    {"damage_per_energy", "damage dealt per energy spent"},
    {"suicides_per_ship_minute", "suicides per ship-minute"},
};

// The resampling's own generator seeds: fixed, so the figures are a
// function of the rows.
static constexpr uint64_t ffa_resample_seed = 0x746f75726e616d31ull;
static constexpr uint64_t rating_resample_seed = 0x746f75726e616d32ull;
static constexpr double elo_per_nat = 400.0 / 2.302585092994046; // 400 / ln 10

//----------------------------------------------------------------------------
// Helpers
//----------------------------------------------------------------------------
namespace {
// splitmix64: the same draws on every machine.
struct Draws {
    uint64_t state;
    uint32_t below(uint32_t n)
    {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<uint32_t>(((z >> 32) * n) >> 32);
    }
};

// The sums a free-for-all figure is a ratio of.
struct Sums {
    double minutes = 0, fired = 0, hits = 0, kills = 0, deaths = 0, suicides = 0, damage = 0, energy = 0;
    void add(const WeaponTally &t, double ship_minutes)
    {
        minutes += ship_minutes;
        fired += t.fired, hits += t.hits, kills += t.kills, deaths += t.deaths, suicides += t.suicides;
        damage += t.damage, energy += t.energy;
    }
};
} // namespace

static double ratio(double a, double b) { return b > 0 ? a / b : NAN; }

static void figures_of(const Sums &s, double out[FIG_COUNT])
{
    out[FIG_FIRED_PER_MIN] = ratio(s.fired, s.minutes);
    out[FIG_KILLS_PER_MIN] = ratio(s.kills, s.minutes);
    out[FIG_DEATHS_PER_MIN] = ratio(s.deaths, s.minutes);
    out[FIG_KILLS_PER_DEATH] = ratio(s.kills, s.deaths);
    out[FIG_HITS_PER_SHOT] = ratio(s.hits, s.fired);
    out[FIG_DAMAGE_PER_ENERGY] = ratio(s.damage, s.energy);
    out[FIG_SUICIDES_PER_MIN] = ratio(s.suicides, s.minutes);
}

static double ship_minutes(const BattleRow &r, int weapon, int frame_ms)
{
    return r.weapons[static_cast<size_t>(weapon)].ships * (static_cast<double>(r.frames) * frame_ms / 60000.0);
}

//----------------------------------------------------------------------------
// Intervals
//----------------------------------------------------------------------------
Interval wilson_interval(double successes, double n, double z)
{
    if (n <= 0) return {NAN, NAN, NAN};
    const double p = successes / n, z2 = z * z;
    const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
    const double half = z / (1 + z2 / n) * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    return {p, std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

Interval percentile_interval(std::vector<double> values, double value)
{
    std::erase_if(values, [](double v) { return std::isnan(v); });
    if (values.empty()) return {value, NAN, NAN};
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        const double pos = q * static_cast<double>(values.size() - 1);
        const size_t i = static_cast<size_t>(pos);
        const double frac = pos - static_cast<double>(i);
        return i + 1 < values.size() ? values[i] + (values[i + 1] - values[i]) * frac : values[i];
    };
    return {value, at(0.025), at(0.975)};
}

//----------------------------------------------------------------------------
// Bradley-Terry
//----------------------------------------------------------------------------
std::vector<double> bradley_terry(const std::vector<std::vector<double>> &points,
                                  const std::vector<std::vector<double>> &games, double prior_games)
{
    // Hunter's minorise-maximise steps: pi_i = W_i / sum_j n_ij / (pi_i + pi_j),
    // renormalised to a geometric mean of 1 after each step.
    const size_t n = points.size();
    std::vector<double> pi(n, 1.0), won(n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (i != j) won[i] += points[i][j] + prior_games / 2;
    for (int step = 0; step < 10000; ++step) {
        std::vector<double> next(n, 1.0);
        double log_sum = 0;
        for (size_t i = 0; i < n; ++i) {
            double denominator = 0;
            for (size_t j = 0; j < n; ++j)
                if (i != j) denominator += (games[i][j] + prior_games) / (pi[i] + pi[j]);
            next[i] = denominator > 0 && won[i] > 0 ? won[i] / denominator : 1.0;
            log_sum += std::log(next[i]);
        }
        double change = 0;
        for (size_t i = 0; i < n; ++i) {
            next[i] /= std::exp(log_sum / static_cast<double>(n));
            change = std::max(change, std::fabs(next[i] - pi[i]) / pi[i]);
        }
        pi = next;
        if (change < 1e-12) break;
    }
    std::vector<double> strengths(n);
    for (size_t i = 0; i < n; ++i) strengths[i] = std::log(pi[i]);
    return strengths;
}

// The duel tables of `duels` (rows), for `weapons` weapons.
static void duel_tables(const std::vector<const BattleRow *> &duels, int weapons,
                        std::vector<std::vector<double>> &points, std::vector<std::vector<double>> &games)
{
    const size_t w = static_cast<size_t>(weapons);
    points.assign(w, std::vector<double>(w, 0.0));
    games.assign(w, std::vector<double>(w, 0.0));
    for (const BattleRow *r : duels) {
        const size_t a = static_cast<size_t>(r->side0), b = static_cast<size_t>(r->side1);
        const int ka = r->weapons[a].kills, kb = r->weapons[b].kills;
        const double pa = ka > kb ? 1.0 : (ka == kb ? 0.5 : 0.0);
        points[a][b] += pa;
        points[b][a] += 1.0 - pa;
        games[a][b] += 1;
        games[b][a] += 1;
    }
}

static std::vector<double> elo_ratings(const std::vector<const BattleRow *> &duels, int weapons)
{
    std::vector<std::vector<double>> points, games;
    duel_tables(duels, weapons, points, games);
    std::vector<double> r = bradley_terry(points, games, rating_prior_games);
    for (double &v : r) v *= elo_per_nat;
    return r;
}

//----------------------------------------------------------------------------
// The figures
//----------------------------------------------------------------------------
static void ffa_figures(const std::vector<const BattleRow *> &ffa, int weapons, int frame_ms, TournamentFigures &out)
{
    const size_t w = static_cast<size_t>(weapons);
    std::vector<Sums> totals(w);
    for (const BattleRow *r : ffa) {
        for (size_t k = 0; k < w; ++k) {
            const WeaponTally &t = r->weapons[k];
            if (t.ships == 0) continue;
            WeaponFigures &f = out.weapons[k];
            ++f.battles;
            if (t.fired == 0) ++f.never_fired;
            f.totals.ships += t.ships, f.totals.fired += t.fired, f.totals.hits += t.hits;
            f.totals.kills += t.kills, f.totals.deaths += t.deaths, f.totals.suicides += t.suicides;
            f.totals.damage += t.damage, f.totals.energy += t.energy;
            totals[k].add(t, ship_minutes(*r, static_cast<int>(k), frame_ms));
        }
    }
    // Every resample draws the same battles for every weapon, so the
    // weapons' intervals come from the same resampled tournaments.
    std::vector<std::vector<double>> resampled(w * FIG_COUNT, std::vector<double>());
    Draws draws{ffa_resample_seed};
    const uint32_t n = static_cast<uint32_t>(ffa.size());
    for (int b = 0; n > 0 && b < bootstrap_resamples; ++b) {
        std::vector<Sums> sums(w);
        for (uint32_t i = 0; i < n; ++i) {
            const BattleRow &r = *ffa[draws.below(n)];
            for (size_t k = 0; k < w; ++k)
                if (r.weapons[k].ships) sums[k].add(r.weapons[k], ship_minutes(r, static_cast<int>(k), frame_ms));
        }
        for (size_t k = 0; k < w; ++k) {
            double f[FIG_COUNT];
            figures_of(sums[k], f);
            for (int g = 0; g < FIG_COUNT; ++g) resampled[k * FIG_COUNT + static_cast<size_t>(g)].push_back(f[g]);
        }
    }
    for (size_t k = 0; k < w; ++k) {
        double f[FIG_COUNT];
        figures_of(totals[k], f);
        out.weapons[k].ship_minutes = totals[k].minutes;
        for (int g = 0; g < FIG_COUNT; ++g)
            out.weapons[k].figures[g] = percentile_interval(resampled[k * FIG_COUNT + static_cast<size_t>(g)], f[g]);
    }
}

static void duel_figures(const std::vector<const BattleRow *> &duels, int weapons, TournamentFigures &out)
{
    // Ordered pairs, a against b, with the points a took.
    for (int a = 0; a < weapons; ++a) {
        for (int b = 0; b < weapons; ++b) {
            if (a == b) continue;
            PairFigures p;
            p.a = a, p.b = b;
            for (const BattleRow *r : duels) {
                if (!((r->side0 == a && r->side1 == b) || (r->side0 == b && r->side1 == a))) continue;
                const int ka = r->weapons[static_cast<size_t>(a)].kills, kb = r->weapons[static_cast<size_t>(b)].kills;
                (ka > kb ? p.wins : ka == kb ? p.draws : p.losses) += 1;
            }
            const int n = p.wins + p.draws + p.losses;
            if (n == 0) continue;
            p.score = wilson_interval(p.wins + 0.5 * p.draws, n);
            out.pairs.push_back(p);
        }
    }
    double side0 = 0;
    for (const BattleRow *r : duels) {
        const int k0 = r->weapons[static_cast<size_t>(r->side0)].kills,
                  k1 = r->weapons[static_cast<size_t>(r->side1)].kills;
        side0 += k0 > k1 ? 1.0 : (k0 == k1 ? 0.5 : 0.0);
    }
    out.spawn_side0 = wilson_interval(side0, static_cast<double>(duels.size()));

    // Ratings: resample each pair's duels on their own, so every resample
    // keeps the design (the same number of duels per pair).
    const std::vector<double> rating = elo_ratings(duels, weapons);
    std::vector<std::vector<const BattleRow *>> by_pair;
    for (int a = 0; a < weapons; ++a) {
        for (int b = a + 1; b < weapons; ++b) {
            std::vector<const BattleRow *> list;
            for (const BattleRow *r : duels)
                if (std::min(r->side0, r->side1) == a && std::max(r->side0, r->side1) == b) list.push_back(r);
            if (!list.empty()) by_pair.push_back(std::move(list));
        }
    }
    std::vector<std::vector<double>> resampled(static_cast<size_t>(weapons));
    Draws draws{rating_resample_seed};
    for (int b = 0; b < rating_resamples; ++b) {
        std::vector<const BattleRow *> sample;
        for (const auto &list : by_pair)
            for (size_t i = 0; i < list.size(); ++i)
                sample.push_back(list[draws.below(static_cast<uint32_t>(list.size()))]);
        const std::vector<double> r = elo_ratings(sample, weapons);
        for (size_t k = 0; k < r.size(); ++k) resampled[k].push_back(r[k]);
    }
    for (size_t k = 0; k < rating.size(); ++k) out.ratings.push_back(percentile_interval(resampled[k], rating[k]));
}

TournamentFigures tournament_figures(const std::vector<BattleRow> &rows, int weapons, int frame_ms)
{
    TournamentFigures out;
    out.weapons.assign(static_cast<size_t>(weapons), WeaponFigures{});
    std::vector<const BattleRow *> ffa, duels;
    for (const BattleRow &r : rows) (r.duel ? duels : ffa).push_back(&r);
    out.ffa_battles = static_cast<int>(ffa.size());
    out.duel_battles = static_cast<int>(duels.size());
    ffa_figures(ffa, weapons, frame_ms, out);
    if (!duels.empty())
        duel_figures(duels, weapons, out);
    else
        out.spawn_side0 = {NAN, NAN, NAN};
    return out;
}
