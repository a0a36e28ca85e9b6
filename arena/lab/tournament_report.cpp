// tournament_report.cpp - battles.csv, report.json and the terminal tables
// of a tournament, and the reading back of a shard's report.
//
// Both files are functions of the settings and the rows alone (no times, no
// job count, no shard), so one tournament gives the same bytes however it
// was run. The rows go through their text before any figure is taken from
// them, so a merge, which reads the text, computes from the same numbers.
#include "tournament_report.h"

#include "json_read.h"       // json_parse, json_quote

#include <cerrno>     // the reason a file cannot be written
#include <cmath>      // isnan
#include <cstdio>     // the files, the tables
#include <cstdlib>    // strtoull, strtod
#include <cstring>    // strerror
#include <filesystem> // the report folder
#include <fstream>    // reading a shard back
#include <sstream>    // a file's whole text

namespace fs = std::filesystem;

//----------------------------------------------------------------------------
// Numbers
//----------------------------------------------------------------------------
std::string report_number(double v)
{
    if (std::isnan(v)) return "-";
    char text[32];
    const double a = std::fabs(v);
    std::snprintf(text, sizeof text, a >= 100 ? "%.0f" : a >= 10 ? "%.1f" : a >= 1 ? "%.2f" : "%.3f", v);
    return text;
}

// A number in JSON: NaN has no JSON form and is null.
static std::string json_number(double v)
{
    if (std::isnan(v) || std::isinf(v)) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

static std::string json_interval(const Interval &i)
{
    return "{\"value\": " + json_number(i.value) + ", \"low\": " + json_number(i.low) +
           ", \"high\": " + json_number(i.high) + "}";
}

//----------------------------------------------------------------------------
// battles.csv
//----------------------------------------------------------------------------
static const char *const tally_columns[] = {"ships",  "fired",    "hits",   "kills",
                                            "deaths", "suicides", "damage", "energy"};

static std::string csv_header(const std::vector<std::string> &weapons)
{
    std::string h = "index,mode,seed,ships,frames,side0,side1";
    for (const std::string &w : weapons)
        for (const char *c : tally_columns) h += "," + w + "_" + c;
    return h;
}

std::string report_row_text(const BattleRow &row)
{
    char head[160];
    std::snprintf(head, sizeof head, "%d,%s,%llu,%d,%d,%d,%d", row.index, row.duel ? "duel" : "ffa",
                  static_cast<unsigned long long>(row.seed), row.ships, row.frames, row.side0, row.side1);
    std::string text = head;
    for (const WeaponTally &t : row.weapons) {
        // Damage and energy to a thousandth: what the row says is what every
        // figure is taken from.
        char cells[200];
        std::snprintf(cells, sizeof cells, ",%d,%d,%d,%d,%d,%d,%.3f,%.3f", t.ships, t.fired, t.hits, t.kills, t.deaths,
                      t.suicides, t.damage, t.energy);
        text += cells;
    }
    return text;
}

bool report_row_parse(const std::string &line, size_t weapons, BattleRow &row)
{
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ',')) cells.push_back(cell);
    if (cells.size() != 7 + 8 * weapons) return false;
    auto integer = [](const std::string &c, long long lo, long long hi, long long &out) {
        char *end = nullptr;
        out = std::strtoll(c.c_str(), &end, 10);
        return !c.empty() && *end == 0 && out >= lo && out <= hi;
    };
    long long v[6];
    if (!integer(cells[0], 0, 1LL << 31, v[0]) || (cells[1] != "ffa" && cells[1] != "duel")) return false;
    char *end = nullptr;
    errno = 0;
    row.seed = std::strtoull(cells[2].c_str(), &end, 10);
    if (cells[2].empty() || *end || errno == ERANGE) return false;
    for (int k = 3; k < 7; ++k)
        if (!integer(cells[static_cast<size_t>(k)], -1, 100000000, v[k - 2])) return false;
    row.index = static_cast<int>(v[0]);
    row.duel = cells[1] == "duel";
    row.ships = static_cast<int>(v[1]);
    row.frames = static_cast<int>(v[2]);
    row.side0 = static_cast<int>(v[3]);
    row.side1 = static_cast<int>(v[4]);
    if (row.duel && (row.side0 < 0 || row.side1 < 0 || row.side0 >= static_cast<int>(weapons) ||
                     row.side1 >= static_cast<int>(weapons) || row.side0 == row.side1))
        return false;
    row.weapons.assign(weapons, WeaponTally{});
    for (size_t w = 0; w < weapons; ++w) {
        const size_t base = 7 + 8 * w;
        long long n[6];
        for (size_t k = 0; k < 6; ++k)
            if (!integer(cells[base + k], 0, 1LL << 31, n[k])) return false;
        WeaponTally &t = row.weapons[w];
        t.ships = static_cast<int>(n[0]), t.fired = static_cast<int>(n[1]), t.hits = static_cast<int>(n[2]);
        t.kills = static_cast<int>(n[3]), t.deaths = static_cast<int>(n[4]), t.suicides = static_cast<int>(n[5]);
        t.damage = std::strtod(cells[base + 6].c_str(), &end);
        if (*end) return false;
        t.energy = std::strtod(cells[base + 7].c_str(), &end);
        if (*end) return false;
    }
    return true;
}

