// tournament_html.cpp - the tournament's page. Plain strings of HTML and
// SVG, every number through the same formatting as the terminal tables;
// the charts carry ids and classes (duel-matrix, cell, figure-bars, bar,
// interval) that the page's test looks for.
#include "tournament_html.h"

#include "battle_types.h"       // SLOT_BURST, SLOT_EXTRA2: the burst weapon's and NEW's places
#include "tournament_ab.h"      // an A/B run's pairs
#include "tournament_verdict.h" // the answer the page opens with

#include <algorithm> // max, min, stable_sort, find
#include <cmath>     // isnan, lround
#include <cstdio>    // snprintf

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
// The weapons' colours, the HUD's hues darkened to read on white.
static const char *const weapon_colours[] = {"#e07b00", "#b59a00", "#2e9e3e", "#d6409f", "#1f9ed1"};

// Written unescaped into the page's style element. The sections below rely on its classes meta,
// warn and charts; the SVG shapes bring their colours and sizes as attributes of their own.
static const char *const page_style =
    "body{font-family:'DejaVu Sans',Verdana,sans-serif;margin:24px 32px;background:#fbfbfb;color:#222;max-width:1100px}"
    "h1{font-size:26px;margin:0 0 6px}h2{font-size:20px;margin:28px 0 8px;border-bottom:1px solid #ccc}"
    "p{line-height:1.45}code{background:#eee;padding:2px 5px;border-radius:3px;font-size:13px}"
    ".meta{color:#555}.warn{color:#b00;font-weight:bold}"
    ".charts{display:flex;flex-wrap:wrap;gap:10px 26px}figure{margin:0}"
    "figcaption{font-size:14px;font-weight:bold;margin:4px 0}"
    "table{border-collapse:collapse;font-size:13px}td,th{padding:3px 9px;text-align:right;border-bottom:1px solid #ddd}"
    "th:first-child,td:first-child{text-align:left}svg text{font-family:'DejaVu Sans',Verdana,sans-serif}";

