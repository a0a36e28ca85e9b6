// tournament_report.cpp - battles.csv, report.json and the terminal tables
// of a tournament, and the reading back of a shard's report.
//
// Both files are functions of the settings and the rows alone (no times, no
// job count, no shard), so one tournament gives the same bytes however it
// was run. The rows go through their text before any figure is taken from
// them, so a merge, which reads the text, computes from the same numbers.
#include "tournament_report.h"

#include "tournament_ab.h"      // an A/B run's section
#include "tournament_verdict.h" // the answer the printout opens with

#include <nlohmann/json.hpp> // report.json, written and read

#include <cerrno>     // the reason a file cannot be written
#include <cmath>      // isnan, isfinite
#include <cstdio>     // the files, the tables
#include <cstdlib>    // strtoull, strtod
#include <cstring>    // strerror
#include <filesystem> // the report folder
#include <fstream>    // reading a shard back
#include <limits>     // the most a count may be
#include <sstream>    // a file's whole text

#include <signal.h> // SIGXFSZ: a file-size limit fails the write instead
#include <unistd.h> // fsync, getpid

namespace fs = std::filesystem;
// Members in the order they are set: report.json keeps its order.
using Json = nlohmann::ordered_json;

//----------------------------------------------------------------------------
// Numbers
//----------------------------------------------------------------------------
std::string report_number(double v)
{
    // NaN marks a figure without a value and prints as a dash, so the tables need no special case.
    // It is tested first because NaN would fail each comparison below and print as "nan".
    if (std::isnan(v)) return "-";
    char text[32];
    const double a = std::fabs(v);
    // About three significant digits, chosen by the size without its sign: 123.4 gives "123",
    // 12.34 gives "12.3", 1.234 gives "1.23" and 0.1234 gives "0.123". The step is picked before
    // rounding, so 9.996 gives "10.00" rather than "10.0".
    std::snprintf(text, sizeof text, a >= 100 ? "%.0f" : a >= 10 ? "%.1f" : a >= 1 ? "%.2f" : "%.3f", v);
    return text;
}

//----------------------------------------------------------------------------
// battles.csv
//----------------------------------------------------------------------------
static const char *const tally_columns[] = {"ships",  "fired",    "hits",   "kills",
                                            "deaths", "suicides", "damage", "energy"};

// The first line of battles.csv: seven fixed columns, then eight per weapon in the order of
// `weapons`. The reader rebuilds this line from report.json's weapon list and demands an exact
// match, so a new, renamed or moved column makes older folders unreadable.
static std::string csv_header(const std::vector<std::string> &weapons)
{
    // These seven names match the seven cells that report_row_text writes first and the 7 that
    // report_row_parse counts from. All three must change together.
    std::string h = "index,mode,seed,ships,frames,side0,side1";
    for (const std::string &w : weapons)
        for (const char *c : tally_columns) h += "," + w + "_" + c;
    return h;
}

// One battle as a line of battles.csv, without its line end. The cells stand in csv_header's
// order: the seven fixed ones, then the eight tallies of each weapon in the order of
// `row.weapons`. report_row_parse is the inverse.
std::string report_row_text(const BattleRow &row)
{
    char head[160];
    // The seed is an unsigned 64-bit number, so it is cast to match %llu. The longest head has 85
    // characters (four digits of mode, 20 of seed, five ints of up to 11 and six commas), which
    // fits the buffer.
    std::snprintf(head, sizeof head, "%d,%s,%llu,%d,%d,%d,%d", row.index, row.duel ? "duel" : "ffa",
                  static_cast<unsigned long long>(row.seed), row.ships, row.frames, row.side0, row.side1);
    std::string text = head;
    for (const WeaponTally &t : row.weapons) {
        // Damage and energy to a thousandth: what the row says is what every
        // figure is taken from.
        char cells[200];
        // Rounding to three decimals happens here and not in the figures: damage of 12.34567 is
        // written as 12.346, and a row read back holds 12.346.
        std::snprintf(cells, sizeof cells, ",%d,%d,%d,%d,%d,%d,%.3f,%.3f", t.ships, t.fired, t.hits, t.kills, t.deaths,
                      t.suicides, t.damage, t.energy);
        text += cells;
    }
    return text;
}

