// check_stats.cpp - the tournament's statistics on small tables whose
// answers are known: Wilson's interval against its textbook values,
// Bradley-Terry recovering the strengths that made a table, the
// free-for-all ratios of sums, the percentile bootstrap repeating itself
// from the same rows, and a duel table's wins, draws and spawn side.
//
// usage: arena_check_stats
#include "check_run.h"        // check
#include "tournament_stats.h" // the functions under test

#include <cmath>  // fabs, log
#include <cstdio> // the verdict
#include <string> // messages

static bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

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

// A duel of weapons 0 and 1, weapon 0 at spawn place `side0`, with its kills.
static BattleRow duel_row(int index, int side0, int kills0, int kills1)
{
    BattleRow r;
    r.index = index;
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

int main()
{
    // Wilson's interval at 95 %: the values of the usual tables.
    struct WilsonCase {
        double k, n, low, high;
    };
    const WilsonCase wilson_cases[] = {
        {5, 10, 0.2366, 0.7634}, {8, 10, 0.4902, 0.9433},   {0, 10, 0.0, 0.2775},
        {10, 10, 0.7225, 1.0},   {50, 100, 0.4038, 0.5962},
    };
    for (const WilsonCase &c : wilson_cases) {
        const Interval i = wilson_interval(c.k, c.n);
        check(near(i.value, c.k / c.n, 1e-12) && near(i.low, c.low, 5e-5) && near(i.high, c.high, 5e-5),
              "Wilson " + std::to_string(int(c.k)) + "/" + std::to_string(int(c.n)) + ": " + std::to_string(i.low) +
                  " to " + std::to_string(i.high));
    }
    check(std::isnan(wilson_interval(0, 0).value), "Wilson of no games is no figure");

    // Bradley-Terry: a table made exactly from strengths 4 : 2 : 1 gives
    // them back (log strengths ln 2, 0, -ln 2 with mean 0).
    const std::vector<std::vector<double>> points = {{0, 40, 48}, {20, 0, 40}, {12, 20, 0}};
    const std::vector<std::vector<double>> games = {{0, 60, 60}, {60, 0, 60}, {60, 60, 0}};
    const std::vector<double> s = bradley_terry(points, games, 0.0);
    check(s.size() == 3 && near(s[0], std::log(2.0), 1e-9) && near(s[1], 0.0, 1e-9) && near(s[2], -std::log(2.0), 1e-9),
          "Bradley-Terry recovers strengths 4 : 2 : 1");
    // A weapon that won everything stays finite with the drawn games added.
    const std::vector<double> lop = bradley_terry({{0, 10}, {0, 0}}, {{0, 10}, {10, 0}}, 1.0);
    check(std::isfinite(lop[0]) && lop[0] > 0 && near(lop[0], -lop[1], 1e-12) &&
              near(lop[0] - lop[1], std::log(21.0), 1e-9),
          "one drawn game per pair keeps an unbeaten weapon finite (10.5 : 0.5)");

    // Free-for-all: ratios of sums; the same rows twice give the same
    // intervals to the last bit.
    std::vector<BattleRow> rows;
    for (int i = 0; i < 40; ++i) {
        WeaponTally a{2, 100 + i, 30 + i % 7, 4 + i % 3, 3, i % 5 == 0 ? 1 : 0, 450.0 + i, 1000.0};
        WeaponTally b{2, 10, 5, 1 + i % 2, 5, 0, 75.0, 0.0};
        rows.push_back(ffa_row(i, a, b));
    }
    const TournamentFigures f = tournament_figures(rows, 2, 16);
    double fired = 0, hits = 0, kills = 0, deaths = 0;
    for (const BattleRow &r : rows)
        fired += r.weapons[0].fired, hits += r.weapons[0].hits, kills += r.weapons[0].kills,
            deaths += r.weapons[0].deaths;
    const WeaponFigures &w0 = f.weapons[0];
    check(f.ffa_battles == 40 && w0.battles == 40 && near(w0.ship_minutes, 80.0, 1e-9),
          "80 ship-minutes in 40 battles");
    check(near(w0.figures[FIG_FIRED_PER_MIN].value, fired / 80.0, 1e-12) &&
              near(w0.figures[FIG_HITS_PER_SHOT].value, hits / fired, 1e-12) &&
              near(w0.figures[FIG_KILLS_PER_DEATH].value, kills / deaths, 1e-12),
          "figures are ratios of the sums");
    bool inside = true;
    for (int g = 0; g < FIG_COUNT; ++g) {
        const Interval &i = w0.figures[g];
        inside = inside && i.low <= i.value && i.value <= i.high;
    }
    check(inside, "every interval holds its figure");
    check(std::isnan(f.weapons[1].figures[FIG_DAMAGE_PER_ENERGY].value), "no energy spent: no damage per energy");
    const TournamentFigures again = tournament_figures(rows, 2, 16);
    check(again.weapons[0].figures[FIG_KILLS_PER_MIN].low == w0.figures[FIG_KILLS_PER_MIN].low &&
              again.weapons[0].figures[FIG_KILLS_PER_MIN].high == w0.figures[FIG_KILLS_PER_MIN].high,
          "the bootstrap repeats from the same rows");
    // Constant battles: the resamples cannot move the figure.
    std::vector<BattleRow> flat;
    for (int i = 0; i < 10; ++i)
        flat.push_back(ffa_row(i, {2, 50, 10, 2, 2, 0, 100, 200}, {2, 50, 10, 2, 2, 0, 100, 200}));
    const Interval k = tournament_figures(flat, 2, 16).weapons[0].figures[FIG_KILLS_PER_DEATH];
    check(k.value == 1.0 && k.low == 1.0 && k.high == 1.0, "identical battles give an interval of width 0");

    // Duels: weapon 0 wins every duel from spawn place 1 and draws from
    // place 2: 75 % of the points, and spawn place 1 takes 75 % too.
    std::vector<BattleRow> duels;
    for (int i = 0; i < 10; ++i) {
        duels.push_back(duel_row(2 * i, 0, 2, 1));
        duels.push_back(duel_row(2 * i + 1, 1, 1, 1));
    }
    const TournamentFigures d = tournament_figures(duels, 2, 16);
    const PairFigures &p = d.pairs.front();
    check(d.duel_battles == 20 && d.pairs.size() == 2 && p.a == 0 && p.wins == 10 && p.draws == 10 && p.losses == 0,
          "duels: 10 wins, 10 draws, no loss");
    check(near(p.score.value, 0.75, 1e-12) && near(d.pairs[1].score.value, 0.25, 1e-12), "a draw is half a point");
    check(near(d.spawn_side0.value, 0.75, 1e-12), "the spawn side's share of the points");
    check(d.ratings.size() == 2 && d.ratings[0].value > 0 && near(d.ratings[0].value, -d.ratings[1].value, 1e-9),
          "the better weapon rates above 0, the other as far below");

    std::printf("tournament statistics: %s\n", check_failures() ? "FAILED" : "passed");
    return check_failures() ? 1 : 0;
}
