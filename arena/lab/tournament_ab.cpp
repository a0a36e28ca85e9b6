// tournament_ab.cpp - an A/B run's figures: the pairs of NEW against OLD in
// seed order, the sequential test over them, the gauntlet's differences.
#include "tournament_ab.h"

#include <algorithm> // max
#include <cmath>     // sqrt, lround
#include <cstdio>    // snprintf

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr int old_weapon = 4, new_weapon = 5; // after the four

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
int ab_battles_per_seed(const TournamentSetup &s) { return s.gauntlet ? 2 + 4 * 2 * 2 : 2; }

double ab_duel_points(const BattleRow &row, int w)
{
    // The opponent is read off whichever side `w` is not on. `w` must fly in this duel: for a
    // weapon on neither side, side0 would be taken as the opponent without a check.
    const int other = row.side0 == w ? row.side1 : row.side0;
    const int mine = row.weapons[static_cast<size_t>(w)].kills, theirs = row.weapons[static_cast<size_t>(other)].kills;
    return mine > theirs ? 1.0 : mine == theirs ? 0.5 : 0.0;
}

// The points `w` took in the two duels of one seed that start at `first`.
static double pair_points(const std::vector<const BattleRow *> &rows, size_t first, int w)
{
    // Gives 0 to 2 in steps of a half. Both rows must be present: the callers check the size and
    // the null pointers before they come here.
    return ab_duel_points(*rows[first], w) + ab_duel_points(*rows[first + 1], w);
}

void ab_walk(const TournamentSetup &s, const std::vector<const BattleRow *> &rows, AbFigures &f)
{
    // The stride from one seed to the next in plan order. The NEW against OLD duels are the first
    // two battles of each seed's block, and any gauntlet legs follow them.
    const size_t per_seed = static_cast<size_t>(ab_battles_per_seed(s));
    f.lower = sprt_lower(s.bounds);
    f.upper = sprt_upper(s.bounds);
    // A decided test stays decided: a later call refreshes the bounds but counts no further pair,
    // so battles that finish afterwards cannot change the verdict.
    if (f.verdict != SprtVerdict::undecided) return;
    // Resumes behind the pairs already counted: with the gauntlet's 18 battles per seed and 3
    // pairs counted, the walk goes on at index 54.
    for (size_t first = static_cast<size_t>(f.pairs) * per_seed; first + 1 < rows.size(); first += per_seed) {
        // Stops at a gap instead of skipping it, so the counted pairs are an unbroken run of seeds
        // whatever order the battles end in. Pairs behind the gap wait for a later call.
        if (!rows[first] || !rows[first + 1]) break;
        const double points = pair_points(rows, first, new_weapon);
        // Half points serve as the index: 1.5 points go to counts[3]. The pair is counted before
        // the test looks at it, so the deciding pair is part of the figures.
        ++f.penta.counts[std::lround(points * 2)];
        ++f.pairs;
        if (!s.sprt) continue;
        f.llr = sprt_llr(f.penta, s.bounds.elo0, s.bounds.elo1);
        f.verdict = sprt_verdict(f.llr, s.bounds);
        if (f.verdict != SprtVerdict::undecided) break;
    }
}