//----------------------------------------------------------------------------
// Helpers
//----------------------------------------------------------------------------
static std::string escape(const std::string &s)
{
    // Works character by character, so the ampersands it writes are not escaped again within one
    // call. A second call on the result would do that, so each text must pass through once. Double
    // quotes are covered but single quotes are not: attributes that take such a text need double
    // quotes around them.
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

static std::string num(double v)
{
    // One decimal is a tenth of a pixel, enough for the SVG coordinates and sizes it is used for.
    char t[32];
    std::snprintf(t, sizeof t, "%.1f", v);
    return t;
}

// Places from 4 up share the last colour, which keeps the index within the table however many
// weapons there are.
static const char *colour_of(size_t weapon) { return weapon_colours[std::min<size_t>(weapon, 4)]; }

// A share of points as a colour: red below a half, grey at a half, blue above.
static std::string score_colour(double s)
{
    // NAN has to leave here: clamp would pass it through, and turning it into an int below is
    // undefined.
    if (std::isnan(s)) return "#dddddd";
    // The distance from a half, stretched to 0 to 1, sets how far the colour moves from grey. A
    // share of 0.75 gives 0.5, halfway to blue: #8fb8d5.
    const double t = std::clamp(std::fabs(s - 0.5) * 2, 0.0, 1.0);
    const int from[3] = {0xf2, 0xf2, 0xf2};
    const int to[3] = {s < 0.5 ? 0xd7 : 0x2c, s < 0.5 ? 0x30 : 0x7f, s < 0.5 ? 0x1f : 0xb8};
    // Exactly the hash sign, six hex digits and the closing zero.
    char c[8];
    std::snprintf(c, sizeof c, "#%02x%02x%02x", static_cast<int>(from[0] + (to[0] - from[0]) * t),
                  static_cast<int>(from[1] + (to[1] - from[1]) * t), static_cast<int>(from[2] + (to[2] - from[2]) * t));
    return c;
}

static std::string text(double x, double y, const std::string &t, const char *extra = "")
{
    // `t` is escaped here, so callers pass plain text. `extra` goes in as it is and must be
    // ready-made attributes. `y` is the baseline of the letters, not their top.
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" " + extra + ">" + escape(t) + "</text>";
}

//----------------------------------------------------------------------------
// Charts
//----------------------------------------------------------------------------
static std::string duel_matrix(const TournamentReport &r, const TournamentFigures &f)
{
    const size_t n = r.weapons.size();
    const double label = 90, cw = 112, ch = 58, top = 30;
    // Row names take the left 90 pixels and column names the top 30. Five weapons give 90 + 5 *
    // 112 + 10 = 660 by 30 + 5 * 58 + 10 = 330.
    const double w = label + cw * static_cast<double>(n) + 10, h = top + ch * static_cast<double>(n) + 10;
    std::string s = "<svg id=\"duel-matrix\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(w) + "\" height=\"" +
                    num(h) + "\" role=\"img\" aria-label=\"duel matrix\">";
    for (size_t b = 0; b < n; ++b)
        s += text(label + cw * (static_cast<double>(b) + 0.5), top - 10, r.weapons[b],
                  "text-anchor=\"middle\" font-size=\"14\" font-weight=\"bold\"");
    for (size_t a = 0; a < n; ++a) {
        const double y = top + ch * static_cast<double>(a);
        s += text(label - 8, y + ch / 2 + 5, r.weapons[a], "text-anchor=\"end\" font-size=\"14\" font-weight=\"bold\"");
        for (size_t b = 0; b < n; ++b) {
            const double x = label + cw * static_cast<double>(b);
            // The pair is looked up in this order, a against b, so the mirrored cell needs an
            // entry of its own in f.pairs with the points seen from the other side.
            const PairFigures *p = nullptr;
            for (const PairFigures &q : f.pairs)
                if (q.a == static_cast<int>(a) && q.b == static_cast<int>(b)) p = &q;
            if (!p) {
                // No figures for this pair, as on the diagonal when no weapon duels itself: a
                // plain grey box without the class "cell", so that a search for cells finds just
                // those with a result.
                s += "<rect x=\"" + num(x + 1) + "\" y=\"" + num(y + 1) + "\" width=\"" + num(cw - 2) + "\" height=\"" +
                     num(ch - 2) + "\" fill=\"#e4e4e4\"/>";
                continue;
            }
            const double v = p->score.value;
            // Shares below 0.2 or above 0.8 have a background strong enough to need white letters.
            // NAN compares false and keeps dark letters on its light grey.
            const bool dark = std::fabs(v - 0.5) > 0.3;
            const char *ink = dark ? "fill=\"#fff\"" : "fill=\"#222\"";
            s += "<rect class=\"cell\" x=\"" + num(x + 1) + "\" y=\"" + num(y + 1) + "\" width=\"" + num(cw - 2) +
                 "\" height=\"" + num(ch - 2) + "\" fill=\"" + score_colour(v) + "\"><title>" + escape(r.weapons[a]) +
                 " against " + escape(r.weapons[b]) + "</title></rect>";
            char big[24], small[64];
            std::snprintf(big, sizeof big, "%.0f %%", 100 * v);
            // The second line holds the interval in whole per cent and then the five pair counts,
            // worth 0, 0.5, 1, 1.5 and 2 points to the row's weapon.
            std::snprintf(small, sizeof small, "%.0f-%.0f %%  %d-%d-%d-%d-%d", 100 * p->score.low, 100 * p->score.high,
                          p->pairs.counts[0], p->pairs.counts[1], p->pairs.counts[2], p->pairs.counts[3],
                          p->pairs.counts[4]);
            s += text(x + cw / 2, y + 26, big,
                      (std::string("text-anchor=\"middle\" font-size=\"17\" font-weight=\"bold\" ") + ink).c_str());
            s += text(x + cw / 2, y + 45, small,
                      (std::string("text-anchor=\"middle\" font-size=\"11\" ") + ink).c_str());
        }
    }
    return s + "</svg>";
}

// The weapons of `values` (per weapon) from the highest value down, those
// without one last; only those in `shown`.
static std::vector<int> ranked(const std::vector<Interval> &values, const std::vector<int> &shown)
{
    std::vector<int> order = shown;
    // Stable, so weapons with equal figures keep their order from `shown` and the same report
    // gives the same chart.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const double a = values[static_cast<size_t>(x)].value, b = values[static_cast<size_t>(y)].value;
        // NAN needs its own handling: a bare a > b would make it equal to every number, which is
        // not the consistent order that sorting demands. Here it ranks behind every number and
        // level with another NAN.
        return !std::isnan(a) && (std::isnan(b) || a > b);
    });
    return order;
}

static std::vector<int> every_weapon(size_t n)
{
    // Indices 0 to n - 1, in the form that ranked and bar_chart take.
    std::vector<int> all(n);
    for (size_t k = 0; k < n; ++k) all[k] = static_cast<int>(k);
    return all;
}

