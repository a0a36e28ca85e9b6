// tournament_stats.cpp - the tournament's figures and their intervals.
//
// Free-for-all: each figure is a ratio of sums over battles (kills over
// ship-minutes, hits over shots, ...), its interval the 2.5 and 97.5
// percentiles of the same ratio over 2,000 resamples of the battles, drawn
// with replacement; the counts over ship-minutes (kills, deaths, suicides)
// take Garwood's exact Poisson interval instead, and two weapons' figures
// are compared by their difference in the same resampled battles.
// Duels: the unit is the seed pair (a seed flown from both spawn places),
// whose points are the pentanomial counts; the share of points takes its
// interval from the pair scores' variance, and Elo ratings from a logistic
// fit are measured from an anchor weapon, their intervals resampling seeds.
#include "tournament_stats.h"

#include <algorithm> // sort, max, min
#include <cmath>     // sqrt, log, erfc, lgamma, lround, NAN
#include <limits>    // infinity
#include <map>       // duels by pair of weapons and seed
#include <numeric>   // iota
#include <tuple>     // the key of a seed pair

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
static constexpr double infinity = std::numeric_limits<double>::infinity();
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
        if (i + 1 >= values.size() || frac == 0 || values[i] == values[i + 1]) return values[i];
        // An infinite neighbour (a rating that won every pair in a
        // resample): the farther one, so the interval does not narrow.
        if (!std::isfinite(values[i]) || !std::isfinite(values[i + 1])) return q < 0.5 ? values[i] : values[i + 1];
        return values[i] + (values[i + 1] - values[i]) * frac;
    };
    return {value, at(0.025), at(0.975)};
}

//----------------------------------------------------------------------------
// Distributions
//----------------------------------------------------------------------------
double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

