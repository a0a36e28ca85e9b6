// tournament_html.cpp - the tournament's page. Plain strings of HTML and
// SVG, every number through the same formatting as the terminal tables;
// the charts carry ids and classes (duel-matrix, cell, figure-bars, bar,
// interval) that the page's test looks for.
#include "tournament_html.h"

#include <algorithm> // max, min
#include <cmath>     // isnan
#include <cstdio>    // snprintf

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
// The weapons' colours, the HUD's hues darkened to read on white.
static const char *const weapon_colours[] = {"#e07b00", "#b59a00", "#2e9e3e", "#d6409f", "#1f9ed1"};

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
    char t[32];
    std::snprintf(t, sizeof t, "%.1f", v);
    return t;
}

static const char *colour_of(size_t weapon) { return weapon_colours[std::min<size_t>(weapon, 4)]; }

// A share of points as a colour: red below a half, grey at a half, blue above.
static std::string score_colour(double s)
{
    if (std::isnan(s)) return "#dddddd";
    const double t = std::clamp(std::fabs(s - 0.5) * 2, 0.0, 1.0);
    const int from[3] = {0xf2, 0xf2, 0xf2};
    const int to[3] = {s < 0.5 ? 0xd7 : 0x2c, s < 0.5 ? 0x30 : 0x7f, s < 0.5 ? 0x1f : 0xb8};
    char c[8];
    std::snprintf(c, sizeof c, "#%02x%02x%02x", static_cast<int>(from[0] + (to[0] - from[0]) * t),
                  static_cast<int>(from[1] + (to[1] - from[1]) * t), static_cast<int>(from[2] + (to[2] - from[2]) * t));
    return c;
}

static std::string text(double x, double y, const std::string &t, const char *extra = "")
{
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" " + extra + ">" + escape(t) + "</text>";
}