// An Elo figure, whole points, signed; infinities as HTML entities.
static std::string elo_cell(double v)
{
    // The result is HTML and goes into the page as it stands; through escape, the entities for
    // infinity would show as letters.
    if (std::isnan(v)) return "-";
    if (std::isinf(v)) return v > 0 ? "+&infin;" : "&minus;&infin;";
    char t[32];
    std::snprintf(t, sizeof t, "%+.0f", v);
    return t;
}

// A bar's label: the value and its interval, "0.284 (0.266-0.303)".
static std::string bar_label(const Interval &v, bool sign)
{
    // Signed figures are Elo: whole points.
    auto one = [&](double x) {
        // The label passes through text, which escapes it, so infinities are spelled out here
        // instead of taking elo_cell's entities.
        if (std::isinf(x)) return std::string(x > 0 ? "+inf" : "-inf");
        return sign ? elo_cell(x) : report_number(x);
    };
    std::string t = one(v.value);
    // The brackets are left out when an end is unknown, and also when both ends equal the value,
    // where an interval would tell nothing.
    if (!std::isnan(v.low) && !std::isnan(v.high) && !(v.low == v.value && v.high == v.value))
        t += " (" + one(v.low) + " to " + one(v.high) + ")";
    return t;
}

// Horizontal bars with their intervals, one per weapon of `order` (indices
// into `values`), top to bottom; `zero_centred` draws from a middle line
// (the ratings), else from the left edge.
static std::string bar_chart(const std::string &id, const TournamentReport &r, const std::vector<Interval> &values,
                             const std::vector<int> &order, bool zero_centred)
{
    const double label = 70, width = 230, row = 26, top = 6, right = 170;
    // Becomes the largest finite size among the values and interval ends shown, so each finite bar
    // and interval fits. Infinite ends are left out, as they would squash the scale to nothing.
    double hi = 0;
    for (const int k : order) {
        const Interval &v = values[static_cast<size_t>(k)];
        for (double x : {v.value, v.low, v.high})
            if (!std::isnan(x) && !std::isinf(x)) hi = std::max(hi, std::fabs(x));
    }
    // With all figures zero or missing, the scale below would divide by zero.
    if (hi <= 0) hi = 1;
    const double h = top + row * static_cast<double>(order.size()) + 6;
    const double origin = zero_centred ? label + width / 2 : label;
    // Pixels per unit. A centred chart has half the width for each sign: with a largest size of
    // 200 it is 115 / 200 = 0.575, so a rating of -100 runs from 127.5 to the middle line at 185.
    const double scale = zero_centred ? width / 2 / hi : width / hi;
    std::string s = "<svg class=\"figure-bars\" id=\"" + id + "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    num(label + width + right) + "\" height=\"" + num(h) + "\">";
    s += "<line x1=\"" + num(origin) + "\" y1=\"" + num(top - 4) + "\" x2=\"" + num(origin) + "\" y2=\"" + num(h - 2) +
         "\" stroke=\"#888\"/>";
    for (size_t place = 0; place < order.size(); ++place) {
        const size_t k = static_cast<size_t>(order[place]);
        const Interval &v = values[k];
        const double y = top + row * static_cast<double>(place);
        s += text(label - 6, y + 17, r.weapons[k], "text-anchor=\"end\" font-size=\"13\"");
        // The weapon keeps its row and name, so a missing figure is seen as missing and not taken
        // for zero.
        if (std::isnan(v.value)) {
            s += text(origin + 6, y + 17, "no data", "font-size=\"12\" fill=\"#888\"");
            continue;
        }
        // Sorting the two ends lets a negative value reach left from the origin; an SVG rectangle
        // must not have a negative width.
        const double x0 = std::min(origin, origin + v.value * scale), x1 = std::max(origin, origin + v.value * scale);
        // At least one pixel wide, so a value of zero still leaves a visible bar.
        s += "<rect class=\"bar\" x=\"" + num(x0) + "\" y=\"" + num(y + 4) + "\" width=\"" +
             num(std::max(1.0, x1 - x0)) + "\" height=\"" + num(row - 8) + "\" fill=\"" + colour_of(k) + "\"/>";
        // Needs both ends. Held to -hi and hi, an infinite end becomes finite before it is scaled:
        // in a centred chart -hi lands on the left edge, in the other kind the line stops at the
        // origin.
        if (!std::isnan(v.low) && !std::isnan(v.high)) {
            // An unbounded end is drawn to the chart's edge.
            const double lx = std::max(origin - (zero_centred ? width / 2 : 0), origin + std::max(v.low, -hi) * scale);
            const double hx =
                std::min(origin + (zero_centred ? width / 2 : width), origin + std::min(v.high, hi) * scale);
            const double cy = y + row / 2;
            s += "<g class=\"interval\" stroke=\"#222\" stroke-width=\"1.5\"><line x1=\"" + num(lx) + "\" y1=\"" +
                 num(cy) + "\" x2=\"" + num(hx) + "\" y2=\"" + num(cy) + "\"/><line x1=\"" + num(lx) + "\" y1=\"" +
                 num(cy - 5) + "\" x2=\"" + num(lx) + "\" y2=\"" + num(cy + 5) + "\"/><line x1=\"" + num(hx) +
                 "\" y1=\"" + num(cy - 5) + "\" x2=\"" + num(hx) + "\" y2=\"" + num(cy + 5) + "\"/></g>";
        }
        // Labels stand in a column behind the plot, clear of bars and intervals; the 170 pixels of
        // `right` are kept for them. Centred charts show ratings, so the same flag picks whole
        // signed points.
        s += text(label + width + 8, y + 17, bar_label(v, zero_centred), "class=\"bar-label\" font-size=\"12\"");
    }
    return s + "</svg>";
}