// Reads a line of report_row_text into `row`, given the number of weapons its header names. It
// returns false at the first cell that does not fit and may then leave `row` half filled, so a
// caller must discard it on failure.
bool report_row_parse(const std::string &line, size_t weapons, BattleRow &row)
{
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ',')) cells.push_back(cell);
    // Two weapons need exactly 23 cells, three need 31. The check also keeps every cell index used
    // below in range, so it has to come before them.
    if (cells.size() != 7 + 8 * weapons) return false;
    // Takes a cell as a whole number from `lo` to `hi`. The conversion must reach the cell's end,
    // so "12x" fails; the empty cell needs its own test because there strtoll stops at the end as
    // well. A number too long for long long comes back as the largest or smallest one and fails
    // the range test.
    auto integer = [](const std::string &c, long long lo, long long hi, long long &out) {
        char *end = nullptr;
        out = std::strtoll(c.c_str(), &end, 10);
        return !c.empty() && *end == 0 && out >= lo && out <= hi;
    };
    long long v[6];
    if (!integer(cells[0], 0, 1LL << 31, v[0]) || (cells[1] != "ffa" && cells[1] != "duel")) return false;
    char *end = nullptr;
    // strtoull reports an overflow through errno and returns the largest 64-bit number, which is a
    // valid seed too. Clearing errno first is what tells the two apart.
    errno = 0;
    row.seed = std::strtoull(cells[2].c_str(), &end, 10);
    if (cells[2].empty() || *end || errno == ERANGE) return false;
    // Cells 3 to 6 (ships, frames, side0, side1) land in v[1] to v[4]. The lower limit of -1 lets
    // a row through that names no weapon for a side; a duel's sides are tested more strictly
    // below.
    for (int k = 3; k < 7; ++k)
        if (!integer(cells[static_cast<size_t>(k)], -1, 100000000, v[k - 2])) return false;
    row.index = static_cast<int>(v[0]);
    row.duel = cells[1] == "duel";
    row.ships = static_cast<int>(v[1]);
    row.frames = static_cast<int>(v[2]);
    row.side0 = static_cast<int>(v[3]);
    row.side1 = static_cast<int>(v[4]);
    // A duel's sides are indexes into the weapon list and must name two different weapons. With
    // three weapons, 0 and 2 pass, while 1 and 1, -1 and 0, or 0 and 3 fail.
    if (row.duel && (row.side0 < 0 || row.side1 < 0 || row.side0 >= static_cast<int>(weapons) ||
                     row.side1 >= static_cast<int>(weapons) || row.side0 == row.side1))
        return false;
    row.weapons.assign(weapons, WeaponTally{});
    for (size_t w = 0; w < weapons; ++w) {
        // Weapon w's eight cells start here: weapon 0 at cell 7, weapon 2 at cell 23, with its
        // damage at 29 and its energy at 30. The order within the eight is that of tally_columns.
        const size_t base = 7 + 8 * w;
        long long n[6];
        for (size_t k = 0; k < 6; ++k)
            if (!integer(cells[base + k], 0, 1LL << 31, n[k])) return false;
        WeaponTally &t = row.weapons[w];
        t.ships = static_cast<int>(n[0]), t.fired = static_cast<int>(n[1]), t.hits = static_cast<int>(n[2]);
        t.kills = static_cast<int>(n[3]), t.deaths = static_cast<int>(n[4]), t.suicides = static_cast<int>(n[5]);
        // As with the whole numbers, text left over after the number, as in "1.5x", turns the row
        // down.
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
// A number in JSON: NaN and infinity have no JSON form and are null.
static Json json_number(double v) { return std::isfinite(v) ? Json(v) : Json(); }

// Each of the three numbers is checked on its own, so an interval with one infinite end keeps the
// finite ones and has null for that end.
static Json json_interval(const Interval &i)
{
    return {{"value", json_number(i.value)}, {"low", json_number(i.low)}, {"high", json_number(i.high)}};
}

// The settings under the names read_settings looks for, so a key renamed here must be renamed
// there. The two ship counts per kind of battle are worked out from the setup for the reader's
// sake and are not read back. The shard and the A/B settings stand elsewhere in the report.
static Json settings_json(const TournamentReport &r)
{
    const TournamentSetup &s = r.setup;
    return {{"tournament", s.ffa},
            {"duels", s.duel_seeds},
            {"seed", s.seed},
            {"ships", s.ships},
            {"free_for_all_ships", tournament_ffa_ships(s)},
            {"duel_ships", tournament_duel_ships(s)},
            {"frames", s.frames},
            {"frame_ms", s.frame_ms},
            {"spawn_shield", s.spawn_shield},
            {"layout", s.layout == Layout::ring ? "ring" : "spread"},
            {"plugins", s.plugins},
            {"plugins_given", s.plugins_given},
            {"extra_weapon", s.extra_weapon},
            {"rating_anchor", s.rating_anchor}};
}

// The free-for-all section. `f.weapons` runs parallel to `r.weapons`, one entry per weapon at the
// same index. read_claims later takes back the battle count and the totals from "ships" to
// "energy", so those keys and the order of the list are part of the file's format.
static Json ffa_json(const TournamentReport &r, const TournamentFigures &f)
{
    Json weapons = Json::array();
    for (size_t w = 0; w < f.weapons.size(); ++w) {
        const WeaponFigures &x = f.weapons[w];
        const WeaponTally &t = x.totals;
        Json j = {{"weapon", r.weapons[w]},
                  {"battles", x.battles},
                  {"ship_minutes", json_number(x.ship_minutes)},
                  {"ships", t.ships},
                  {"fired", t.fired},
                  {"hits", t.hits},
                  {"kills", t.kills},
                  {"deaths", t.deaths},
                  {"suicides", t.suicides},
                  {"damage", json_number(t.damage)},
                  {"energy", json_number(t.energy)},
                  {"never_fired_battles", x.never_fired}};
        // The keys come from figure_info, the table own_line searches, so a figure added there is
        // written and laid out without a change here.
        for (int g = 0; g < FIG_COUNT; ++g) j[figure_info[g].key] = json_interval(x.figures[g]);
        weapons.push_back(std::move(j));
    }
    return {{"battles", f.ffa_battles}, {"weapons", std::move(weapons)}};
}

static const char *kind_key(RatingKind k)
{
    return k == RATING_VALUE ? "value" : k == RATING_AT_LEAST ? "at_least" : k == RATING_AT_MOST ? "at_most" : "none";
}

// The duel section. `f.pairs` holds two weapons in both orders, once from each one's side, and
// both entries are written; p.a and p.b index the weapon list. read_claims takes "battles" back
// from here.
static Json duels_json(const TournamentReport &r, const TournamentFigures &f)
{
    Json pairs = Json::array(), ratings = Json::array();
    for (const PairFigures &p : f.pairs)
        pairs.push_back({{"weapon", r.weapons[static_cast<size_t>(p.a)]},
                         {"against", r.weapons[static_cast<size_t>(p.b)]},
                         {"wins", p.wins},
                         {"draws", p.draws},
                         {"losses", p.losses},
                         {"seed_pairs", p.pairs.pairs()},
                         {"pentanomial", p.pairs.counts},
                         {"score", json_interval(p.score)},
                         {"elo", json_interval(p.elo)},
                         {"los", json_number(p.los)},
                         {"score_joint", json_interval(p.score_joint)},
                         {"p_holm", json_number(p.p_holm)}});
    for (size_t w = 0; w < f.ratings.size(); ++w)
        ratings.push_back({{"weapon", r.weapons[w]},
                           {"rating", json_interval(f.ratings[w].elo)},
                           {"kind", kind_key(f.ratings[w].kind)},
                           {"bound", json_number(f.ratings[w].bound)}});
    const Interval &s0 = f.spawn_side0;
    // The bias is the score of spawn place 1 less an even 0.5, and both ends of its interval move
    // by the same amount: 0.53 (0.50 to 0.56) becomes 0.03 (0.00 to 0.06).
    const Json spawn_side = {{"side0_score", json_interval(s0)},
                             {"bias", json_interval({s0.value - 0.5, s0.low - 0.5, s0.high - 0.5})},
                             {"seed_pairs", f.spawn_pairs.pairs()},
                             {"pentanomial", f.spawn_pairs.counts}};
    // Without ratings the anchor's index points at nothing to name, so the name is left empty
    // instead of being looked up.
    return {{"seeds", r.setup.duel_seeds},
            {"battles", f.duel_battles},
            {"pairs", std::move(pairs)},
            {"spawn_side", spawn_side},
            {"rating_anchor", f.ratings.empty() ? "" : r.weapons[static_cast<size_t>(f.anchor)]},
            {"ratings", std::move(ratings)}};
}

// An A/B run: its settings (read back by --extend) and its figures.
static Json ab_json(const TournamentReport &r)
{
    const TournamentSetup &s = r.setup;
    // The figures are taken from the rows again, since TournamentFigures does not carry them.
    // report_print_tournament makes the same call with the same setup and rows.
    const AbFigures f = ab_figures(s, r.rows);
    Json j;
    j["old"] = s.ab_old;
    j["new"] = s.ab_new;
    j["old_name"] = s.ab_old_name;
    j["new_name"] = s.ab_new_name;
    // This is the flag that is read back; the lines of the gauntlet go under "gauntlet_lines", so
    // the two do not share a key.
    j["gauntlet"] = s.gauntlet;
    j["model"] = "pairs of duels (a seed from both spawn places) scored 0, 0.5, 1, 1.5 or 2 points for new; "
                 "Elo on the logistic scale from the mean pair score, 95 % normal interval of its per-pair "
                 "variance; the sequential test is the generalised SPRT on the pentanomial distribution";
    j["pairs"] = f.pairs;
    j["pentanomial"] = f.penta.counts;
    j["score"] = json_number(f.elo.score.value);
    j["elo"] = json_interval(f.elo.elo);
    j["los"] = json_number(f.elo.los);
    // The object is written for a sequential test and left out otherwise. Its presence is how
    // report_read_tournament learns that there was one, and elo0, elo1, alpha and beta are read
    // from it.
    if (s.sprt) {
        const SprtBounds &b = s.bounds;
        j["sprt"] = {{"elo0", b.elo0},
                     {"elo1", b.elo1},
                     {"alpha", b.alpha},
                     {"beta", b.beta},
                     {"verdict", sprt_verdict_name(f.verdict)},
                     {"llr", json_number(f.llr)},
                     {"lower", json_number(f.lower)},
                     {"upper", json_number(f.upper)},
                     {"pairs", f.pairs}};
    }
    if (s.gauntlet) {
        Json g = Json::array();
        for (const GauntletLine &x : f.gauntlet)
            g.push_back({{"against", r.weapons[static_cast<size_t>(x.opponent)]},
                         {"seeds", x.pairs},
                         {"old_score", json_number(x.old_score)},
                         {"new_score", json_number(x.new_score)},
                         {"new_minus_old", json_interval(x.difference)}});
        j["gauntlet_lines"] = std::move(g);
    }
    return j;
}

// One object per entry of `f.differences`, each figure being that of "weapon" minus that of
// "less": a positive number means the first weapon's figure is the larger.
static Json differences_json(const TournamentReport &r, const TournamentFigures &f)
{
    Json list = Json::array();
    for (const FigureDifference &d : f.differences) {
        Json j = {{"weapon", r.weapons[static_cast<size_t>(d.a)]}, {"less", r.weapons[static_cast<size_t>(d.b)]}};
        for (int g = 0; g < FIG_COUNT; ++g) j[figure_info[g].key] = json_interval(d.figures[g]);
        list.push_back(std::move(j));
    }
    return list;
}

// The warnings that go with the figures, for report.json's "notes" and for the end of the
// printout, so both carry the same text. The result is empty when there is nothing to warn of.
std::vector<std::string> report_notes(const TournamentReport &r, const TournamentFigures &f)
{
    std::vector<std::string> notes;
    // Ratings may be absent, as in a run without duels, and then `f.anchor` must not be used as an
    // index. The loop below does not run in that case, so the empty name is not shown.
    const std::string anchor = f.ratings.empty() ? "" : r.weapons[static_cast<size_t>(f.anchor)];
    for (size_t w = 0; w < f.ratings.size(); ++w) {
        const Rating &g = f.ratings[w];
        // A finite rating or none at all needs no note; what follows is about the two kinds that
        // are a bound on one side.
        if (g.kind != RATING_AT_LEAST && g.kind != RATING_AT_MOST) continue;
        const bool above = g.kind == RATING_AT_LEAST;
        std::string n = r.weapons[w] + " has no finite rating from " + anchor + " (it " + (above ? "won" : "lost") +
                        " every seed pair against the weapons " + (above ? "below" : "above") + " it): only a bound, ";
        // A NaN bound means there is no number to state, so the note places the weapon against all
        // the rated ones. Otherwise it reads, for example, "at least 350 Elo from" the anchor.
        n += std::isnan(g.bound)
                 ? std::string(above ? "above" : "below") + " every rated weapon"
                 : std::string(above ? "at least " : "at most ") + report_number(g.bound) + " Elo from " + anchor;
        notes.push_back(n);
    }
    // The duel intervals are a normal approximation: rough below some ten
    // seed pairs.
    int fewest = 0;
    // Zero stands for "none found yet", and pairs that have not been played are passed over so
    // that they cannot become the minimum. Counts of 12, 0 and 8 give 8, which brings the note
    // below; 12 and 0 give 12, which does not.
    for (const PairFigures &p : f.pairs)
        if (p.pairs.pairs() > 0 && (fewest == 0 || p.pairs.pairs() < fewest)) fewest = p.pairs.pairs();
    if (fewest > 0 && fewest < 10)
        notes.push_back("duels of " + std::to_string(fewest) +
                        " seed pairs: too few for the normal approximation their intervals rest on (run --duels 10 "
                        "or more)");
    return notes;
}

// Builds the whole report in the order in which the file shows it, since Json keeps the order of
// insertion. Moving a line here moves the member in the file and changes the bytes of an otherwise
// equal report.
static Json report_json(const TournamentReport &r, const TournamentFigures &f)
{
    Json j;
    j["report"] = "arena tournament";
    j["version"] = r.version;
    j["command"] = tournament_command(r.setup);
    // Written as "K/N", for example "2/4", and left out for a whole tournament. The reader takes a
    // missing member to mean that the report is no shard.
    if (r.is_shard) j["shard"] = std::to_string(r.setup.shard) + "/" + std::to_string(r.setup.shards);
    j["complete"] = r.complete;
    j["battles_planned"] = r.planned;
    // The number of rows that battles.csv gets in the same write. It is read back as a claim,
    // beside the rows themselves.
    j["battles_done"] = r.rows.size();
    j["settings"] = settings_json(r);
    j["weapons"] = r.weapons;
    j["plugins"] = Json::array();
    for (const auto &[file, hash] : r.plugins) j["plugins"].push_back({{"file", file}, {"sha256", hash}});
    j["intervals"] = "95 %: free-for-all figures and their differences by the percentile bootstrap over battles (" +
                     std::to_string(bootstrap_resamples) +
                     " resamples); kills, deaths and suicides per ship-minute by Garwood's exact Poisson interval; "
                     "a duel score per game from seed pairs (pentanomial: the pair scores' variance, normal "
                     "approximation), its Elo difference -400 log10(1/s - 1) of each end; ratings in Elo from the "
                     "anchor by the percentile bootstrap over seeds (" +
                     std::to_string(rating_resamples) + " resamples)";
    j["free_for_all"] = ffa_json(r, f);
    // ffa_json returns an object with "battles" and "weapons"; the differences are added to it
    // afterwards and so stand last in the section.
    j["free_for_all"]["differences"] = differences_json(r, f);
    j["duels"] = duels_json(r, f);
    // The member exists for A/B runs alone, and the reader sets `ab` in the setup when it finds an
    // object here.
    if (r.setup.ab) j["ab"] = ab_json(r);
    const int m = intervals_shown(f);
    j["comparisons"] = {{"intervals_shown", m},
                        {"chance_any_misses", json_number(chance_any_misses(m))},
                        {"joint", "duels.pairs[].score_joint: Bonferroni intervals, 95 % for all pairs of weapons at "
                                  "once; p_holm: Holm's adjusted p-value of an even match"}};
    j["notes"] = report_notes(r, f);
    return j;
}

// Whether `key` goes on its own line inside a one-line object: a
// free-for-all weapon's figures, one under the other below its totals.
static bool own_line(const std::string &key)
{
    // These two belong to the entries of duels.pairs. Breaking the line before each lays a pair
    // out in three lines: its counts and score, its Elo with the LOS, and the joint interval with
    // the p-value.
    if (key == "elo" || key == "score_joint") return true;
    for (const FigureInfo &g : figure_info)
        if (key == g.key) return true;
    return false;
}

// `v` in report.json's layout, as a diff reads best: the top object and the
// objects in it one member a line, a list of objects one item a line, the
// rest on one line; fractions to six significant digits, as the tables
// round them. `depth` places the value, for the indentation.
static void put_json(std::string &out, const Json &v, int depth)
{
    // Two spaces a level: nothing at the top, four at depth 2. It is the indentation of the
    // closing bracket, and members stand two further in.
    const std::string pad(static_cast<size_t>(2 * depth), ' ');
    // The first item decides for the whole list, which holds because the lists built above do not
    // mix objects with other values. An empty list is no list of objects and comes out as []
    // below.
    const bool items_are_objects = v.is_array() && !v.empty() && v.front().is_object();
    // For example, "duels" at depth 1 puts each member on a line of its own, its "pairs" at depth
    // 2 each item, and an item at depth 3 is an object too deep to be spread out and goes to the
    // next branch.
    if ((v.is_object() && depth <= 1) || items_are_objects) {
        out += v.is_object() ? "{\n" : "[\n";
        bool first = true;
        // items() walks lists as well as objects; for a list the key is the index as text and is
        // not written. So one loop serves both kinds.
        for (const auto &[key, member] : v.items()) {
            out += (first ? "" : ",\n") + pad + "  ";
            if (v.is_object()) out += Json(key).dump() + ": ";
            put_json(out, member, depth + 1);
            first = false;
        }
        out += "\n" + pad + (v.is_object() ? "}" : "]");
    } else if (v.is_structured()) {
        out += v.is_object() ? "{" : "[";
        bool first = true;
        for (const auto &[key, member] : v.items()) {
            // The line before already holds `pad` and the opening brace, so `pad` and one space
            // put this key exactly under the object's first one.
            if (!first) out += v.is_object() && own_line(key) ? ",\n" + pad + " " : ", ";
            if (v.is_object()) out += Json(key).dump() + ": ";
            put_json(out, member, depth + 1);
            first = false;
        }
        out += v.is_object() ? "}" : "]";
    } else if (v.is_number_float()) {
        char text[32];
        // 0.123456789 becomes 0.123457, and a fraction that happens to be whole loses its point:
        // 12.0 becomes 12 and is parsed as an integer. A reader must therefore accept any kind of
        // number here, as read_claims does. Totals in this file are rounded more coarsely than the
        // rows in battles.csv.
        std::snprintf(text, sizeof text, "%.6g", v.get<double>());
        out += text;
    } else {
        // Bytes that are no UTF-8 (a path may hold them) become U+FFFD, so
        // the file stays JSON that a merge can read.
        out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

//----------------------------------------------------------------------------
// Writing
//----------------------------------------------------------------------------
// Writes `text` to a new file at `path`; false with the reason, which names
// the file as `shown`. Every write, the flush, the sync and the one close
// are checked: a full disk or a quota may only show at the flush or the
// close.
static bool write_text(const fs::path &path, const fs::path &shown, const std::string &text, std::string &error)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    // The comma sets `error` first and then makes the returned value false; the other functions
    // here that report a reason use the same form.
    if (!f) return error = "cannot write " + shown.string() + ": " + std::strerror(errno), false;
    bool ok =
        std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    // fclose may overwrite errno, so the reason of a failed write, flush or sync is kept before it
    // runs.
    int why = errno;
    // The close runs whether or not the write worked, or the stream would leak. Its own failure
    // counts only if nothing failed before it, so the message names the first cause.
    if (std::fclose(f) != 0 && ok) ok = false, why = errno;
    if (!ok) error = "cannot write " + shown.string() + ": " + std::strerror(why);
    return ok;
}

// A file's temporary name beside it: this process's, so two arenas writing
// one folder do not write each other's.
static fs::path temporary_name(const fs::path &dir, const std::string &file)
{
    // For process 4321, report.json is first written as ".report.json.4321.part". The name must
    // lie in the same folder as the final one, because a rename cannot cross from one file system
    // to another.
    return dir / ("." + file + "." + std::to_string(getpid()) + ".part");
}

// Writes the files (name, text) into `dir`, all or none: each to its
// temporary name, then, once all are whole, each renamed over the old one.
// SIGXFSZ is ignored meanwhile, so a file-size limit fails a write rather
// than ending the process. False with the reason.
static bool write_all_or_none(const fs::path &dir, const std::vector<std::pair<std::string, std::string>> &files,
                              std::string &error)
{
    struct sigaction ignore {
    }, old{};
    // Ignoring a signal holds for the whole process, other threads included, until the old setting
    // is put back. While it holds, a write past the size limit returns an error that write_text
    // can report.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    bool ok = true;
    for (const auto &[file, text] : files) {
        // A folder or the like in a file's place would stop its rename
        // after others were done.
        std::error_code ec;
        // symlink_status looks at the link itself and not at its target, which fits the rename
        // below: that replaces a link and leaves what it points to alone. A name that does not
        // exist yet passes the test.
        const fs::file_status st = fs::symlink_status(dir / file, ec);
        if (fs::exists(st) && !fs::is_regular_file(st) && !fs::is_symlink(st)) {
            error = "cannot write " + (dir / file).string() + ": it is not a file";
            ok = false;
            break;
        }
        // The temporary file is written but the message names the final one, the name a user
        // knows. The loop breaks instead of returning so that the clean-up and the signal's reset
        // below still run.
        if (!write_text(temporary_name(dir, file), dir / file, text, error)) {
            ok = false;
            break;
        }
    }
    // Renames in the order of the list. Once `ok` is false no further file is renamed, and the
    // temporary names from there on are removed; removing one that was not created fails without
    // effect, so the loop need not know how far the writing got.
    for (const auto &[file, text] : files) {
        if (ok && std::rename(temporary_name(dir, file).c_str(), (dir / file).c_str()) != 0) {
            error = "cannot put " + (dir / file).string() + " in place: " + std::strerror(errno);
            ok = false;
        }
        if (!ok) std::remove(temporary_name(dir, file).c_str());
    }
    // Puts back whatever was set before, which may be a caller's own handler and not just the
    // default. Each way out of the loops above leads here.
    sigaction(SIGXFSZ, &old, nullptr);
    if (!ok) error += " (the report's files are left as they were)";
    return ok;
}

// Finds out whether a report could be written to `dir` by writing a small file through the same
// write_text, with its flush and sync. It creates the folder and any missing parents, and these
// stay; the small file does not.
bool report_check_writable(const std::string &dir, std::string &error)
{
    std::error_code ec;
    // A folder that already exists is no error, so the check can be repeated on the same path.
    fs::create_directories(dir, ec);
    if (ec) return error = "cannot create " + dir + ": " + ec.message(), false;
    const fs::path probe = temporary_name(dir, "write-check");
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    // The folder is given as the name to show, so a failure speaks of the path the user chose and
    // not of the probe's hidden name.
    const bool ok = write_text(probe, fs::path(dir), "arena\n", error);
    sigaction(SIGXFSZ, &old, nullptr);
    // Run on failure too: a write that broke off may have left a partial file behind.
    std::remove(probe.c_str());
    return ok;
}

// Writes the three files into the setup's report folder. `figures` and `page` are taken as they
// come, so the caller must have made both from the rows in `report`; otherwise the files of one
// folder would disagree.
bool report_write_tournament(const TournamentReport &report, const TournamentFigures &figures, const std::string &page,
                             std::string &error)
{
    const fs::path dir = report.setup.report_dir;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return error = "cannot create " + dir.string() + ": " + ec.message(), false;
    std::string csv = csv_header(report.weapons) + "\n";
    // Rows go out in the order they have in `report.rows`, with nothing sorted here. For equal
    // bytes the caller has to bring them into the same order each time.
    for (const BattleRow &row : report.rows) csv += report_row_text(row) + "\n";
    std::string report_text;
    // Starting at depth 0 makes the top object and its direct members spread over lines. put_json
    // ends without a line break, which is added after it.
    put_json(report_text, report_json(report, figures), 0);
    report_text += "\n";
    // report.json last: what a merge reads first is renamed into place once
    // the others are.
    return write_all_or_none(dir, {{"battles.csv", csv}, {"report.html", page}, {"report.json", report_text}}, error);
}

//----------------------------------------------------------------------------
// Printed
//----------------------------------------------------------------------------
static std::string cell(const Interval &i)
{
    if (std::isnan(i.value)) return "-"; // nothing to divide by (Quenral's energy)
    // A value without an interval is printed alone. With one, the text is like "1.23 (1.10-1.36)";
    // the plain hyphen suits figures that are not negative, and print_differences, whose figures
    // can be, writes "to" instead.
    if (std::isnan(i.low)) return report_number(i.value);
    return report_number(i.value) + " (" + report_number(i.low) + "-" + report_number(i.high) + ")";
}

static void print_ffa(const TournamentReport &r, const TournamentFigures &f)
{
    std::printf("\nfree-for-all: %d battles of %d ships, %d frames of %d ms; 95 %% intervals (bootstrap over battles; "
                "kills, deaths, suicides: exact Poisson)\n",
                f.ffa_battles, tournament_ffa_ships(r.setup), r.setup.frames, r.setup.frame_ms);
    // Two tables of four columns each. The -1 marks the column that is no figure of the statistics
    // but the count of battles in which the weapon was not fired. `heads` must keep the same
    // order, as nothing ties a heading to its figure but the position.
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
                    // The width pads and does not cut: a longer text is printed whole and pushes
                    // the rest of its row to the right.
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

// Elo as a whole number with its sign. Infinity is an ordinary case: by -400 log10(1/s - 1) a
// score of 0.5 gives "+0" and 0.75 gives "+191", while a score of 1 has no finite Elo and gives
// "+inf".
static std::string elo_text(double v)
{
    if (std::isnan(v)) return "-";
    if (std::isinf(v)) return v > 0 ? "+inf" : "-inf";
    char t[32];
    std::snprintf(t, sizeof t, "%+.0f", v);
    return t;
}

// Prints the grid of scores, the list of pairs, the ratings and the spawn places' share. It
// indexes `f.ratings` by weapon and uses `f.anchor`, so it needs figures that hold a rating for
// each weapon; the caller calls it only when there were duel battles.
static void print_duels(const TournamentReport &r, const TournamentFigures &f)
{
    std::printf("\nduels: %d battles of %d ships, %d seeds per pair, each flown from both spawn places\n",
                f.duel_battles, tournament_duel_ships(r.setup), r.setup.duel_seeds);
    std::printf("points per game of the row's weapon against the column's (a draw is half), %%, 95 %% interval "
                "from the seed pairs\n");
    std::printf("%-8s", "");
    for (const std::string &w : r.weapons) std::printf(" %-15s", w.c_str());
    std::printf("\n");
    for (size_t a = 0; a < r.weapons.size(); ++a) {
        std::printf("%-8s", r.weapons[a].c_str());
        for (size_t b = 0; b < r.weapons.size(); ++b) {
            // The dash stays where no entry matches, as on the diagonal, where a weapon would meet
            // itself.
            std::string text = "-";
            for (const PairFigures &p : f.pairs) {
                if (p.a != static_cast<int>(a) || p.b != static_cast<int>(b)) continue;
                char t[48];
                // Scores are fractions and are shown in percent: 0.58 with the interval 0.49 to
                // 0.67 prints as "58 (49-67)".
                std::snprintf(t, sizeof t, "%.0f (%.0f-%.0f)", 100 * p.score.value, 100 * p.score.low,
                              100 * p.score.high);
                text = t;
            }
            std::printf(" %-15s", text.c_str());
        }
        std::printf("\n");
    }
    std::printf("every two weapons: seed pairs worth 0-0.5-1-1.5-2 points to the first, its Elo difference "
                "(95 %%), LOS\n");
    for (const PairFigures &p : f.pairs) {
        // The entry with the two weapons swapped says the same from the other side, so each two
        // weapons are listed once, the one with the lower index first.
        if (p.a > p.b) continue;
        char counts[48], pair[40], elo[48];
        // counts[k] is the number of seed pairs worth k/2 points to the first weapon. "1-2-4-2-1"
        // is ten seed pairs with 0 + 1 + 4 + 3 + 2 = 10 of 20 points, an even score.
        std::snprintf(counts, sizeof counts, "%d-%d-%d-%d-%d", p.pairs.counts[0], p.pairs.counts[1], p.pairs.counts[2],
                      p.pairs.counts[3], p.pairs.counts[4]);
        std::snprintf(pair, sizeof pair, "%s-%s", r.weapons[static_cast<size_t>(p.a)].c_str(),
                      r.weapons[static_cast<size_t>(p.b)].c_str());
        std::snprintf(elo, sizeof elo, "%s (%s to %s)", elo_text(p.elo.value).c_str(), elo_text(p.elo.low).c_str(),
                      elo_text(p.elo.high).c_str());
        std::printf("%-16s %-16s %-22s LOS %s\n", pair, counts, elo, report_number(100 * p.los).c_str());
    }
    const std::string anchor = r.weapons[static_cast<size_t>(f.anchor)];
    std::printf("%-8s %-17s rating (Elo from %s, logistic, 95 %% interval over seeds)\n", "weapon", "wins-draws-losses",
                anchor.c_str());
    for (size_t a = 0; a < r.weapons.size(); ++a) {
        // Adds up the entries seen from this weapon's side, one per opponent. This relies on
        // `f.pairs` holding both orders: with one order, the last weapon would show 0-0-0.
        int w = 0, d = 0, l = 0;
        for (const PairFigures &p : f.pairs)
            if (p.a == static_cast<int>(a)) w += p.wins, d += p.draws, l += p.losses;
        char wdl[32];
        std::snprintf(wdl, sizeof wdl, "%d-%d-%d", w, d, l);
        const Rating &g = f.ratings[a];
        std::string text;
        // Tested before the kind of rating, since the anchor is the zero the others are measured
        // from and has no interval of its own to print.
        if (static_cast<int>(a) == f.anchor)
            text = "0 (the anchor)";
        else if (g.kind == RATING_VALUE)
            text = elo_text(g.elo.value) + " (" + elo_text(g.elo.low) + " to " + elo_text(g.elo.high) + ")";
        else if (g.kind == RATING_NONE)
            text = "-";
        else
            text = std::string(g.kind == RATING_AT_LEAST ? "at least " : "at most ") + elo_text(g.bound);
        std::printf("%-8s %-17s %s\n", r.weapons[a].c_str(), wdl, text.c_str());
    }
    const Interval &s = f.spawn_side0;
    // With a score of 0.53 this prints 53.0 % and a bias of +3.0 points in 100; an even share
    // gives +0.0.
    std::printf("spawn place 1 took %.1f %% of the points (%.1f-%.1f %%, over %d seed pairs): a bias of %+.1f points "
                "in 100\n",
                100 * s.value, 100 * s.low, 100 * s.high, f.spawn_pairs.pairs(), 100 * (s.value - 0.5));
}

// Free-for-all figures of every two weapons: the first's less the second's.
static void print_differences(const TournamentReport &r, const TournamentFigures &f)
{
    std::printf("\nfree-for-all differences, the first weapon's figure less the second's in the same battles "
                "(95 %%, bootstrap over battles)\n");
    // The same columns as in print_ffa, so that the two tables can be read side by side. The -1
    // has no difference to show here: its heading is blank and the loop below prints nothing for
    // it.
    const int groups[2][4] = {{FIG_FIRED_PER_MIN, FIG_KILLS_PER_MIN, FIG_DEATHS_PER_MIN, FIG_KILLS_PER_DEATH},
                              {FIG_HITS_PER_SHOT, FIG_DAMAGE_PER_ENERGY, FIG_SUICIDES_PER_MIN, -1}};
    const char *const heads[2][4] = {{"fired/ship-min", "kills/ship-min", "deaths/ship-min", "kills/death"},
                                     {"hits/shot", "damage/energy", "suicides/ship-min", ""}};
    for (int g = 0; g < 2; ++g) {
        std::printf("%-16s", "weapons");
        for (const char *h : heads[g]) std::printf(" %-24s", h);
        std::printf("\n");
        for (const FigureDifference &d : f.differences) {
            const std::string pair = r.weapons[static_cast<size_t>(d.a)] + "-" + r.weapons[static_cast<size_t>(d.b)];
            std::printf("%-16s", pair.c_str());
            for (int k = 0; k < 4; ++k)
                if (groups[g][k] >= 0) {
                    // Differences may be negative, so the ends are joined by "to": "-0.120 (-0.300
                    // to 0.050)" stays readable where a hyphen would run into a minus sign.
                    const Interval &i = d.figures[groups[g][k]];
                    const std::string text = std::isnan(i.value)
                                                 ? "-"
                                                 : report_number(i.value) + " (" + report_number(i.low) + " to " +
                                                       report_number(i.high) + ")";
                    std::printf(" %-24s", text.c_str());
                }
            std::printf("\n");
        }
    }
}

void report_print_tournament(const TournamentReport &report, const TournamentFigures &figures)
{
    // The answer first, the tables it comes from after it.
    const AbFigures ab = report.setup.ab ? ab_figures(report.setup, report.rows) : AbFigures{};
    // `ab` holds real figures only for an A/B run and is default-made otherwise. The setup is
    // passed along with it, and `setup.ab` there tells the two cases apart.
    const std::vector<std::string> answer = verdict_report(report.setup, report.weapons, figures, ab);
    if (!answer.empty()) std::printf("\nverdict:\n");
    for (const std::string &line : answer) std::printf("  %s\n", line.c_str());
    // Each section is left out when its kind of battle was not played. For the duels this is also
    // a condition of the call, since print_duels looks up the anchor and the ratings without a
    // test of its own.
    if (figures.ffa_battles > 0) print_ffa(report, figures);
    if (figures.ffa_battles > 0 && !figures.differences.empty()) print_differences(report, figures);
    if (figures.duel_battles > 0) print_duels(report, figures);
    // ab_text returns finished text, so it goes out through fputs; as a printf format, a percent
    // sign in it would be taken for a conversion.
    if (report.setup.ab) std::fputs(ab_text(report.setup, report.weapons, ab).c_str(), stdout);
    // The same count that report.json gives under "comparisons". With 10 intervals the formula in
    // the text gives 1 - 0.95^10, about 40 %.
    const int m = intervals_shown(figures);
    std::printf("\n%d intervals above, each at 95 %%: the chance that at least one of them misses its true value "
                "is up to %.0f %% (1 - 0.95^%d); report.json holds Bonferroni intervals that hold for all duel "
                "pairs at once\n",
                m, 100 * chance_any_misses(m), m);
    for (const std::string &n : report_notes(report, figures)) std::printf("WARNING: %s\n", n.c_str());
}

//----------------------------------------------------------------------------
// Reading back
//----------------------------------------------------------------------------
static bool read_text(const fs::path &path, std::string &text, std::string &error)
{
    // Opened as binary so that the text arrives byte for byte. An empty file is no error here and
    // gives ""; the JSON parser or the test of the CSV's first line turns it down later.
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot read " + path.string(), false;
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// A member that is missing or of another kind reads as null, "", false or
// 0: only the settings must all be there.
static const Json &member(const Json &j, const char *key)
{
    // The null has to be static because a reference to it is returned. The other references point
    // into `j`, which must outlive them.
    static const Json none;
    // Null, a list or a number has no members, so lookups can be chained: member(member(j, "ab"),
    // "sprt") gives null when there is no "ab", without a test between the two.
    if (!j.is_object()) return none;
    const auto it = j.find(key);
    return it == j.end() ? none : *it;
}

static std::string text_of(const Json &v) { return v.is_string() ? v.get<std::string>() : ""; }

static bool flag_of(const Json &v) { return v.is_boolean() && v.get<bool>(); }

// `v` as a whole number from `low` to `high` into `out`; false with the
// reason, naming it `field`.
static bool whole_number(const Json &v, const std::string &field, long long low, long long high, int &out,
                         std::string &error)
{
    const std::string range = " (" + std::to_string(low) + " to " + std::to_string(high) + ")";
    // 3.0 counts as a fraction and is refused; a whole number must be written without a point. A
    // null shows as "missing", which also covers a member that is there with the value null.
    if (!v.is_number_integer())
        return error = field + " is " + (v.is_null() ? "missing" : v.dump()) + ", not a whole number" + range, false;
    // An unsigned value above the range of long long would turn negative in the conversion, so one
    // beyond `high` is replaced by high + 1, which fails the test below. This needs a `high` that
    // is not negative and lies below the largest long long; `low` and `high` must also fit an int
    // for the cast to hold.
    const bool huge = v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(high);
    const long long n = huge ? high + 1 : v.get<long long>();
    if (n < low || n > high) return error = field + " is " + v.dump() + ", outside" + range, false;
    out = static_cast<int>(n);
    return true;
}

// Fills `s` from the "settings" object and keeps to the limits of the command line through the
// same range constants. The numbers must be present and in range; texts and flags that are missing
// read as empty or false. On failure `s` may be partly filled.
static bool read_settings(const Json &j, TournamentSetup &s, std::string &error)
{
    // A number of the command, 0 too where it may be left out.
    auto integer = [&](const char *key, TournamentRange range, bool zero, int &out) {
        return whole_number(member(j, key), std::string("settings.") + key, zero ? 0 : range.low, range.high, out,
                            error);
    };
    if (!integer("tournament", range_ffa, true, s.ffa) || !integer("duels", range_duels, true, s.duel_seeds) ||
        !integer("ships", range_ships, true, s.ships) || !integer("frames", range_frames, false, s.frames) ||
        !integer("frame_ms", range_frame_ms, false, s.frame_ms) ||
        !integer("spawn_shield", range_spawn_shield, false, s.spawn_shield))
        return false;
    // Each of the two counts may be 0 by itself, but with both at 0 there would be no battle in
    // the tournament.
    if (s.ffa == 0 && s.duel_seeds == 0) return error = "settings.tournament and settings.duels are both 0", false;
    // With 8 ships a duel is 4 against 4, with 7 it cannot be split evenly. A count of 0 is even
    // and passes, and without duels an odd number is accepted.
    if (s.duel_seeds > 0 && s.ships % 2 != 0)
        return error = "settings.ships is " + std::to_string(s.ships) + ", odd: a duel has half the ships a side",
               false;
    // The seed uses all 64 bits and does not fit whole_number, which yields an int, so it has a
    // check of its own.
    const Json &seed = member(j, "seed");
    if (!seed.is_number_unsigned() && !(seed.is_number_integer() && seed.get<long long>() >= 0))
        return error = "settings.seed is " + (seed.is_null() ? std::string("missing") : seed.dump()) +
                       ", not a whole number from 0 to 18446744073709551615",
               false;
    s.seed = seed.get<uint64_t>();
    // Any text but "ring", a missing one included, reads as spread, the counterpart of what
    // settings_json writes.
    s.layout = text_of(member(j, "layout")) == "ring" ? Layout::ring : Layout::spread;
    s.plugins = text_of(member(j, "plugins"));
    s.plugins_given = flag_of(member(j, "plugins_given"));
    s.extra_weapon = text_of(member(j, "extra_weapon"));
    // Reports of 1.0.0 hold none: their ratings had no anchor.
    if (const std::string anchor = text_of(member(j, "rating_anchor")); !anchor.empty()) s.rating_anchor = anchor;
    return true;
}

// What report.json says of its rows: their count, and the free-for-all's
// battles and totals per weapon. False with the reason for a figure that
// is no count.
static bool read_claims(const Json &j, TournamentReport &report, std::string &error)
{
    const int most = std::numeric_limits<int>::max();
    // The claims are kept apart from the rows, which are read from the other file. Nothing in this
    // function or in report_read_tournament compares the two.
    ReportClaims &c = report.claims;
    const Json &ffa = member(j, "free_for_all"), &duels = member(j, "duels");
    if (!whole_number(member(ffa, "battles"), "free_for_all.battles", 0, most, c.ffa_battles, error) ||
        !whole_number(member(duels, "battles"), "duels.battles", 0, most, c.duel_battles, error))
        return false;
    const Json &weapons = member(ffa, "weapons");
    // The totals are matched to the weapons by position, so the lists must be equally long.
    // `report.weapons` has to be filled before this function is called.
    if (!weapons.is_array() || weapons.size() != report.weapons.size())
        return error = "free_for_all.weapons does not list the " + std::to_string(report.weapons.size()) + " weapons",
               false;
    for (size_t w = 0; w < weapons.size(); ++w) {
        const Json &x = weapons[w];
        const std::string at = "free_for_all.weapons[" + std::to_string(w) + "].";
        WeaponTally t;
        // Each key is paired with the field it fills, so one loop checks and stores all six
        // counts, and an error names the exact place, such as "free_for_all.weapons[1].hits is
        // missing".
        for (auto [key, out] :
             {std::pair{"ships", &t.ships}, std::pair{"fired", &t.fired}, std::pair{"hits", &t.hits},
              std::pair{"kills", &t.kills}, std::pair{"deaths", &t.deaths}, std::pair{"suicides", &t.suicides}})
            if (!whole_number(member(x, key), at + key, 0, most, *out, error)) return false;
        for (auto [key, out] : {std::pair{"damage", &t.damage}, std::pair{"energy", &t.energy}}) {
            const Json &v = member(x, key);
            // is_number takes whole numbers as well as fractions, which is needed because put_json
            // writes a damage of 12.0 as 12.
            if (!v.is_number()) return error = at + key + " is " + v.dump() + ", not a number", false;
            *out = v.get<double>();
        }
        c.ffa_totals.push_back(t);
    }
    return true;
}

// Reads the two files of a report folder back into `report`. report.json comes first because its
// weapon list says which columns battles.csv must have. On failure `error` names the file or the
// folder's report and the reason, and `report` may be partly filled and must not be used.
bool report_read_tournament(const std::string &dir, TournamentReport &report, std::string &error)
{
    std::string json_text, csv_text;
    if (!read_text(fs::path(dir) / "report.json", json_text, error) ||
        !read_text(fs::path(dir) / "battles.csv", csv_text, error))
        return false;
    Json j;
    try {
        j = Json::parse(json_text);
    } catch (const Json::parse_error &e) {
        // "[json.exception.parse_error.101] parse error at line L, column C: ..."
        const std::string why = e.what();
        // The library puts its own tag in square brackets before the message. What follows "] " is
        // kept; if the tag is not found, the message is passed on whole.
        const size_t tag = why.find("] ");
        return error = dir + "/report.json: " + (tag == std::string::npos ? why : why.substr(tag + 2)), false;
    }
    // Tested before `report` is reset, so a JSON file of another kind leaves the caller's report
    // untouched.
    if (text_of(member(j, "report")) != "arena tournament")
        return error = dir + "/report.json is no tournament report", false;
    // Starts from defaults, so weapons, rows and claims of an earlier read are gone before this
    // one appends its own.
    report = TournamentReport{};
    if (!read_settings(member(j, "settings"), report.setup, error))
        return error = dir + "/report.json: " + error, false;
    if (const Json &ab = member(j, "ab"); ab.is_object()) {
        TournamentSetup &s = report.setup;
        s.ab = true;
        s.ab_old = text_of(member(ab, "old")), s.ab_new = text_of(member(ab, "new"));
        s.ab_old_name = text_of(member(ab, "old_name")), s.ab_new_name = text_of(member(ab, "new_name"));
        s.gauntlet = flag_of(member(ab, "gauntlet"));
        const Json &sprt = member(ab, "sprt");
        s.sprt = sprt.is_object();
        // A bound that is missing or no number keeps the default it has in the fresh setup. The
        // check below runs on the result, so a default and a given value that do not go together
        // are refused as well.
        for (auto [key, out] : {std::pair{"elo0", &s.bounds.elo0}, std::pair{"elo1", &s.bounds.elo1},
                                std::pair{"alpha", &s.bounds.alpha}, std::pair{"beta", &s.bounds.beta}})
            if (s.sprt && member(sprt, key).is_number()) *out = member(sprt, key).get<double>();
        // As --sprt takes them.
        const SprtBounds &b = s.bounds;
        // Both Elo bounds must be finite with elo1 above elo0, and alpha and beta must lie
        // strictly between 0 and 0.5. So 0, 5, 0.05 and 0.05 pass, while equal Elo bounds or an
        // alpha of 0.5 fail.
        if (s.sprt && !(std::isfinite(b.elo0) && std::isfinite(b.elo1) && b.elo1 > b.elo0 && b.alpha > 0 &&
                        b.alpha < 0.5 && b.beta > 0 && b.beta < 0.5))
            return error = dir + "/report.json: ab.sprt holds bounds --sprt does not take", false;
    }
    report.version = text_of(member(j, "version"));
    report.complete = flag_of(member(j, "complete"));
    const int most = std::numeric_limits<int>::max();
    if (!whole_number(member(j, "battles_planned"), "battles_planned", 0, most, report.planned, error) ||
        !whole_number(member(j, "battles_done"), "battles_done", 0, most, report.claims.done, error))
        return error = dir + "/report.json: " + error, false;
    const std::string shard = text_of(member(j, "shard"));
    report.is_shard = !shard.empty();
    // References, so sscanf below writes straight into the setup.
    int &k = report.setup.shard, &n = report.setup.shards;
    // sscanf stops after the second number and would accept "2/4x" or "02/4". Writing K and N out
    // again and comparing the texts turns such forms away; "5/4" and "0/4" fail the range tests.
    if (report.is_shard && (std::sscanf(shard.c_str(), "%d/%d", &k, &n) != 2 || k < 1 || k > n ||
                            n > range_shards.high || shard != std::to_string(k) + "/" + std::to_string(n)))
        return error = dir + "/report.json: shard is \"" + shard +
                       "\", not K/N with 1 <= K <= N <= " + std::to_string(range_shards.high),
               false;
    // These have to be read before read_claims, which compares the number of weapons, and before
    // csv_header, which builds the expected first line from their names.
    const Json &weapons = member(j, "weapons"), &plugins = member(j, "plugins");
    if (weapons.is_array())
        for (const Json &w : weapons) report.weapons.push_back(text_of(w));
    if (plugins.is_array())
        for (const Json &p : plugins)
            report.plugins.push_back({text_of(member(p, "file")), text_of(member(p, "sha256"))});

    if (!read_claims(j, report, error)) return error = dir + "/report.json: " + error, false;

    std::stringstream lines(csv_text);
    std::string line;
    // The comparison is exact and covers the weapons' names, their number and order and the
    // columns of each. After it, the cells of a row can be assigned by position alone.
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