//----------------------------------------------------------------------------
// report.json
//----------------------------------------------------------------------------
static std::string settings_json(const TournamentReport &r)
{
    const TournamentSetup &s = r.setup;
    std::string j = "  \"settings\": {\n";
    j += "    \"tournament\": " + std::to_string(s.ffa) + ",\n";
    j += "    \"duels\": " + std::to_string(s.duel_seeds) + ",\n";
    j += "    \"seed\": " + std::to_string(s.seed) + ",\n";
    j += "    \"ships\": " + std::to_string(s.ships) + ",\n";
    j += "    \"free_for_all_ships\": " + std::to_string(tournament_ffa_ships(s)) + ",\n";
    j += "    \"duel_ships\": " + std::to_string(tournament_duel_ships(s)) + ",\n";
    j += "    \"frames\": " + std::to_string(s.frames) + ",\n";
    j += "    \"frame_ms\": " + std::to_string(s.frame_ms) + ",\n";
    j += "    \"spawn_shield\": " + std::to_string(s.spawn_shield) + ",\n";
    j += std::string("    \"layout\": \"") + (s.layout == Layout::ring ? "ring" : "spread") + "\",\n";
    j += "    \"plugins\": " + json_quote(s.plugins) + ",\n";
    j += "    \"plugins_given\": " + std::string(s.plugins_given ? "true" : "false") + ",\n";
    j += "    \"extra_weapon\": " + json_quote(s.extra_weapon) + "\n";
    return j + "  },\n";
}

static std::string ffa_json(const TournamentReport &r, const TournamentFigures &f)
{
    std::string j = "  \"free_for_all\": {\n    \"battles\": " + std::to_string(f.ffa_battles) + ",\n";
    j += "    \"weapons\": [";
    for (size_t w = 0; w < f.weapons.size(); ++w) {
        const WeaponFigures &x = f.weapons[w];
        const WeaponTally &t = x.totals;
        j += w ? ",\n      {" : "\n      {";
        j += "\"weapon\": " + json_quote(r.weapons[w]) + ", \"battles\": " + std::to_string(x.battles);
        j += ", \"ship_minutes\": " + json_number(x.ship_minutes) + ", \"ships\": " + std::to_string(t.ships);
        j += ", \"fired\": " + std::to_string(t.fired) + ", \"hits\": " + std::to_string(t.hits);
        j += ", \"kills\": " + std::to_string(t.kills) + ", \"deaths\": " + std::to_string(t.deaths);
        j += ", \"suicides\": " + std::to_string(t.suicides) + ", \"damage\": " + json_number(t.damage);
        j += ", \"energy\": " + json_number(t.energy) + ", \"never_fired_battles\": " + std::to_string(x.never_fired);
        for (int g = 0; g < FIG_COUNT; ++g)
            j += ",\n       " + json_quote(figure_info[g].key) + ": " + json_interval(x.figures[g]);
        j += "}";
    }
    return j + "\n    ]\n  },\n";
}