//----------------------------------------------------------------------------
// The page
//----------------------------------------------------------------------------
static std::string ffa_section(const TournamentReport &r, const TournamentFigures &f)
{
    std::string s =
        "<h2>Free-for-all</h2><p>" + std::to_string(f.ffa_battles) + " battles of " +
        std::to_string(tournament_ffa_ships(r.setup)) + " ships, " + std::to_string(r.setup.frames) +
        " frames each; every weapon flies the same number of ships. Bars: the figure over all battles; "
        "lines: its 95 % interval (percentile bootstrap over battles; kills, deaths and suicides per ship-minute, "
        "counts: Garwood's exact Poisson interval, above 0 even for none).</p><div class=\"charts\">";
    const std::vector<int> all = every_weapon(f.weapons.size());
    std::vector<int> shots; // the weapons whose hits count shots: all but the burst
    for (const int w : all)
        if (w != SLOT_BURST) shots.push_back(w);
    for (int g = 0; g < FIG_COUNT; ++g) {
        // One value per weapon, in weapon order, because bar_chart uses the same index for the
        // value, the name and the colour. The ranking changes just the list of indices, not this
        // vector.
        std::vector<Interval> values;
        for (const WeaponFigures &w : f.weapons) values.push_back(w.figures[g]);
        const bool per_shot = g == FIG_HITS_PER_SHOT;
        // The key of the figure becomes part of the chart's id, which keeps the ids on the page
        // apart. In the hits-per-shot chart the burst weapon is left out of the ranking, and its
        // much different unit does not stretch the axis.
        s += std::string("<figure><figcaption>") + figure_info[g].label + (per_shot ? " (hits per shot)" : "") +
             "</figcaption>" +
             bar_chart(std::string("bars-") + figure_info[g].key, r, values, ranked(values, per_shot ? shots : all),
                       false);
        // The burst's hits count fragments: on an axis of their own.
        if (per_shot && f.weapons.size() > SLOT_BURST)
            s += "<figcaption>" + escape(r.weapons[SLOT_BURST]) + ": hits per fragment (bursts of 46)</figcaption>" +
                 bar_chart("bars-hits-per-fragment", r, values, {SLOT_BURST}, false);
        s += "</figure>";
    }
    // Without a weapon at the burst's place there is no name to read from r.weapons, so a fixed
    // one stands in.
    s += "</div><p>" + escape(f.weapons.size() > SLOT_BURST ? r.weapons[SLOT_BURST] : std::string("Quenral")) +
         "'s shots are bursts of 46 fragments: its hits count fragments, drawn apart from the others' hits per "
         "shot. Each chart is ranked by its own figure, highest first.</p>";
    s += "<table><tr><th>weapon</th><th>battles</th><th>ship-minutes</th><th>fired</th><th>hits</th><th>kills</th>"
         "<th>deaths</th><th>suicides</th><th>never fired</th></tr>";
    for (size_t k = 0; k < f.weapons.size(); ++k) {
        const WeaponFigures &w = f.weapons[k];
        // The raw totals behind the charts. The last cell turns red as soon as a weapon went
        // through one battle without firing, since such a battle drags its averages down.
        s += "<tr><td>" + escape(r.weapons[k]) + "</td><td>" + std::to_string(w.battles) + "</td><td>" +
             report_number(w.ship_minutes) + "</td><td>" + std::to_string(w.totals.fired) + "</td><td>" +
             std::to_string(w.totals.hits) + "</td><td>" + std::to_string(w.totals.kills) + "</td><td>" +
             std::to_string(w.totals.deaths) + "</td><td>" + std::to_string(w.totals.suicides) + "</td><td" +
             (w.never_fired ? " class=\"warn\"" : "") + ">" + std::to_string(w.never_fired) + " of " +
             std::to_string(w.battles) + "</td></tr>";
    }
    return s + "</table>";
}