//----------------------------------------------------------------------------
// Charts
//----------------------------------------------------------------------------
static std::string duel_matrix(const TournamentReport &r, const TournamentFigures &f)
{
    const size_t n = r.weapons.size();
    const double label = 90, cw = 112, ch = 58, top = 30;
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
            const PairFigures *p = nullptr;
            for (const PairFigures &q : f.pairs)
                if (q.a == static_cast<int>(a) && q.b == static_cast<int>(b)) p = &q;
            if (!p) {
                s += "<rect x=\"" + num(x + 1) + "\" y=\"" + num(y + 1) + "\" width=\"" + num(cw - 2) + "\" height=\"" +
                     num(ch - 2) + "\" fill=\"#e4e4e4\"/>";
                continue;
            }
            const double v = p->score.value;
            const bool dark = std::fabs(v - 0.5) > 0.3;
            const char *ink = dark ? "fill=\"#fff\"" : "fill=\"#222\"";
            s += "<rect class=\"cell\" x=\"" + num(x + 1) + "\" y=\"" + num(y + 1) + "\" width=\"" + num(cw - 2) +
                 "\" height=\"" + num(ch - 2) + "\" fill=\"" + score_colour(v) + "\"><title>" + escape(r.weapons[a]) +
                 " against " + escape(r.weapons[b]) + "</title></rect>";
            char big[24], small[64];
            std::snprintf(big, sizeof big, "%.0f %%", 100 * v);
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

// Horizontal bars with their intervals, one per weapon; `zero_centred`
// draws from a middle line (the ratings), else from the left edge.
static std::string bar_chart(const std::string &id, const TournamentReport &r, const std::vector<Interval> &values,
                             bool zero_centred)
{
    const double label = 70, width = 250, row = 26, top = 6, right = 60;
    double hi = 0;
    for (const Interval &v : values)
        for (double x : {v.value, v.low, v.high})
            if (!std::isnan(x)) hi = std::max(hi, std::fabs(x));
    if (hi <= 0) hi = 1;
    const double h = top + row * static_cast<double>(values.size()) + 6;
    const double origin = zero_centred ? label + width / 2 : label;
    const double scale = zero_centred ? width / 2 / hi : width / hi;
    std::string s = "<svg class=\"figure-bars\" id=\"" + id + "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    num(label + width + right) + "\" height=\"" + num(h) + "\">";
    s += "<line x1=\"" + num(origin) + "\" y1=\"" + num(top - 4) + "\" x2=\"" + num(origin) + "\" y2=\"" + num(h - 2) +
         "\" stroke=\"#888\"/>";
    for (size_t k = 0; k < values.size(); ++k) {
        const Interval &v = values[k];
        const double y = top + row * static_cast<double>(k);
        s += text(label - 6, y + 17, r.weapons[k], "text-anchor=\"end\" font-size=\"13\"");
        if (std::isnan(v.value)) {
            s += text(origin + 6, y + 17, "no data", "font-size=\"12\" fill=\"#888\"");
            continue;
        }
        const double x0 = std::min(origin, origin + v.value * scale), x1 = std::max(origin, origin + v.value * scale);
        s += "<rect class=\"bar\" x=\"" + num(x0) + "\" y=\"" + num(y + 4) + "\" width=\"" +
             num(std::max(1.0, x1 - x0)) + "\" height=\"" + num(row - 8) + "\" fill=\"" + colour_of(k) + "\"/>";
        if (!std::isnan(v.low) && !std::isnan(v.high)) {
            const double lx = origin + v.low * scale, hx = origin + v.high * scale, cy = y + row / 2;
            s += "<g class=\"interval\" stroke=\"#222\" stroke-width=\"1.5\"><line x1=\"" + num(lx) + "\" y1=\"" +
                 num(cy) + "\" x2=\"" + num(hx) + "\" y2=\"" + num(cy) + "\"/><line x1=\"" + num(lx) + "\" y1=\"" +
                 num(cy - 5) + "\" x2=\"" + num(lx) + "\" y2=\"" + num(cy + 5) + "\"/><line x1=\"" + num(hx) +
                 "\" y1=\"" + num(cy - 5) + "\" x2=\"" + num(hx) + "\" y2=\"" + num(cy + 5) + "\"/></g>";
        }
        const double tx = std::max({x1, std::isnan(v.high) ? x1 : origin + v.high * scale}) + 5;
        s +=
            text(tx, y + 17, zero_centred ? (v.value >= 0 ? "+" : "") + report_number(v.value) : report_number(v.value),
                 "font-size=\"12\"");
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
    for (int g = 0; g < FIG_COUNT; ++g) {
        std::vector<Interval> values;
        for (const WeaponFigures &w : f.weapons) values.push_back(w.figures[g]);
        s += std::string("<figure><figcaption>") + figure_info[g].label + "</figcaption>" +
             bar_chart(std::string("bars-") + figure_info[g].key, r, values, false) + "</figure>";
    }
    s += "</div><p>Quenral's shots are bursts of 46 fragments: its hits per shot count fragments.</p>";
    s += "<table><tr><th>weapon</th><th>battles</th><th>ship-minutes</th><th>fired</th><th>hits</th><th>kills</th>"
         "<th>deaths</th><th>suicides</th><th>never fired</th></tr>";
    for (size_t k = 0; k < f.weapons.size(); ++k) {
        const WeaponFigures &w = f.weapons[k];
        s += "<tr><td>" + escape(r.weapons[k]) + "</td><td>" + std::to_string(w.battles) + "</td><td>" +
             report_number(w.ship_minutes) + "</td><td>" + std::to_string(w.totals.fired) + "</td><td>" +
             std::to_string(w.totals.hits) + "</td><td>" + std::to_string(w.totals.kills) + "</td><td>" +
             std::to_string(w.totals.deaths) + "</td><td>" + std::to_string(w.totals.suicides) + "</td><td" +
             (w.never_fired ? " class=\"warn\"" : "") + ">" + std::to_string(w.never_fired) + " of " +
             std::to_string(w.battles) + "</td></tr>";
    }
    return s + "</table>";
}

static std::string elo_cell(double v)
{
    if (std::isnan(v)) return "-";
    if (std::isinf(v)) return v > 0 ? "+&infin;" : "&minus;&infin;";
    char t[32];
    std::snprintf(t, sizeof t, "%+.0f", v);
    return t;
}

static std::string interval_cell(const Interval &i)
{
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
        if (p.a > p.b) continue;
        char counts[48];
        std::snprintf(counts, sizeof counts, "%d-%d-%d-%d-%d", p.pairs.counts[0], p.pairs.counts[1], p.pairs.counts[2],
                      p.pairs.counts[3], p.pairs.counts[4]);
        s += "<tr><td>" + escape(r.weapons[static_cast<size_t>(p.a)]) + " &ndash; " +
             escape(r.weapons[static_cast<size_t>(p.b)]) + "</td><td>" + counts + "</td><td>" + interval_cell(p.score) +
             "</td><td>" + elo_cell(p.elo.value) + " (" + elo_cell(p.elo.low) + " to " + elo_cell(p.elo.high) +
             ")</td><td>" + report_number(100 * p.los) + " %</td></tr>";
    }
    s += "</table>";
    const std::string anchor = escape(r.weapons[static_cast<size_t>(f.anchor)]);
    s += "<h3>Rating</h3><p>Elo ratings from " + anchor +
         " (0), a logistic fit of the seed pairs' points with nothing added: 100 points above another takes 64 % "
         "of the points against it. Measured from " +
         anchor +
         ", a weapon added to the tournament moves none of the others' scale. The 95 % intervals draw the seeds "
         "again (each with every pair of weapons flown on it).</p>";
    std::vector<Interval> ratings;
    for (const Rating &g : f.ratings) ratings.push_back(g.elo);
    s += bar_chart("ratings", r, ratings, true);
    for (size_t w = 0; w < f.ratings.size(); ++w) {
        const Rating &g = f.ratings[w];
        if (g.kind != RATING_AT_LEAST && g.kind != RATING_AT_MOST) continue;
        const bool above = g.kind == RATING_AT_LEAST;
        s += "<p class=\"warn\">" + escape(r.weapons[w]) + " has no finite rating (it " + (above ? "won" : "lost") +
             " every seed pair against the weapons " + (above ? "below" : "above") + " it), only a bound: " +
             (std::isnan(g.bound)
                  ? std::string(above ? "above" : "below") + " every rated weapon"
                  : std::string(above ? "at least " : "at most ") + elo_cell(g.bound) + " from " + anchor) +
             ".</p>";
    }
    const Interval &b = f.spawn_side0;
    char t[200];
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
    for (const FigureInfo &g : figure_info) s += std::string("<th>") + g.label + "</th>";
    s += "</tr>";
    for (const FigureDifference &d : f.differences) {
        s += "<tr><td>" + escape(r.weapons[static_cast<size_t>(d.a)]) + " &minus; " +
             escape(r.weapons[static_cast<size_t>(d.b)]) + "</td>";
        for (const Interval &i : d.figures) s += "<td>" + interval_cell(i) + "</td>";
        s += "</tr>";
    }
    return s + "</table>";
}

std::string tournament_html(const TournamentReport &r, const TournamentFigures &f)
{
    std::string s = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Tournament report</title>";
    s += std::string("<style>") + page_style + "</style></head><body>\n";
    s += "<h1>Tournament report</h1><p class=\"meta\">" + std::to_string(f.ffa_battles) + " free-for-all battles, " +
         std::to_string(f.duel_battles) + " duels; arena " + escape(r.version) + "; weapons";
    for (const std::string &w : r.weapons) s += " " + escape(w);
    s += "</p>";
    if (!r.complete)
        s += "<p class=\"warn\">Incomplete: " + std::to_string(r.rows.size()) + " of " + std::to_string(r.planned) +
             " battles were played.</p>";
    for (const std::string &n : report_notes(r, f)) s += "<p class=\"warn\">" + escape(n) + "</p>";
    s += "<p>The same battles again: <code>" + escape(tournament_command(r.setup)) + "</code></p>\n";
    if (f.duel_battles > 0) s += duel_section(r, f) + "\n";
    if (f.ffa_battles > 0) s += ffa_section(r, f) + differences_table(r, f) + "\n";
    const int m = intervals_shown(f);
    char many[320];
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