static std::string duels_json(const TournamentReport &r, const TournamentFigures &f)
{
    std::string j = "  \"duels\": {\n    \"seeds\": " + std::to_string(r.setup.duel_seeds) + ",\n";
    j += "    \"battles\": " + std::to_string(f.duel_battles) + ",\n    \"pairs\": [";
    for (size_t k = 0; k < f.pairs.size(); ++k) {
        const PairFigures &p = f.pairs[k];
        j += k ? ",\n      {" : "\n      {";
        j += "\"weapon\": " + json_quote(r.weapons[static_cast<size_t>(p.a)]) +
             ", \"against\": " + json_quote(r.weapons[static_cast<size_t>(p.b)]);
        j += ", \"wins\": " + std::to_string(p.wins) + ", \"draws\": " + std::to_string(p.draws) +
             ", \"losses\": " + std::to_string(p.losses) + ", \"score\": " + json_interval(p.score) + "}";
    }
    j += f.pairs.empty() ? "],\n" : "\n    ],\n";
    const Interval &s0 = f.spawn_side0;
    j += "    \"spawn_side\": {\"side0_score\": " + json_interval(s0) +
         ", \"bias\": " + json_interval({s0.value - 0.5, s0.low - 0.5, s0.high - 0.5}) + "},\n";
    j += "    \"ratings\": [";
    for (size_t w = 0; w < f.ratings.size(); ++w)
        j += std::string(w ? ",\n      {" : "\n      {") + "\"weapon\": " + json_quote(r.weapons[w]) +
             ", \"rating\": " + json_interval(f.ratings[w]) + "}";
    return j + (f.ratings.empty() ? "]\n  }\n" : "\n    ]\n  }\n");
}

static std::string report_json(const TournamentReport &r, const TournamentFigures &f)
{
    std::string j = "{\n  \"report\": \"arena tournament\",\n";
    j += "  \"version\": " + json_quote(r.version) + ",\n";
    j += "  \"command\": " + json_quote(tournament_command(r.setup)) + ",\n";
    if (r.is_shard)
        j += "  \"shard\": \"" + std::to_string(r.setup.shard) + "/" + std::to_string(r.setup.shards) + "\",\n";
    j += std::string("  \"complete\": ") + (r.complete ? "true" : "false") + ",\n";
    j += "  \"battles_planned\": " + std::to_string(r.planned) + ",\n";
    j += "  \"battles_done\": " + std::to_string(r.rows.size()) + ",\n";
    j += settings_json(r);
    j += "  \"weapons\": [";
    for (size_t w = 0; w < r.weapons.size(); ++w) j += (w ? ", " : "") + json_quote(r.weapons[w]);
    j += "],\n  \"plugins\": [";
    for (size_t k = 0; k < r.plugins.size(); ++k)
        j += std::string(k ? ",\n" : "\n") + "    {\"file\": " + json_quote(r.plugins[k].first) +
             ", \"sha256\": " + json_quote(r.plugins[k].second) + "}";
    j += "\n  ],\n";
    j += "  \"intervals\": \"95 %: free-for-all figures by the percentile bootstrap over battles (" +
         std::to_string(bootstrap_resamples) +
         " resamples); a duel score by Wilson's interval; ratings by the "
         "percentile bootstrap over each pair's duels (" +
         std::to_string(rating_resamples) + " resamples)\",\n";
    j += ffa_json(r, f);
    j += duels_json(r, f);
    return j + "}\n";
}

//----------------------------------------------------------------------------
// Writing
//----------------------------------------------------------------------------
static bool write_text(const fs::path &path, const std::string &text, std::string &error)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (f && std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fclose(f) == 0) return true;
    error = "cannot write " + path.string() + ": " + std::strerror(errno);
    if (f) std::fclose(f);
    return false;
}

bool report_write_tournament(const TournamentReport &report, const TournamentFigures &figures,
                             const std::string &page, std::string &error)
{
    const fs::path dir = report.setup.report_dir;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return error = "cannot create " + dir.string() + ": " + ec.message(), false;
    std::string csv = csv_header(report.weapons) + "\n";
    for (const BattleRow &row : report.rows) csv += report_row_text(row) + "\n";
    return write_text(dir / "battles.csv", csv, error) &&
           write_text(dir / "report.json", report_json(report, figures), error) &&
           write_text(dir / "report.html", page, error);
}

