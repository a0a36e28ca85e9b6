// tournament_verdict.cpp - the report's answer in words. Every figure here
// is read from the statistics as they stand; only the pairs a difference
// would need and an A/B test's path are worked out here, both from the
// counts the report holds.
#include "tournament_verdict.h"

#include "battle_types.h" // SLOT_EXTRA, SLOT_EXTRA2: OLD's and NEW's places

#include <algorithm> // stable_sort, clamp
#include <cmath>     // isnan, isinf, sqrt, ceil
#include <cstdio>    // snprintf

//----------------------------------------------------------------------------
// Numbers in words
//----------------------------------------------------------------------------
std::string verdict_count(long long n)
{
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
        out += digits[k];
    }
    return (n < 0 ? "-" : "") + out;
}

// An Elo difference: `decimals` after the point, a sign on the estimate
// only ("+29 Elo (6 to 52)").
static std::string elo_words(const Interval &e, int decimals)
{
    auto one = [&](double v, bool sign) -> std::string {
        if (std::isnan(v)) return "-";
        if (std::isinf(v)) return v > 0 ? (sign ? "+inf" : "inf") : "-inf";
        // No "-0": a value that rounds to 0 is 0.
        const double unit = std::pow(10.0, decimals);
        const double rounded = std::round(v * unit) / unit;
        char t[32];
        std::snprintf(t, sizeof t, sign ? "%+.*f" : "%.*f", decimals, rounded == 0 ? 0.0 : rounded);
        return t;
    };
    return one(e.value, true) + " Elo (" + one(e.low, false) + " to " + one(e.high, false) + ")";
}

// A likelihood as a percentage: whole below 99 %, then a decimal.
static std::string percent_words(double p)
{
    if (std::isnan(p)) return "-";
    char t[32];
    if (p >= 0.9995) return "over 99.9 %";
    if (p <= 0.0005) return "under 0.1 %";
    std::snprintf(t, sizeof t, p >= 0.99 || p <= 0.01 ? "%.1f %%" : "%.0f %%", 100 * p);
    return t;
}

// Roughly: two significant digits, rounded up.
static long long rough_up(double n)
{
    long long scale = 1;
    while (n >= 100 * static_cast<double>(scale)) scale *= 10;
    return static_cast<long long>(std::ceil(n / static_cast<double>(scale))) * scale;
}

//----------------------------------------------------------------------------
// The ranking
//----------------------------------------------------------------------------
// A rating's place in the order: a bound from below above every number,
// one from above below them, two bounds of one side by their bounds; a
// weapon the fit left unrated last.
static double rating_key(const Rating &g)
{
    constexpr double beyond = 1e9; // past any rating a fit gives
    const double bound = std::isnan(g.bound) ? 0 : g.bound;
    if (g.kind == RATING_AT_LEAST) return beyond + bound;
    if (g.kind == RATING_AT_MOST) return -beyond + bound;
    if (g.kind == RATING_NONE) return -2 * beyond; // played, but the fit could not place it
    return g.elo.value;
}

Ranking verdict_ranking(const TournamentFigures &f)
{
    Ranking r;
    r.by_rating = f.duel_battles > 0 && !f.ratings.empty();
    std::vector<double> key(f.weapons.size(), NAN);
    for (size_t w = 0; w < f.weapons.size(); ++w) {
        if (r.by_rating) {
            bool played = false;
            for (const PairFigures &p : f.pairs) played = played || p.a == static_cast<int>(w);
            if (!played) continue;
            key[w] = rating_key(f.ratings[w]);
        } else if (f.weapons[w].battles > 0) {
            key[w] = f.weapons[w].figures[FIG_KILLS_PER_DEATH].value;
        }
        if (!std::isnan(key[w])) r.order.push_back(static_cast<int>(w));
    }
    std::stable_sort(r.order.begin(), r.order.end(),
                     [&](int x, int y) { return key[static_cast<size_t>(x)] > key[static_cast<size_t>(y)]; });
    return r;
}

//----------------------------------------------------------------------------
// Two weapons
//----------------------------------------------------------------------------
double verdict_pairs_needed(const Pentanomial &p, double elo)
{
    const int n = p.pairs();
    if (n == 0) return NAN;
    double mean = 0, variance = 0;
    for (int k = 0; k < 5; ++k) mean += p.counts[k] * (k / 4.0);
    mean /= n;
    for (int k = 0; k < 5; ++k) variance += p.counts[k] * (k / 4.0 - mean) * (k / 4.0 - mean);
    variance /= n;
    const double d = score_of_elo(std::fabs(elo)) - 0.5;
    if (variance <= 0 || d <= 0) return NAN;
    const double root = z95 * std::sqrt(variance) / d;
    return root * root;
}

