// tournament_setup.cpp - the tournament's plan: which battles it plays, in
// which order, and the command that plays them again.
#include "tournament_setup.h"

#include "battle.h" // weapon_name: the four weapons' names

#include <cstdio>     // snprintf: the test's bounds in the command
#include <cstdlib>    // strtod
#include <filesystem> // a library's file name

namespace fs = std::filesystem;

//----------------------------------------------------------------------------
// The plan
//----------------------------------------------------------------------------
// The name a weapon library plays under: its file name up to the first dot.
static std::string library_name(const std::string &path)
{
    const std::string file = fs::path(path).filename().string();
    return file.substr(0, file.find('.'));
}

std::vector<std::string> tournament_weapons(const TournamentSetup &s)
{
    std::vector<std::string> names;
    names.reserve(SLOT_MAX);
    for (int w = 0; w < SLOT_COUNT; ++w) names.push_back(weapon_name(w));
    if (s.ab) {
        names.push_back(s.ab_old_name);
        names.push_back(s.ab_new_name);
    } else if (!s.extra_weapon.empty())
        names.push_back(library_name(s.extra_weapon));
    return names;
}

int tournament_ffa_ships(const TournamentSetup &s)
{
    return s.ships > 0 ? s.ships : 2 * static_cast<int>(tournament_weapons(s).size());
}

int tournament_duel_ships(const TournamentSetup &s) { return s.ships > 0 ? s.ships : 2; }

// `arg` as one word for a POSIX shell.
static std::string shell_word(const std::string &arg)
{
    if (!arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                              "_-+=/.,:@%") == std::string::npos)
        return arg;
    std::string q = "'";
    for (const char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// `v` as short as it reads back the same.
static std::string number_word(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    for (int digits = 1; digits <= 17; ++digits) {
        char shorter[32];
        std::snprintf(shorter, sizeof shorter, "%.*g", digits, v);
        if (std::strtod(shorter, nullptr) == v) return shorter;
    }
    return text;
}

std::string tournament_command(const TournamentSetup &s)
{
    std::string c = "arena";
    if (s.ab) {
        c += " --ab " + shell_word(s.ab_old) + " " + shell_word(s.ab_new);
        c += " --ab-names " + shell_word(s.ab_old_name + "," + s.ab_new_name);
        c += " --max-pairs " + std::to_string(s.duel_seeds);
        if (s.gauntlet) c += " --gauntlet";
        if (s.sprt)
            c += " --sprt elo0=" + number_word(s.bounds.elo0) + " elo1=" + number_word(s.bounds.elo1) +
                 " alpha=" + number_word(s.bounds.alpha) + " beta=" + number_word(s.bounds.beta);
    }
    if (s.ffa) c += " --tournament " + std::to_string(s.ffa);
    if (s.duel_seeds && !s.ab) c += " --duels " + std::to_string(s.duel_seeds);
    c += " --seed " + std::to_string(s.seed);
    if (s.ships) c += " --ships " + std::to_string(s.ships);
    c += " --frames " + std::to_string(s.frames) + " --frame-ms " + std::to_string(s.frame_ms);
    if (s.spawn_shield != 120) c += " --spawn-shield " + std::to_string(s.spawn_shield);
    if (s.layout == Layout::ring) c += " --layout ring";
    if (s.rating_anchor != TournamentSetup{}.rating_anchor) c += " --rating-anchor " + shell_word(s.rating_anchor);
    if (s.plugins_given) c += " --plugins " + shell_word(s.plugins);
    if (!s.extra_weapon.empty()) c += " --extra-weapon " + shell_word(s.extra_weapon);
    return c;
}

// A duel of the plan: weapon a at spawn place 0 or 1 against b.
static PlannedBattle duel(const TournamentSetup &s, std::vector<PlannedBattle> &plan, int m, int a, int b, int swap)
{
    PlannedBattle d;
    d.index = static_cast<int>(plan.size());
    d.duel = true;
    d.seed = s.seed + static_cast<uint64_t>(m);
    d.ships = tournament_duel_ships(s);
    d.side0 = swap ? b : a;
    d.side1 = swap ? a : b;
    return d;
}

// An A/B run's plan, seed by seed, so that a run stopped after a pair has
// played a whole prefix of it.
static std::vector<PlannedBattle> ab_plan(const TournamentSetup &s)
{
    const int old_w = SLOT_COUNT, new_w = SLOT_COUNT + 1;
    std::vector<PlannedBattle> plan;
    for (int m = 0; m < s.duel_seeds; ++m) {
        const size_t first = plan.size();
        for (int swap = 0; swap < 2; ++swap) plan.push_back(duel(s, plan, m, new_w, old_w, swap));
        if (s.gauntlet)
            for (int w = 0; w < SLOT_COUNT; ++w)
                for (const int side : {old_w, new_w})
                    for (int swap = 0; swap < 2; ++swap) plan.push_back(duel(s, plan, m, side, w, swap));
        for (size_t k = first; k < plan.size(); ++k) plan[k].places_swapped = m % 2 == 1;
    }
    return plan;
}

std::vector<PlannedBattle> tournament_plan(const TournamentSetup &s)
{
    if (s.ab) return ab_plan(s);
    std::vector<PlannedBattle> plan;
    for (int i = 0; i < s.ffa; ++i) {
        PlannedBattle b;
        b.index = i;
        b.seed = s.seed + static_cast<uint64_t>(i);
        b.ships = tournament_ffa_ships(s);
        plan.push_back(b);
    }
    // Every pair meets on the same seeds, from both spawn places: the
    // pairs differ by their weapons alone.
    const int weapons = static_cast<int>(tournament_weapons(s).size());
    for (int a = 0; a < weapons; ++a) {
        for (int b = a + 1; b < weapons; ++b) {
            for (int m = 0; m < s.duel_seeds; ++m)
                for (int swap = 0; swap < 2; ++swap) plan.push_back(duel(s, plan, m, a, b, swap));
        }
    }
    return plan;
}