//----------------------------------------------------------------------------
// Printed
//----------------------------------------------------------------------------
static std::string cell(const Interval &i)
{
    if (std::isnan(i.value)) return "-"; // nothing to divide by (Quenral's energy)
    if (std::isnan(i.low)) return report_number(i.value);
    return report_number(i.value) + " (" + report_number(i.low) + "-" + report_number(i.high) + ")";
}

static void print_ffa(const TournamentReport &r, const TournamentFigures &f)
{
    std::printf(
        "\nfree-for-all: %d battles of %d ships, %d frames of %d ms; 95 %% intervals (bootstrap over battles)\n",
        f.ffa_battles, tournament_ffa_ships(r.setup), r.setup.frames, r.setup.frame_ms);
    const int groups[2][4] = {{FIG_FIRED_PER_MIN, FIG_KILLS_PER_MIN, FIG_DEATHS_PER_MIN, FIG_KILLS_PER_DEATH},
                              {FIG_HITS_PER_SHOT, FIG_DAMAGE_PER_ENERGY, FIG_SUICIDES_PER_MIN, -1}};
    const char *const heads[2][4] = {{"fired/ship-min", "kills/ship-min", "deaths/ship-min", "kills/death"},
                                     {"hits/shot", "damage/energy", "suicides/ship-min", "never fired"}};
    for (int g = 0; g < 2; ++g) {
        std::printf("%-8s", "weapon");
        for (const char *h : heads[g]) std::printf(" %-22s", h);
        std::printf("\n");
        for (size_t w = 0; w < f.weapons.size(); ++w) {
            std::printf("%-8s", r.weapons[w].c_str());
            for (int k = 0; k < 4; ++k) {
                if (groups[g][k] >= 0) {
                    std::printf(" %-22s", cell(f.weapons[w].figures[groups[g][k]]).c_str());
                } else {
                    const std::string n =
                        std::to_string(f.weapons[w].never_fired) + " of " + std::to_string(f.weapons[w].battles);
                    std::printf(" %-22s", n.c_str());
                }
            }
            std::printf("\n");
        }
    }
    std::printf("Quenral's shots are bursts of 46 fragments: its hits per shot count fragments.\n");
    for (size_t w = 0; w < f.weapons.size(); ++w)
        if (f.weapons[w].never_fired > 0)
            std::printf("NOTE: %s was never fired in %d of the %d battles that carried it\n", r.weapons[w].c_str(),
                        f.weapons[w].never_fired, f.weapons[w].battles);
}

static void print_duels(const TournamentReport &r, const TournamentFigures &f)
{
    std::printf("\nduels: %d battles of %d ships, %d seeds per pair, each flown from both spawn places\n",
                f.duel_battles, tournament_duel_ships(r.setup), r.setup.duel_seeds);
    std::printf("points of the row's weapon against the column's (a draw is half), %% with Wilson's 95 %% interval\n");
    std::printf("%-8s", "");
    for (const std::string &w : r.weapons) std::printf(" %-15s", w.c_str());
    std::printf("\n");
    for (size_t a = 0; a < r.weapons.size(); ++a) {
        std::printf("%-8s", r.weapons[a].c_str());
        for (size_t b = 0; b < r.weapons.size(); ++b) {
            std::string text = "-";
            for (const PairFigures &p : f.pairs) {
                if (p.a != static_cast<int>(a) || p.b != static_cast<int>(b)) continue;
                char t[48];
                std::snprintf(t, sizeof t, "%.0f (%.0f-%.0f)", 100 * p.score.value, 100 * p.score.low,
                              100 * p.score.high);
                text = t;
            }
            std::printf(" %-15s", text.c_str());
        }
        std::printf("\n");
    }
    std::printf("%-8s %-15s %s\n", "weapon", "wins-draws-losses", "rating (Bradley-Terry, Elo scale, 95 % interval)");
    for (size_t a = 0; a < r.weapons.size(); ++a) {
        int w = 0, d = 0, l = 0;
        for (const PairFigures &p : f.pairs)
            if (p.a == static_cast<int>(a)) w += p.wins, d += p.draws, l += p.losses;
        char wdl[32];
        std::snprintf(wdl, sizeof wdl, "%d-%d-%d", w, d, l);
        const Interval &g = f.ratings[a];
        std::printf("%-8s %-17s %+.0f (%+.0f to %+.0f)\n", r.weapons[a].c_str(), wdl, g.value, g.low, g.high);
    }
    const Interval &s = f.spawn_side0;
    std::printf("spawn place 1 took %.1f %% of the points (%.1f-%.1f %%): a bias of %+.1f points in 100\n",
                100 * s.value, 100 * s.low, 100 * s.high, 100 * (s.value - 0.5));
}