std::string verdict_duel_sentence(const std::vector<std::string> &names, int a, int b, const PairFigures *p)
{
    const std::string &na = names[static_cast<size_t>(a)], &nb = names[static_cast<size_t>(b)];
    if (!p || p->pairs.pairs() == 0) return na + " and " + nb + " did not meet in whole seed pairs.";
    const int n = p->pairs.pairs();
    const std::string pairs = verdict_count(n) + (n == 1 ? " pair" : " pairs");
    if (p->pairs.counts[4] == n) return na + " is stronger than " + nb + ": it won every duel of their " + pairs + ".";
    if (p->pairs.counts[0] == n) return nb + " is stronger than " + na + ": it won every duel of their " + pairs + ".";
    const Interval mirrored{-p->elo.value, -p->elo.high, -p->elo.low};
    if (p->score.low > 0.5)
        return na + " is stronger than " + nb + ": " + elo_words(p->elo, 0) + ", " + percent_words(p->los) + " likely.";
    if (p->score.high < 0.5)
        return nb + " is stronger than " + na + " in their duels, though ranked below it: " + elo_words(mirrored, 0) +
               ", " + percent_words(1 - p->los) + " likely.";
    // Not told apart: how many pairs would, for the difference measured or,
    // where that is below the stated one, for the stated one.
    const bool measured = std::fabs(p->elo.value) >= verdict_stated_elo;
    const double elo = measured ? p->elo.value : verdict_stated_elo;
    const double needed = verdict_pairs_needed(p->pairs, elo);
    std::string s = na + " and " + nb + " are not told apart after " + pairs + ": " + elo_words(p->elo, 0) + ", " +
                    percent_words(p->los) + " likely " + na + " is the stronger; ";
    char e[32];
    std::snprintf(e, sizeof e, "%.0f", std::fabs(elo));
    if (std::isnan(needed))
        s += "their pairs show no spread to say how many more would tell them apart.";
    else
        s += "about " + verdict_count(rough_up(needed)) + " pairs would tell " +
             (measured ? std::string("the ") + e + " Elo measured" : std::string("a difference of ") + e + " Elo") +
             " apart.";
    return s;
}

// Two weapons without duels: their kills per death in the same battles.
static std::string ffa_sentence(const std::vector<std::string> &names, int a, int b, const TournamentFigures &f)
{
    const std::string &na = names[static_cast<size_t>(a)], &nb = names[static_cast<size_t>(b)];
    Interval d{NAN, NAN, NAN};
    for (const FigureDifference &x : f.differences) {
        const Interval &i = x.figures[FIG_KILLS_PER_DEATH];
        if (x.a == a && x.b == b) d = i;
        if (x.a == b && x.b == a) d = {-i.value, -i.high, -i.low};
    }
    if (std::isnan(d.value)) return na + " and " + nb + " did not fly in the same battles.";
    char t[96];
    std::snprintf(t, sizeof t, "%+.2f kills per death (%.2f to %.2f)", d.value + 0.0, d.low + 0.0, d.high + 0.0);
    if (d.low > 0) return na + " has more kills per death than " + nb + ": " + t + ".";
    std::string s = na + " and " + nb + " are not told apart by kills per death after " + verdict_count(f.ffa_battles) +
                    " battles: " + t;
    // An interval narrows with the square root of the battles.
    const double half = (d.high - d.low) / 2;
    if (std::fabs(d.value) > 0 && half > 0)
        s += "; about " +
             verdict_count(rough_up(f.ffa_battles * (half / std::fabs(d.value)) * (half / std::fabs(d.value)))) +
             " battles would tell the difference measured apart";
    return s + ".";
}