static std::string interval_cell(const Interval &i)
{
    // Only the value decides on the dash; the ends are formatted as they come. It suits shares and
    // counts, while Elo figures go through elo_cell for their sign and infinities.
    if (std::isnan(i.value)) return "-";
    return report_number(i.value) + " (" + report_number(i.low) + " to " + report_number(i.high) + ")";
}

static std::string duel_section(const TournamentReport &r, const TournamentFigures &f)
{
    std::string s = "<h2>Duels</h2><p>" + std::to_string(f.duel_battles) + " duels of " +
                    std::to_string(tournament_duel_ships(r.setup)) + " ships, " + std::to_string(r.setup.duel_seeds) +
                    " seeds per pair, each seed flown from both spawn places: a seed pair, worth 0, 0.5, 1, 1.5 or "
                    "2 points. A duel is won by more kills in its " +
                    std::to_string(r.setup.frames) +
                    " frames; equal kills is a draw. Each cell: the share of points per game the row's weapon took "
                    "against the column's (a draw is half a point), its 95 % interval from the variance of the seed "
                    "pairs' points, and how many pairs were worth 0-0.5-1-1.5-2 to it.</p>";
    s += duel_matrix(r, f);
    s += "<h3>Every two weapons</h3><p>The Elo difference -400 log<sub>10</sub>(1/s &minus; 1) of the share s, its "
         "95 % interval (the share's interval mapped), and the likelihood of superiority: how sure the first is "
         "the stronger (normal approximation of the mean pair score above a half).</p>";
    s += "<table id=\"pair-table\"><tr><th>weapons</th><th>seed pairs 0-0.5-1-1.5-2</th><th>share</th>"
         "<th>Elo difference</th><th>LOS</th></tr>";
    for (const PairFigures &p : f.pairs) {
        // f.pairs lists a pair in both orders, as the matrix needs. The table keeps the one with
        // the lower index first, so each pair has one row and its Elo sign refers to the first
        // name.
        if (p.a > p.b) continue;
        char counts[48];
        std::snprintf(counts, sizeof counts, "%d-%d-%d-%d-%d", p.pairs.counts[0], p.pairs.counts[1], p.pairs.counts[2],
                      p.pairs.counts[3], p.pairs.counts[4]);
        // The names are escaped, but the Elo cells are not, as they may hold entities already.
        s += "<tr><td>" + escape(r.weapons[static_cast<size_t>(p.a)]) + " &ndash; " +
             escape(r.weapons[static_cast<size_t>(p.b)]) + "</td><td>" + counts + "</td><td>" + interval_cell(p.score) +
             "</td><td>" + elo_cell(p.elo.value) + " (" + elo_cell(p.elo.low) + " to " + elo_cell(p.elo.high) +
             ")</td><td>" + report_number(100 * p.los) + " %</td></tr>";
    }
    s += "</table>";
    // Escaped once here and then joined in several times below, so it must not be escaped again
    // there. f.anchor has to be a valid weapon index.
    const std::string anchor = escape(r.weapons[static_cast<size_t>(f.anchor)]);
    s += "<h3>Rating</h3><p>Elo ratings from " + anchor +
         " (0), a logistic fit of the seed pairs' points with nothing added: 100 points above another takes 64 % "
         "of the points against it. Measured from " +
         anchor +
         ", a weapon added to the tournament moves none of the others' scale. The 95 % intervals draw the seeds "
         "again (each with every pair of weapons flown on it).</p>";
    // Kept in weapon order like the other figures, so that the indices from verdict_ranking fit
    // both this vector and r.weapons.
    std::vector<Interval> ratings;
    for (const Rating &g : f.ratings) ratings.push_back(g.elo);
    // Ranked as the verdict ranks them; weapons that played no duel last.
    std::vector<int> order = verdict_ranking(f).order;
    // bar_chart draws just the indices it is given, so a weapon missing from the ranking would
    // vanish from the chart. Added at the end, it still gets its row.
    for (const int w : every_weapon(ratings.size()))
        if (std::find(order.begin(), order.end(), w) == order.end()) order.push_back(w);
    s += bar_chart("ratings", r, ratings, order, true);
    for (size_t w = 0; w < f.ratings.size(); ++w) {
        const Rating &g = f.ratings[w];
        // Ratings bounded on one side get a sentence in words, because the bar alone cannot show
        // that the fit has no finite answer for them.
        if (g.kind != RATING_AT_LEAST && g.kind != RATING_AT_MOST) continue;
        const bool above = g.kind == RATING_AT_LEAST;
        // With a bound the sentence gives it in points from the anchor. A NAN bound means there is
        // no number to give, so it says just above or below every rated weapon.
        s += "<p class=\"warn\">" + escape(r.weapons[w]) + " has no finite rating (it " + (above ? "won" : "lost") +
             " every seed pair against the weapons " + (above ? "below" : "above") + " it), only a bound: " +
             (std::isnan(g.bound)
                  ? std::string(above ? "above" : "below") + " every rated weapon"
                  : std::string(above ? "at least " : "at most ") + elo_cell(g.bound) + " from " + anchor) +
             ".</p>";
    }
    const Interval &b = f.spawn_side0;
    char t[200];
    // The figures are fractions and are printed as per cent. The sentence goes into the page
    // unescaped, which works because it is fixed text and numbers.
    std::snprintf(t, sizeof t, "Spawn place 1 took %.1f %% of the points (95 %%: %.1f-%.1f %%, over %d seed pairs). ",
                  100 * b.value, 100 * b.low, 100 * b.high, f.spawn_pairs.pairs());
    s += std::string("<p>") + t +
         "Every seed is flown from both places, so this bias cancels in the matrix and the ratings.</p>";
    return s;
}