void report_print_tournament(const TournamentReport &report, const TournamentFigures &figures)
{
    if (figures.ffa_battles > 0) print_ffa(report, figures);
    if (figures.duel_battles > 0) print_duels(report, figures);
}

//----------------------------------------------------------------------------
// Reading back
//----------------------------------------------------------------------------
static bool read_text(const fs::path &path, std::string &text, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot read " + path.string(), false;
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

static bool read_settings(const JsonValue &j, TournamentSetup &s, std::string &error)
{
    auto integer = [&](const char *key, int &out) {
        const JsonValue &v = j[key];
        if (v.kind != JsonValue::number) return error = std::string("no settings.") + key, false;
        out = static_cast<int>(v.n);
        return true;
    };
    if (!integer("tournament", s.ffa) || !integer("duels", s.duel_seeds) || !integer("ships", s.ships) ||
        !integer("frames", s.frames) || !integer("frame_ms", s.frame_ms) || !integer("spawn_shield", s.spawn_shield))
        return false;
    const JsonValue &seed = j["seed"];
    if (seed.kind != JsonValue::number) return error = "no settings.seed", false;
    char *end = nullptr;
    s.seed = std::strtoull(seed.s.c_str(), &end, 10);
    s.layout = j["layout"].s == "ring" ? Layout::ring : Layout::spread;
    s.plugins = j["plugins"].s;
    s.plugins_given = j["plugins_given"].b;
    s.extra_weapon = j["extra_weapon"].s;
    return true;
}

bool report_read_tournament(const std::string &dir, TournamentReport &report, std::string &error)
{
    std::string json_text, csv_text;
    if (!read_text(fs::path(dir) / "report.json", json_text, error) ||
        !read_text(fs::path(dir) / "battles.csv", csv_text, error))
        return false;
    JsonValue j;
    if (!json_parse(json_text, j, error)) return error = dir + "/report.json: " + error, false;
    if (j["report"].s != "arena tournament") return error = dir + "/report.json is no tournament report", false;
    report = TournamentReport{};
    if (!read_settings(j["settings"], report.setup, error)) return error = dir + "/report.json: " + error, false;
    report.version = j["version"].s;
    report.complete = j["complete"].b;
    report.planned = static_cast<int>(j["battles_planned"].n);
    const std::string shard = j["shard"].s;
    report.is_shard = !shard.empty();
    if (report.is_shard && std::sscanf(shard.c_str(), "%d/%d", &report.setup.shard, &report.setup.shards) != 2)
        return error = dir + "/report.json: a shard that is not K/N", false;
    for (const JsonValue &w : j["weapons"].items) report.weapons.push_back(w.s);
    for (const JsonValue &p : j["plugins"].items) report.plugins.push_back({p["file"].s, p["sha256"].s});

    std::stringstream lines(csv_text);
    std::string line;
    if (!std::getline(lines, line) || line != csv_header(report.weapons))
        return error = dir + "/battles.csv does not start with the columns its report.json names", false;
    for (int n = 2; std::getline(lines, line); ++n) {
        BattleRow row;
        if (!report_row_parse(line, report.weapons.size(), row))
            return error = dir + "/battles.csv:" + std::to_string(n) + ": not a battle row", false;
        report.rows.push_back(std::move(row));
    }
    return true;
}