double normal_quantile(double p)
{
    if (!(p > 0 && p < 1)) return p == 0 ? -infinity : p == 1 ? infinity : NAN;
    // The upper half by symmetry: 1 - p is exact there, and the
    // refinement below works on the small tail without cancellation.
    if (p > 0.5) return -normal_quantile(1 - p);
    // Acklam's rational approximation (relative error 1e-9), then one
    // Halley step on erfc to the last digits.
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                               1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01, -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    const double low = 0.02425;
    double x;
    if (p < low || p > 1 - low) {
        const double q = std::sqrt(-2 * std::log(p < low ? p : 1 - p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
        if (p > 1 - low) x = -x;
    } else {
        const double q = p - 0.5, r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    }
    const double e = normal_cdf(x) - p;
    const double u = e * std::sqrt(2 * M_PI) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

double gamma_p(double a, double x)
{
    if (x <= 0) return 0;
    const double front = std::exp(-x + a * std::log(x) - std::lgamma(a));
    if (x < a + 1) {
        // The series sum x^n / (a (a+1) ... (a+n)).
        double term = 1 / a, sum = term;
        for (int n = 1; n < 100000 && std::fabs(term) > std::fabs(sum) * 1e-16; ++n) {
            term *= x / (a + n);
            sum += term;
        }
        return std::min(1.0, sum * front);
    }
    // The continued fraction of Q(a, x), by Lentz's method.
    const double tiny = 1e-300;
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
    for (int n = 1; n < 100000; ++n) {
        const double an = -n * (n - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < 1e-16) break;
    }
    return std::max(0.0, 1 - front * h);
}

double gamma_quantile(double p, double a)
{
    if (!(p > 0 && p < 1) || !(a > 0)) return p == 0 ? 0 : NAN;
    double lo = 0, hi = std::max(1.0, a);
    while (gamma_p(a, hi) < p) lo = hi, hi *= 2;
    // Bisection to the last bit of the bracket: P is monotone in x.
    for (int step = 0; step < 200; ++step) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        (gamma_p(a, mid) < p ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

Interval poisson_interval(double k, double exposure, double level)
{
    if (!(exposure > 0)) return {NAN, NAN, NAN};
    const double tail = (1 - level) / 2;
    const double low = k > 0 ? gamma_quantile(tail, k) : 0.0;
    const double high = gamma_quantile(1 - tail, k + 1);
    return {k / exposure, low / exposure, high / exposure};
}

//----------------------------------------------------------------------------
// Scores and ratings
//----------------------------------------------------------------------------
double elo_of_score(double s)
{
    if (std::isnan(s)) return NAN;
    if (s <= 0) return -infinity;
    if (s >= 1) return infinity;
    return 0.0 - 400 * std::log10(1 / s - 1); // 0, not -0, at a half
}

double score_of_elo(double elo) { return 1 / (1 + std::pow(10.0, -elo / 400)); }

PairScore pentanomial_score(const Pentanomial &p, double z)
{
    const int n = p.pairs();
    if (n == 0) return {{NAN, NAN, NAN}, {NAN, NAN, NAN}, NAN};
    // A pair worth k / 2 points scores k / 4 per game.
    double mean = 0;
    for (int k = 0; k < 5; ++k) mean += p.counts[k] * (k / 4.0);
    mean /= n;
    double variance = 0;
    for (int k = 0; k < 5; ++k) variance += p.counts[k] * (k / 4.0 - mean) * (k / 4.0 - mean);
    variance /= n;
    const double se = std::sqrt(variance / n);
    const Interval score{mean, std::max(0.0, mean - z * se), std::min(1.0, mean + z * se)};
    const double los = se > 0 ? normal_cdf((mean - 0.5) / se) : (mean > 0.5 ? 1.0 : mean < 0.5 ? 0.0 : 0.5);
    return {score, {elo_of_score(score.value), elo_of_score(score.low), elo_of_score(score.high)}, los};
}

std::vector<double> holm_adjust(const std::vector<double> &p)
{
    const size_t m = p.size();
    std::vector<size_t> order(m);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) { return p[i] < p[j]; });
    std::vector<double> out(m);
    double running = 0;
    for (size_t r = 0; r < m; ++r) {
        running = std::max(running, std::min(1.0, static_cast<double>(m - r) * p[order[r]]));
        out[order[r]] = running;
    }
    return out;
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

std::vector<double> elo_ratings(const std::vector<std::vector<double>> &points,
                                const std::vector<std::vector<double>> &games, int anchor)
{
    const size_t n = points.size();
    std::vector<double> elo(n, NAN);
    std::vector<bool> rated(n, true);
    // A weapon that took every point or none among those still rated has
    // no finite rating: set it aside and look again.
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < n; ++i) {
            if (!rated[i]) continue;
            double won = 0, played = 0;
            for (size_t j = 0; j < n; ++j)
                if (j != i && rated[j]) won += points[i][j], played += games[i][j];
            if (played > 0 && (won <= 0 || won >= played)) {
                elo[i] = won <= 0 ? -infinity : infinity;
                rated[i] = false;
                again = true;
            } else if (played <= 0) {
                rated[i] = false;
            }
        }
    }
    std::vector<size_t> kept;
    for (size_t i = 0; i < n; ++i)
        if (rated[i]) kept.push_back(i);
    if (!kept.empty()) {
        std::vector<std::vector<double>> p(kept.size(), std::vector<double>(kept.size(), 0.0)), g = p;
        for (size_t i = 0; i < kept.size(); ++i)
            for (size_t j = 0; j < kept.size(); ++j)
                p[i][j] = points[kept[i]][kept[j]], g[i][j] = games[kept[i]][kept[j]];
        const std::vector<double> strength = bradley_terry(p, g, 0.0);
        for (size_t i = 0; i < kept.size(); ++i) elo[kept[i]] = strength[i] * elo_per_nat;
    }
    if (anchor < 0 || static_cast<size_t>(anchor) >= n) return elo;
    const double zero = elo[static_cast<size_t>(anchor)];
    for (size_t i = 0; i < n; ++i) {
        if (std::isfinite(zero)) {
            elo[i] -= zero;
        } else if (!std::isnan(zero)) {
            // An anchor that won (lost) everything: the rest are infinitely
            // below (above) it, and those as unbeaten as it are unknown.
            elo[i] = std::isfinite(elo[i]) ? -zero : (elo[i] == zero ? NAN : elo[i]);
        }
    }
    elo[static_cast<size_t>(anchor)] = 0;
    return elo;
}

int rating_anchor_index(const std::vector<std::string> &names, const std::string &name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    return 0;
}

int intervals_shown(const TournamentFigures &f)
{
    auto has = [](const Interval &i) { return !std::isnan(i.low) && !std::isnan(i.high); };
    int m = 0;
    for (const PairFigures &p : f.pairs) m += p.a < p.b && has(p.score); // a cell and its mirror: one interval
    for (size_t k = 0; k < f.ratings.size(); ++k)
        m += static_cast<int>(k) != f.anchor && f.ratings[k].kind == RATING_VALUE && has(f.ratings[k].elo);
    m += f.duel_battles > 0 && has(f.spawn_side0);
    for (const WeaponFigures &w : f.weapons)
        for (const Interval &i : w.figures) m += has(i);
    for (const FigureDifference &d : f.differences)
        for (const Interval &i : d.figures) m += has(i);
    return m;
}

double chance_any_misses(int intervals) { return 1 - std::pow(0.95, intervals); }

//----------------------------------------------------------------------------
// The figures
//----------------------------------------------------------------------------
// The figures that are counts over ship-minutes: Garwood's interval.
static bool is_count(int figure)
{
    return figure == FIG_KILLS_PER_MIN || figure == FIG_DEATHS_PER_MIN || figure == FIG_SUICIDES_PER_MIN;
}

static void ffa_figures(const std::vector<const BattleRow *> &ffa, int weapons, int frame_ms, TournamentFigures &out)
{
    const size_t w = static_cast<size_t>(weapons);
    std::vector<Sums> totals(w);
    // Sums of weapon i over the battles that carried both i and j, at [i * w + j].
    std::vector<Sums> shared(w * w);
    auto add_shared = [&](std::vector<Sums> &sums, const BattleRow &r) {
        for (size_t i = 0; i < w; ++i)
            for (size_t j = 0; j < w; ++j)
                if (i != j && r.weapons[i].ships && r.weapons[j].ships)
                    sums[i * w + j].add(r.weapons[i], ship_minutes(r, static_cast<int>(i), frame_ms));
    };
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
        add_shared(shared, *r);
    }
    // Every resample draws the same battles for every weapon, so the
    // weapons' intervals come from the same resampled tournaments, and a
    // difference is taken within one resample.
    std::vector<std::vector<double>> resampled(w * FIG_COUNT, std::vector<double>());
    std::vector<std::vector<double>> differences(w * w * FIG_COUNT, std::vector<double>());
    Draws draws{ffa_resample_seed};
    const uint32_t n = static_cast<uint32_t>(ffa.size());
    for (int b = 0; n > 0 && b < bootstrap_resamples; ++b) {
        std::vector<Sums> sums(w), pair_sums(w * w);
        for (uint32_t i = 0; i < n; ++i) {
            const BattleRow &r = *ffa[draws.below(n)];
            for (size_t k = 0; k < w; ++k)
                if (r.weapons[k].ships) sums[k].add(r.weapons[k], ship_minutes(r, static_cast<int>(k), frame_ms));
            add_shared(pair_sums, r);
        }
        for (size_t k = 0; k < w; ++k) {
            double f[FIG_COUNT];
            figures_of(sums[k], f);
            for (int g = 0; g < FIG_COUNT; ++g) resampled[k * FIG_COUNT + static_cast<size_t>(g)].push_back(f[g]);
        }
        for (size_t i = 0; i < w; ++i) {
            for (size_t j = i + 1; j < w; ++j) {
                double fi[FIG_COUNT], fj[FIG_COUNT];
                figures_of(pair_sums[i * w + j], fi);
                figures_of(pair_sums[j * w + i], fj);
                for (int g = 0; g < FIG_COUNT; ++g)
                    differences[(i * w + j) * FIG_COUNT + static_cast<size_t>(g)].push_back(fi[g] - fj[g]);
            }
        }
    }
    for (size_t k = 0; k < w; ++k) {
        double f[FIG_COUNT];
        figures_of(totals[k], f);
        out.weapons[k].ship_minutes = totals[k].minutes;
        const WeaponTally &t = out.weapons[k].totals;
        const double counts[FIG_COUNT] = {0, double(t.kills), double(t.deaths), 0, 0, 0, double(t.suicides)};
        for (int g = 0; g < FIG_COUNT; ++g)
            out.weapons[k].figures[g] =
                is_count(g) ? poisson_interval(counts[g], totals[k].minutes)
                            : percentile_interval(resampled[k * FIG_COUNT + static_cast<size_t>(g)], f[g]);
    }
    for (size_t i = 0; i < w; ++i) {
        for (size_t j = i + 1; j < w; ++j) {
            FigureDifference d;
            d.a = static_cast<int>(i), d.b = static_cast<int>(j);
            double fi[FIG_COUNT], fj[FIG_COUNT];
            figures_of(shared[i * w + j], fi);
            figures_of(shared[j * w + i], fj);
            for (int g = 0; g < FIG_COUNT; ++g)
                d.figures[g] =
                    percentile_interval(differences[(i * w + j) * FIG_COUNT + static_cast<size_t>(g)], fi[g] - fj[g]);
            out.differences.push_back(d);
        }
    }
}

namespace {
// A seed flown from both spawn places by weapons a < b: the points a took
// over its two legs, and those spawn place 0 took.
struct SeedPair {
    int a, b;
    uint64_t seed;
    double points_a, points_side0;
};
} // namespace

// The points of spawn place 0's weapon in a duel: a win 1, a draw a half.
static double side0_points(const BattleRow &r)
{
    const int k0 = r.weapons[static_cast<size_t>(r.side0)].kills, k1 = r.weapons[static_cast<size_t>(r.side1)].kills;
    return k0 > k1 ? 1.0 : (k0 == k1 ? 0.5 : 0.0);
}

// The duels' seed pairs, in the order of their first leg; a leg without
// its mirror (a partial report) makes none.
static std::vector<SeedPair> seed_pairs(const std::vector<const BattleRow *> &duels)
{
    std::map<std::tuple<int, int, uint64_t>, std::pair<const BattleRow *, const BattleRow *>> legs;
    std::vector<std::tuple<int, int, uint64_t>> order;
    for (const BattleRow *r : duels) {
        const int a = std::min(r->side0, r->side1), b = std::max(r->side0, r->side1);
        const auto key = std::make_tuple(a, b, r->seed);
        auto [it, fresh] = legs.try_emplace(key, nullptr, nullptr);
        if (fresh) order.push_back(key);
        (r->side0 == a ? it->second.first : it->second.second) = r;
    }
    std::vector<SeedPair> pairs;
    for (const auto &key : order) {
        const auto &[first, second] = legs[key];
        if (!first || !second) continue;
        const double p0 = side0_points(*first), p1 = side0_points(*second);
        pairs.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), p0 + (1 - p1), p0 + p1});
    }
    return pairs;
}