// Two weapons' free-for-all figures compared in the same battles.
static std::string differences_table(const TournamentReport &r, const TournamentFigures &f)
{
    std::string s = "<h3>Differences</h3><p>The first weapon's figure less the second's, in the battles that carried "
                    "both, with the 95 % interval of the difference (the battles drawn again whole): an interval "
                    "that leaves out 0 tells the two apart.</p><table id=\"differences\"><tr><th>weapons</th>";
    // The headings follow figure_info and the cells below follow d.figures, so both must keep the
    // same order and number of figures or the columns would no longer match.
    for (const FigureInfo &g : figure_info) s += std::string("<th>") + g.label + "</th>";
    s += "</tr>";
    for (const FigureDifference &d : f.differences) {
        s += "<tr><td>" + escape(r.weapons[static_cast<size_t>(d.a)]) + " &minus; " +
             escape(r.weapons[static_cast<size_t>(d.b)]) + "</td>";
        // A figure that could not be compared shows as a dash and still fills its cell, so the
        // later ones stay under their headings.
        for (const Interval &i : d.figures) s += "<td>" + interval_cell(i) + "</td>";
        s += "</tr>";
    }
    return s + "</table>";
}

// The points NEW took in each pair its test counted, in their order (0 to
// 4 half points), from the run's rows as ab_walk counts them.
static std::vector<int> ab_half_points(const TournamentReport &r, const AbFigures &ab)
{
    // With the gauntlet a seed takes 18 battles, of which the first two are the pair wanted here;
    // the stride steps over the other 16.
    const size_t per_seed = static_cast<size_t>(ab_battles_per_seed(r.setup));
    std::vector<const BattleRow *> by_index;
    for (const BattleRow &row : r.rows) {
        // The rows are put in their places by plan index, since the pairs are found by position.
        // Gaps stay null.
        if (by_index.size() <= static_cast<size_t>(row.index)) by_index.resize(static_cast<size_t>(row.index) + 1);
        by_index[static_cast<size_t>(row.index)] = &row;
    }
    std::vector<int> out;
    // Goes no further than the pairs the test counted: battles that were played after the deciding
    // pair must not lengthen the path.
    for (size_t m = 0; m < static_cast<size_t>(ab.pairs); ++m) {
        const size_t first = m * per_seed;
        if (first + 1 >= by_index.size() || !by_index[first] || !by_index[first + 1]) break;
        const double points =
            ab_duel_points(*by_index[first], SLOT_EXTRA2) + ab_duel_points(*by_index[first + 1], SLOT_EXTRA2);
        // Half points keep the list in whole numbers: a win and a draw, 1.5 points, become 3.
        out.push_back(static_cast<int>(std::lround(points * 2)));
    }
    return out;
}