AbFigures ab_figures(const TournamentSetup &s, const std::vector<BattleRow> &rows)
{
    const size_t per_seed = static_cast<size_t>(ab_battles_per_seed(s));
    std::vector<const BattleRow *> by_index;
    for (const BattleRow &r : rows) {
        // A negative index would turn into a huge size_t in the lines below.
        if (r.index < 0) continue;
        // Places not yet filled hold null, which ab_walk and the gauntlet read as a battle not
        // played.
        if (by_index.size() <= static_cast<size_t>(r.index)) by_index.resize(static_cast<size_t>(r.index) + 1, nullptr);
        // The pointers lead into `rows`, which must stay unchanged while they are used. If two
        // rows share an index, the later one counts.
        by_index[static_cast<size_t>(r.index)] = &r;
    }
    AbFigures f;
    ab_walk(s, by_index, f);
    f.elo = pentanomial_score(f.penta);
    if (!s.gauntlet) return f;
    // The gauntlet over the seeds the pairs counted, whose legs are all in.
    for (int w = 0; w < 4; ++w) {
        GauntletLine g;
        g.opponent = w;
        double sum = 0, sum2 = 0, old_sum = 0, new_sum = 0;
        for (int m = 0; m < f.pairs; ++m) {
            // Behind a seed's two A/B duels come four legs per opponent, two flown by OLD and then
            // two by NEW. For seed 1 and opponent 2 that is 18 + 2 + 8 = 28: OLD at 28 and 29, NEW
            // at 30 and 31.
            const size_t legs = static_cast<size_t>(m) * per_seed + 2 + static_cast<size_t>(w) * 4;
            // A seed lacking one of the four legs is left out for this opponent alone, so g.pairs
            // can differ between opponents.
            if (legs + 3 >= by_index.size() || !by_index[legs] || !by_index[legs + 1] || !by_index[legs + 2] ||
                !by_index[legs + 3])
                continue;
            const double old_share = pair_points(by_index, legs, old_weapon) / 2;
            const double new_share = pair_points(by_index, legs + 2, new_weapon) / 2;
            old_sum += old_share, new_sum += new_share;
            // The variance is taken over the per-seed differences, not over the two scores apart,
            // so what a seed does alike to both weapons drops out.
            sum += new_share - old_share, sum2 += (new_share - old_share) * (new_share - old_share);
            ++g.pairs;
        }
        const double n = g.pairs;
        const double mean = n > 0 ? sum / n : NAN;
        // Sample variance from the running sums: differences 0.5 and 0 give mean 0.25 and (0.25 -
        // 2 * 0.0625) / 1 = 0.125. One seed yields a mean without an interval, none yields NAN
        // throughout.
        const double var = n > 1 ? (sum2 - n * mean * mean) / (n - 1) : NAN;
        // Rounding can leave the variance a hair below zero when the differences are all alike;
        // the max keeps sqrt from returning NAN.
        const double half = n > 1 ? z95 * std::sqrt(std::max(0.0, var) / n) : NAN;
        g.old_score = n > 0 ? old_sum / n : NAN;
        g.new_score = n > 0 ? new_sum / n : NAN;
        g.difference = {mean, mean - half, mean + half};
        f.gauntlet.push_back(g);
    }
    return f;
}

std::string ab_text(const TournamentSetup &s, const std::vector<std::string> &weapons, const AbFigures &f)
{
    // `weapons` must hold at least six names, since OLD and NEW stand behind the four.
    const std::string &old_name = weapons[old_weapon], &new_name = weapons[new_weapon];
    char line[512];
    std::string t = "\nA/B: " + new_name + " (new) against " + old_name +
                    " (old), pairs of duels (a seed from both spawn places)\n";
    std::snprintf(line, sizeof line, "pairs %d; points of %s per pair 0, 0.5, 1, 1.5, 2: %d %d %d %d %d\n", f.pairs,
                  new_name.c_str(), f.penta.counts[0], f.penta.counts[1], f.penta.counts[2], f.penta.counts[3],
                  f.penta.counts[4]);
    t += line;
    // Adding 0.0 turns a negative zero into a positive one, so that an even result prints as +0.0
    // and not -0.0.
    std::snprintf(
        line, sizeof line,
        "Elo of %s over %s: %+.1f (95 %%: %+.1f to %+.1f), score %.1f %%, likelihood of superiority %.1f %%\n",
        new_name.c_str(), old_name.c_str(), f.elo.elo.value + 0.0, f.elo.elo.low + 0.0, f.elo.elo.high + 0.0,
        100 * f.elo.score.value, 100 * f.elo.los);
    t += line;
    if (s.sprt) {
        std::snprintf(line, sizeof line,
                      "SPRT elo0=%g elo1=%g alpha=%g beta=%g: %s (LLR %.3f, bounds %.3f to %.3f) after %d pairs%s\n",
                      s.bounds.elo0, s.bounds.elo1, s.bounds.alpha, s.bounds.beta, sprt_verdict_name(f.verdict), f.llr,
                      f.lower, f.upper, f.pairs,
                      f.verdict == SprtVerdict::h1   ? ": NEW is stronger by elo1 rather than elo0"
                      : f.verdict == SprtVerdict::h0 ? ": NEW is not stronger by elo1 (elo0 holds)"
                                                     : ": no decision within --max-pairs");
        t += line;
    }
    for (const GauntletLine &g : f.gauntlet) {
        std::snprintf(
            line, sizeof line,
            "gauntlet against %-8s %s %.1f %%, %s %.1f %%: %+.1f points in 100 (95 %%: %+.1f to %+.1f), %d seeds\n",
            weapons[static_cast<size_t>(g.opponent)].c_str(), old_name.c_str(), 100 * g.old_score, new_name.c_str(),
            100 * g.new_score, 100 * g.difference.value, 100 * g.difference.low, 100 * g.difference.high, g.pairs);
        t += line;
    }
    return t;
}