// The figure a weapon is ranked by, as the ranking line shows it.
static std::string ranking_figure(const TournamentFigures &f, bool by_rating, size_t w)
{
    char t[48];
    if (!by_rating) {
        std::snprintf(t, sizeof t, "%.2f", f.weapons[w].figures[FIG_KILLS_PER_DEATH].value);
        return t;
    }
    const Rating &g = f.ratings[w];
    if (static_cast<int>(w) == f.anchor) return "0, the anchor";
    if (g.kind == RATING_NONE) return "no rating";
    if (g.kind == RATING_VALUE) {
        std::snprintf(t, sizeof t, "%+.0f", g.elo.value + 0.0);
        return t;
    }
    const bool above = g.kind == RATING_AT_LEAST;
    if (std::isnan(g.bound)) return above ? "above every rated weapon" : "below every rated weapon";
    std::snprintf(t, sizeof t, above ? "at least %+.0f" : "at most %+.0f", g.bound + 0.0);
    return t;
}

std::vector<std::string> verdict_lines(const std::vector<std::string> &names, const TournamentFigures &f)
{
    const Ranking r = verdict_ranking(f);
    std::vector<std::string> lines;
    if (r.order.size() < 2) return lines;
    std::string head = r.by_rating ? "Ranked by their ratings from the duels: " : "Ranked by kills per death: ";
    for (size_t k = 0; k < r.order.size(); ++k) {
        const size_t w = static_cast<size_t>(r.order[k]);
        head += (k ? ", " : "") + names[w] + " (" + ranking_figure(f, r.by_rating, w) + ")";
    }
    lines.push_back(head + ".");
    for (size_t k = 0; k + 1 < r.order.size(); ++k) {
        const int a = r.order[k], b = r.order[k + 1];
        if (!r.by_rating) {
            lines.push_back(ffa_sentence(names, a, b, f));
            continue;
        }
        const PairFigures *p = nullptr;
        for (const PairFigures &q : f.pairs)
            if (q.a == a && q.b == b) p = &q;
        lines.push_back(verdict_duel_sentence(names, a, b, p));
    }
    return lines;
}

//----------------------------------------------------------------------------
// An A/B run
//----------------------------------------------------------------------------
std::string verdict_ab(const std::string &old_name, const std::string &new_name, bool sprt, const SprtBounds &b,
                       const AbFigures &f)
{
    const std::string pairs = verdict_count(f.pairs) + (f.pairs == 1 ? " pair" : " pairs");
    const std::string figures = elo_words(f.elo.elo, 1) + ", " + percent_words(f.elo.los) + " likely";
    if (f.pairs == 0) return new_name + " and " + old_name + ": no pair has both its duels yet.";
    if (sprt) {
        char e[64];
        std::snprintf(e, sizeof e, "%g Elo rather than %g", b.elo1, b.elo0);
        if (f.verdict == SprtVerdict::h1)
            return new_name + " is stronger than " + old_name + ": H1 accepted after " + pairs + ", " + figures + ".";
        if (f.verdict == SprtVerdict::h0)
            return new_name + " is not stronger than " + old_name + " by " + e + ": H0 accepted after " + pairs + ", " +
                   figures + " " + new_name + " is the stronger.";
        return new_name + " and " + old_name + " are not told apart yet: the test is undecided after " + pairs +
               " (--extend plays on), " + figures + " " + new_name + " is the stronger.";
    }
    if (f.elo.score.low > 0.5)
        return new_name + " is stronger than " + old_name + " after " + pairs + ": " + figures + ".";
    if (f.elo.score.high < 0.5)
        return new_name + " is weaker than " + old_name + " after " + pairs + ": " + figures + " " + new_name +
               " is the stronger.";
    return new_name + " and " + old_name + " are not told apart after " + pairs + ": " + figures + " " + new_name +
           " is the stronger.";
}

std::vector<std::string> verdict_report(const TournamentSetup &s, const std::vector<std::string> &names,
                                        const TournamentFigures &f, const AbFigures &ab)
{
    std::vector<std::string> lines;
    if (s.ab) lines.push_back(verdict_ab(names[SLOT_EXTRA], names[SLOT_EXTRA2], s.sprt, s.bounds, ab));
    // OLD and NEW are the run's question; the four met only them (the
    // gauntlet's own lines compare those duels), so no ranking of all six.
    if (!s.ab)
        for (std::string &l : verdict_lines(names, f)) lines.push_back(std::move(l));
    return lines;
}

std::vector<double> verdict_llr_path(const std::vector<int> &half_points, const SprtBounds &b)
{
    std::vector<double> path;
    Pentanomial p;
    for (const int k : half_points) {
        ++p.counts[std::clamp(k, 0, 4)];
        path.push_back(sprt_llr(p, b.elo0, b.elo1));
    }
    return path;
}