// The sequential test's log-likelihood ratio pair by pair, between its bounds.
static std::string sprt_chart(const TournamentReport &r, const AbFigures &ab)
{
    // The ratio is worked out afresh from the pairs, because AbFigures keeps just the last one and
    // not the way to it.
    const std::vector<double> path = verdict_llr_path(ab_half_points(r, ab), r.setup.bounds);
    const double left = 60, width = 560, top = 14, height = 220, w = left + width + 150, h = top + height + 40;
    // Starting from the two bounds keeps both lines in the picture even when the path stays far
    // from them. A path that jumps past a bound widens the range, and the 6 % added keeps it off
    // the frame.
    double lo = ab.lower, hi = ab.upper;
    for (const double v : path) lo = std::min(lo, v), hi = std::max(hi, v);
    const double pad = (hi - lo) * 0.06;
    lo -= pad, hi += pad;
    // With no pair counted, x would divide by zero.
    const double n = std::max<double>(1, static_cast<double>(path.size()));
    auto x = [&](double pair) { return left + width * pair / n; };
    // SVG counts y downwards, so the ratio is turned over: `hi` lands on the top edge and `lo` on
    // the bottom one.
    auto y = [&](double llr) { return top + height * (hi - llr) / (hi - lo); };
    std::string s = "<svg id=\"sprt-path\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(w) + "\" height=\"" +
                    num(h) + "\" role=\"img\" aria-label=\"the test's ratio pair by pair\">";
    s += "<rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"" + num(width) + "\" height=\"" + num(height) +
         "\" fill=\"#fff\" stroke=\"#bbb\"/>";
    // The middle entry is the zero line, where the test starts. Its empty name is what marks it
    // when the labels are made below.
    const struct {
        double at;
        const char *name, *colour;
    } lines[] = {{ab.upper, "H1", "#2c7fb8"}, {0, "", "#999"}, {ab.lower, "H0", "#d7301f"}};
    for (const auto &l : lines) {
        s += "<line class=\"sprt-bound\" x1=\"" + num(left) + "\" y1=\"" + num(y(l.at)) + "\" x2=\"" +
             num(left + width) + "\" y2=\"" + num(y(l.at)) + "\" stroke=\"" + l.colour +
             "\" stroke-dasharray=\"6 4\"/>";
        char t[48];
        // For the zero line the format is just "0", and printf ignores the two arguments left
        // over.
        std::snprintf(t, sizeof t, *l.name ? "%s accepted at %.3f" : "0", l.name, l.at);
        s += text(left + width + 6, y(l.at) + 4, t, "font-size=\"12\"");
    }
    // At most some 800 points: every k-th pair and the last, where it decided.
    const size_t step = std::max<size_t>(1, path.size() / 800);
    // The line starts at ratio 0 before the first pair, so the ratio after pair k + 1 is drawn at
    // x(k + 1), and the last pair ends on the right edge.
    std::string points = num(x(0)) + "," + num(y(0));
    for (size_t k = 0; k < path.size(); ++k)
        if ((k + 1) % step == 0 || k + 1 == path.size())
            points += " " + num(x(static_cast<double>(k + 1))) + "," + num(y(path[k]));
    s += "<polyline class=\"llr-path\" points=\"" + points + "\" fill=\"none\" stroke=\"#222\" stroke-width=\"1.8\"/>";
    s += text(left, top + height + 18, "0", "font-size=\"12\"");
    s += text(left + width, top + height + 18, verdict_count(static_cast<long long>(path.size())) + " pairs",
              "text-anchor=\"end\" font-size=\"12\"");
    s += text(left - 6, top + 12, "LLR", "text-anchor=\"end\" font-size=\"12\"");
    char last[64];
    // Puts the final ratio into the SVG as text with three decimals, the precision of the
    // terminal's LLR, so it can be read without measuring the line. An empty path gives 0.000.
    std::snprintf(last, sizeof last, "%.3f", path.empty() ? 0.0 : path.back());
    s += "<desc class=\"llr-last\">" + std::string(last) + "</desc>";
    return s + "</svg>";
}