// Ratings of the seed pairs `pairs`.
static std::vector<double> pair_ratings(const std::vector<const SeedPair *> &pairs, int weapons, int anchor)
{
    const size_t w = static_cast<size_t>(weapons);
    std::vector<std::vector<double>> points(w, std::vector<double>(w, 0.0)), games = points;
    for (const SeedPair *p : pairs) {
        const size_t a = static_cast<size_t>(p->a), b = static_cast<size_t>(p->b);
        points[a][b] += p->points_a;
        points[b][a] += 2 - p->points_a;
        games[a][b] += 2;
        games[b][a] += 2;
    }
    return elo_ratings(points, games, anchor);
}

static void duel_figures(const std::vector<const BattleRow *> &duels, int weapons, int anchor, TournamentFigures &out)
{
    const std::vector<SeedPair> pairs = seed_pairs(duels);
    // Unordered pairs of weapons first, then each with its mirror.
    std::vector<PairFigures> met;
    for (int a = 0; a < weapons; ++a) {
        for (int b = a + 1; b < weapons; ++b) {
            PairFigures p;
            p.a = a, p.b = b;
            for (const BattleRow *r : duels) {
                if (std::min(r->side0, r->side1) != a || std::max(r->side0, r->side1) != b) continue;
                const int ka = r->weapons[static_cast<size_t>(a)].kills, kb = r->weapons[static_cast<size_t>(b)].kills;
                (ka > kb ? p.wins : ka == kb ? p.draws : p.losses) += 1;
            }
            for (const SeedPair &s : pairs)
                if (s.a == a && s.b == b) ++p.pairs.counts[std::lround(s.points_a * 2)];
            if (p.wins + p.draws + p.losses == 0) continue;
            const PairScore score = pentanomial_score(p.pairs);
            p.score = score.score, p.elo = score.elo, p.los = score.los;
            met.push_back(p);
        }
    }
    // Many pairs at once: Bonferroni's intervals hold together at 95 %,
    // Holm's p-values of an even match are read against 5 % together.
    const double m = static_cast<double>(met.size());
    std::vector<double> p_values;
    for (PairFigures &p : met) {
        p.score_joint = pentanomial_score(p.pairs, normal_quantile(1 - 0.025 / m)).score;
        p_values.push_back(std::isnan(p.los) ? 1.0 : std::min(1.0, 2 * std::min(p.los, 1 - p.los)));
    }
    const std::vector<double> holm = holm_adjust(p_values);
    for (size_t k = 0; k < met.size(); ++k) met[k].p_holm = holm[k];
    for (int a = 0; a < weapons; ++a) {
        for (int b = 0; b < weapons; ++b) {
            for (const PairFigures &p : met) {
                if (p.a == a && p.b == b) out.pairs.push_back(p);
                if (p.a != b || p.b != a) continue;
                PairFigures q = p;
                q.a = a, q.b = b;
                std::swap(q.wins, q.losses);
                for (int k = 0; k < 5; ++k) q.pairs.counts[k] = p.pairs.counts[4 - k];
                q.score = {1 - p.score.value, 1 - p.score.high, 1 - p.score.low};
                q.elo = {-p.elo.value, -p.elo.high, -p.elo.low};
                q.los = 1 - p.los;
                q.score_joint = {1 - p.score_joint.value, 1 - p.score_joint.high, 1 - p.score_joint.low};
                out.pairs.push_back(q);
            }
        }
    }

    for (const SeedPair &s : pairs) ++out.spawn_pairs.counts[std::lround(s.points_side0 * 2)];
    out.spawn_side0 = pentanomial_score(out.spawn_pairs).score;

    // Ratings: the seeds drawn again with replacement, each with every
    // pair of weapons flown on it, so every resample keeps the design.
    out.anchor = anchor;
    // Each seed's pairs by the seed's place in order of appearance, so a
    // resample looks them up by index: a thousand resamples of ten thousand
    // seeds made the lookups most of a long A/B run's report.
    std::vector<const SeedPair *> all;
    std::map<uint64_t, size_t> seed_place;
    std::vector<std::vector<const SeedPair *>> by_seed;
    for (const SeedPair &s : pairs) {
        all.push_back(&s);
        const auto [it, fresh] = seed_place.try_emplace(s.seed, by_seed.size());
        if (fresh) by_seed.emplace_back();
        by_seed[it->second].push_back(&s);
    }
    const std::vector<double> rating = pair_ratings(all, weapons, anchor);
    std::vector<std::vector<double>> resampled(static_cast<size_t>(weapons));
    Draws draws{rating_resample_seed};
    for (int b = 0; !by_seed.empty() && b < rating_resamples; ++b) {
        std::vector<const SeedPair *> sample;
        sample.reserve(all.size());
        for (size_t i = 0; i < by_seed.size(); ++i) {
            const auto &list = by_seed[draws.below(static_cast<uint32_t>(by_seed.size()))];
            sample.insert(sample.end(), list.begin(), list.end());
        }
        const std::vector<double> r = pair_ratings(sample, weapons, anchor);
        for (size_t k = 0; k < r.size(); ++k) resampled[k].push_back(r[k]);
    }
    for (size_t k = 0; k < rating.size(); ++k) {
        Rating g;
        g.elo = percentile_interval(resampled[k], rating[k]);
        if (std::isfinite(rating[k])) {
            g.kind = RATING_VALUE;
        } else if (!std::isnan(rating[k])) {
            // Unbeaten (or beaten) in every pair against some rated
            // weapons: n pairs all won say the share of points is at least
            // 0.025^(1/n) (Clopper-Pearson, one side at 97.5 %).
            const bool above = rating[k] > 0;
            g.kind = above ? RATING_AT_LEAST : RATING_AT_MOST;
            for (const PairFigures &p : out.pairs) {
                const size_t j = static_cast<size_t>(p.b);
                const int n = p.pairs.pairs();
                if (p.a != static_cast<int>(k) || n == 0 || !std::isfinite(rating[j])) continue;
                if (p.pairs.counts[above ? 4 : 0] != n) continue;
                const double s = std::pow(0.025, 1.0 / n);
                const double bound = rating[j] + elo_of_score(above ? s : 1 - s);
                g.bound = std::isnan(g.bound) ? bound : above ? std::max(g.bound, bound) : std::min(g.bound, bound);
            }
            g.elo = {NAN, NAN, NAN};
        }
        out.ratings.push_back(g);
    }
}

TournamentFigures tournament_figures(const std::vector<BattleRow> &rows, int weapons, int frame_ms, int anchor)
{
    TournamentFigures out;
    out.weapons.assign(static_cast<size_t>(weapons), WeaponFigures{});
    std::vector<const BattleRow *> ffa, duels;
    for (const BattleRow &r : rows) (r.duel ? duels : ffa).push_back(&r);
    out.ffa_battles = static_cast<int>(ffa.size());
    out.duel_battles = static_cast<int>(duels.size());
    ffa_figures(ffa, weapons, frame_ms, out);
    if (!duels.empty())
        duel_figures(duels, weapons, std::clamp(anchor, 0, std::max(0, weapons - 1)), out);
    else
        out.spawn_side0 = {NAN, NAN, NAN};
    return out;
}