// The answer: the sentences the terminal opens with and, for an A/B run
// with the test, its path.
static std::string verdict_section(const TournamentReport &r, const TournamentFigures &f)
{
    // Computed from the rows again, as TournamentFigures does not carry the A/B figures to this
    // page. Other runs hand verdict_report an empty set.
    const AbFigures ab = r.setup.ab ? ab_figures(r.setup, r.rows) : AbFigures{};
    const std::vector<std::string> lines = verdict_report(r.setup, r.weapons, f, ab);
    // Nothing to say means no section at all, so no bare heading is left on the page.
    if (lines.empty()) return "";
    std::string s = "<section id=\"verdict\"><h2>Verdict</h2>";
    // Just the first sentence of an A/B run gets the id, as an id may occur once in a page. The
    // sentences come as plain text and are escaped here.
    for (size_t k = 0; k < lines.size(); ++k)
        s += std::string("<p class=\"verdict\"") + (r.setup.ab && k == 0 ? " id=\"ab-verdict\"" : "") + ">" +
             escape(lines[k]) + "</p>";
    // Without the test there is no ratio to follow: ab_walk leaves it at 0 and the verdict
    // undecided, so the chart would mean nothing.
    if (r.setup.ab && r.setup.sprt) {
        char t[200];
        std::snprintf(t, sizeof t,
                      "The test (elo0=%g elo1=%g alpha=%g beta=%g) pair by pair: it stops where the "
                      "ratio first reaches a bound.",
                      r.setup.bounds.elo0, r.setup.bounds.elo1, r.setup.bounds.alpha, r.setup.bounds.beta);
        s += std::string("<figure><figcaption>") + t + "</figcaption>" + sprt_chart(r, ab) + "</figure>";
    }
    return s + "</section>\n";
}

std::string tournament_html(const TournamentReport &r, const TournamentFigures &f)
{
    // The page is built top to bottom in one string, the answer first, then the warnings and the
    // command, then the evidence. The charset has to be UTF-8, since weapon names are copied in
    // byte for byte.
    std::string s = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Tournament report</title>";
    s += std::string("<style>") + page_style + "</style></head><body>\n";
    s += "<h1>Tournament report</h1><p class=\"meta\">" + std::to_string(f.ffa_battles) + " free-for-all battles, " +
         std::to_string(f.duel_battles) + " duels; arena " + escape(r.version) + "; weapons";
    for (const std::string &w : r.weapons) s += " " + escape(w);
    s += "</p>" + verdict_section(r, f);
    if (!r.complete)
        s += "<p class=\"warn\">Incomplete: " + std::to_string(r.rows.size()) + " of " + std::to_string(r.planned) +
             " battles were played.</p>";
    // The notes are plain text, escaped here, and share the red of the incomplete warning above.
    for (const std::string &n : report_notes(r, f)) s += "<p class=\"warn\">" + escape(n) + "</p>";
    // The command is escaped for display alone; a browser shows and copies it in its original
    // form.
    s += "<p>The same battles again: <code>" + escape(tournament_command(r.setup)) + "</code></p>\n";
    // A section appears just when its kind of battle was played, so a run of duels alone shows no
    // empty free-for-all charts, and the other way round.
    if (f.duel_battles > 0) s += duel_section(r, f) + "\n";
    if (f.ffa_battles > 0) s += ffa_section(r, f) + differences_table(r, f) + "\n";
    const int m = intervals_shown(f);
    char many[320];
    // The text is ready HTML with a raised exponent and is joined in unescaped. By the formula it
    // prints, 20 intervals give 1 - 0.95^20, about 64 %.
    std::snprintf(many, sizeof many,
                  "This page shows %d intervals, each at 95 %%: the chance that at least one of them misses its "
                  "true value is up to %.0f %% (1 &minus; 0.95<sup>%d</sup>). ",
                  m, 100 * chance_any_misses(m), m);
    s += std::string("<h2>Reading the intervals</h2><p>") +
         "Whether one weapon beats another is read from their difference, not from two intervals side by side: "
         "the Elo difference of their duels and the differences of their free-for-all figures, each with its own "
         "interval. " +
         many +
         "report.json holds, for the duels, Bonferroni intervals that hold for all pairs of weapons at once and "
         "Holm's adjusted p-values. An interval narrows with the square root of the battles: four times the "
         "battles, half the width.</p>\n</body></html>\n";
    return s;
}
