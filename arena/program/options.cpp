// options.cpp - the arena's command line: parsing, the help text, and the
// paths settled before the battle.
#include "options.h"

#include "video.h" // --video: whether this build writes video, which files

#include <cctype>     // isdigit: a seed is digits only
#include <cerrno>     // ERANGE: numbers too large for their option, the reason a file cannot be written
#include <chrono>     // the seed of a battle given none
#include <cstdio>     // the help, the reasons
#include <cstdlib>    // strtol, strtoull, exit
#include <cstring>    // strerror
#include <cmath>      // isfinite: the test's bounds
#include <filesystem> // absolute paths, the video's folder
#include <functional> // the check of a given option
#include <utility>    // pair

namespace fs = std::filesystem;

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static const char *const usage_text =
    "usage: arena [options]\n"
    "  --plugins DIR      folder of the plug-ins and their textures (default: found from the program's\n"
    "                     own folder, installed or in its build)\n"
    "  --headless         draw offscreen and write pictures, even where a display is available\n"
    "  --windowed         a window or nothing: fail where none can open\n"
    "  --watch            the AI flies every ship (windowed; headless always watches)\n"
    "  --idle-player      headless: ship 1 is a player's who touches no key (a new player's start)\n"
    "  --ships N          ships in the battle (default 8)\n"
    "  --frames N         stop after N frames (headless default 900; windowed: until closed)\n"
    "  --frame-ms N       headless frame time in milliseconds (default 16)\n"
    "  --seed N           seed of the host's own choices: spawn ring, pilots (default: the clock)\n"
    "  --layout L         spread: centres spread, the ship plug-in jitters them (default);\n"
    "                     ring: every ship exactly on a ring, facing the centre\n"
    "  --loadout L        spawn: the weapon the ship plug-in draws at each spawn (default);\n"
    "                     cycle: ship i always flies weapon i mod 4\n"
    "  --size WxH         frame size in pixels (default 800x600 headless, 1024x768 windowed)\n"
    "  --out DIR          headless pictures and summary (default ./arena-out); a windowed battle writes none\n"
    "  --sheet N          frames on the contact sheet (default 12)\n"
    "  --spawn-shield N   frames after a spawn in which a ship cannot be hit, until it fires (default 120; 0: none)\n"
    "  --summary FILE     also write the summary as key=value lines to FILE\n"
    "  --video FILE       headless: also write the battle as a video, FILE.webm (VP9) or FILE.mp4 (H.264)\n"
    "  --reload           watch the plug-in folder and load a replaced plug-in between two frames\n"
    "  --extra-weapon P   play the weapon library P in Drusk's place (a tournament: as a fifth weapon)\n"
    "  --call-timeout S   a plug-in call or load still running after S seconds is named and ends the arena\n"
    "                     (exit code 4; default 10 headless, 30 windowed; 0: no bound, as under a debugger)\n"
    "\n"
    "replays (docs/replay-format.md):\n"
    "  --record FILE      write the battle's replay to FILE: what the host decided each frame, the state hashed\n"
    "  --record-states    keep every frame's records in the replay, not only every 60th\n"
    "  --replay FILE      play FILE back, headless or windowed, checking every frame against the recording;\n"
    "                     exit code 1 where it parts (the frame, ship and fields are named), 2 for a bad file.\n"
    "                     With --plugins DIR / --extra-weapon P: against other builds of the plug-ins\n"
    "                     (windowed keys: P pause, N one frame, + and - faster and slower, ] 5 s on, Esc quit)\n"
    "  --export-raw OUT   with --replay: write its replay to OUT with the payload unpacked (no zstd), then exit\n"
    "  --battle N         with --replay REPORT (a tournament's report folder or its report.json): play its\n"
    "                     battle N again headless as the worker did, its row checked against the report's\n"
    "                     (exit code 1 where it differs); with --record FILE, its replay written too\n"
    "\n"
    "tournaments (no window, no pictures; docs/balance.md):\n"
    "  --tournament N     N free-for-all battles, every weapon on the same number of ships (default 2 each),\n"
    "                     battle i seeded --seed + i\n"
    "  --duels M          every two weapons one against one, M seeds a pair, each from both spawn places\n"
    "                     (--ships N: N/2 a side)\n"
    "  --jobs J           worker processes (default: the machine's cores)\n"
    "  --report DIR       report.html, report.json, battles.csv (default ./arena-out/tournament)\n"
    "  --shard K/N        play only the K-th of N shards of the battles\n"
    "  --battle-timeout S a battle's bound: its worker is ended past S seconds (default 30 + 2 ms a frame,\n"
    "                     20 ms drawn)\n"
    "  --merge-reports DIR...  merge shard reports into --report DIR\n"
    "  --draw             draw every battle offscreen (the same figures, slower)\n"
    "  --rating-anchor W  the weapon rated 0, whom every rating is measured from (default Drusk)\n"
    "\n"
    "A/B runs: is the new build stronger than the old? (docs/balance.md)\n"
    "  --ab OLD NEW       NEW against OLD (two weapon libraries) in pairs of duels, a seed from both spawn places\n"
    "  --ab-names O,N     their labels (default: the file names)\n"
    "  --max-pairs N      pairs to play (as --duels N; with --sprt the most, default 20000)\n"
    "  --gauntlet         also OLD and NEW against each of the four, on the same seeds\n"
    "  --sprt [elo0=E0 elo1=E1 alpha=A beta=B]  stop once the pairs decide between E0 and E1 logistic Elo\n"
    "                     of NEW over OLD (default 0, 5, 0.05, 0.05)\n"
    "  --extend DIR       continue the run or tournament of the report in DIR (more pairs with --max-pairs);\n"
    "                     the report goes back to DIR unless --report is given\n"
    "\n"
    "  --version          print the version and end\n";

// The options that take a value.
static const char *const value_options[] = {
    "--plugins",      "--ships",        "--frames",     "--frame-ms",       "--seed",          "--layout",
    "--loadout",      "--size",         "--out",        "--sheet",          "--summary",       "--video",
    "--spawn-shield", "--extra-weapon", "--tournament", "--duels",          "--jobs",          "--report",
    "--shard",        "--ab-names",     "--max-pairs",  "--extend",         "--rating-anchor", "--record",
    "--replay",       "--export-raw",   "--battle",     "--battle-timeout", "--call-timeout"};

// What a tournament cannot do: it plays without a window and writes no
// pictures.
static const char *const not_in_tournament[] = {
    "--windowed", "--watch",   "--reload", "--video",         "--idle-player", "--summary",    "--out",
    "--sheet",    "--loadout", "--record", "--record-states", "--replay",      "--export-raw", "--call-timeout"};

// What a replay takes from its file: the battle it recorded.
static const char *const not_in_replay[] = {"--seed",         "--ships",         "--layout",     "--loadout",
                                            "--spawn-shield", "--frame-ms",      "--watch",      "--reload",
                                            "--record",       "--record-states", "--idle-player"};

//----------------------------------------------------------------------------
// Values
//----------------------------------------------------------------------------
static bool parse_int(const char *s, int lo, int hi, int &out)
{
    // `out` is written on success alone, so a failed parse leaves the caller's default in place.
    char *end = nullptr;
    // strtol sets errno on overflow but doesn't clear it on success, so an ERANGE left by an
    // earlier call would make a good number look too large.
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    // An empty text stops at `!*s`, trailing characters such as the x in "12x" at `*end`. The
    // range test runs on the long, before the cast, so a value too wide for int is refused instead
    // of being cut down to one that seems to fit.
    if (!*s || *end || errno == ERANGE || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// Digits only: no sign, no spaces, no overflow.
static bool parse_seed(const char *s, uint64_t &out)
{
    // strtoull by itself takes a minus sign and wraps: "-1" would come back as
    // 18446744073709551615. Asking for a digit first rules out signs, leading spaces and the empty
    // text. The cast is needed because isdigit is undefined for a negative char, which a byte
    // above 127 can be.
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(s, &end, 10);
    if (*end || errno == ERANGE) return false;
    out = v;
    return true;
}

// "WxH", two whole numbers and nothing else.
static bool parse_size(const std::string &s, int &width, int &height)
{
    // "800x600" splits at index 3 into "800" and "600". In "800x600x2" the second part is "600x2",
    // which parse_int refuses at its x. Both lower bounds are above 0, so a given size can't be
    // mistaken for the 0 that stands for the mode's default.
    const size_t x = s.find('x');
    if (x == std::string::npos) return false;
    return parse_int(s.substr(0, x).c_str(), 160, 8192, width) && parse_int(s.substr(x + 1).c_str(), 120, 8192, height);
}

// options_parse asks this before it looks at whether a value follows, so a misspelt last option is
// reported as unknown and not as lacking a value. An option with a value needs both its entry in
// value_options and a branch in options_parse: without the entry it is refused as unknown.
static bool is_value_option(const std::string &a)
{
    for (const char *n : value_options)
        if (a == n) return true;
    return false;
}

// Whether `path` can be written, without leaving a file behind that was not
// there before; the reason in `error` when not.
static bool check_writable(const std::string &path, std::string &error)
{
    std::error_code ec;
    // Asked before the fopen below, which creates a missing file; afterwards the two cases could
    // no longer be told apart.
    const bool existed = fs::exists(path, ec);
    // Append mode creates a missing file but doesn't truncate one that is there, so a summary or
    // replay of an earlier run keeps its contents through this test.
    std::FILE *f = std::fopen(path.c_str(), "a");
    if (!f) {
        // errno is read straight after the failed fopen, before another library call can change
        // it.
        error = std::strerror(errno);
        return false;
    }
    std::fclose(f);
    if (!existed) fs::remove(path, ec);
    return true;
}

// The plug-in folder when none is given: relative to the program's own
// location, so neither an installed arena nor a build folder moved elsewhere
// depends on a path known when it was built. Installed, the folder is
// ARENA_INSTALLED_PLUGIN_DIR from the program's folder; in a build, plugins/
// beside bin/.
static std::string default_plugin_dir()
{
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    // Without a readable link the result is a relative folder, which options_settle then takes
    // from the current directory.
    if (ec) return "plugins";
    const fs::path bin = program.parent_path();
    const fs::path installed = bin / ARENA_INSTALLED_PLUGIN_DIR;
    // The installed folder is tried first and taken only if it exists. Otherwise a program at
    // /b/bin/arena gives bin = /b/bin and the result /b/plugins, returned without a test that it
    // is there. lexically_normal folds away any ".." steps that the installed path holds.
    if (fs::is_directory(installed, ec)) return installed.lexically_normal().string();
    return (bin.parent_path() / "plugins").string();
}

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
// "K/N" with 1 <= K <= N.
static bool parse_shard(const std::string &s, int &k, int &n)
{
    // "2/4" gives k = 2 and n = 4; "5/4" passes both range checks and fails at k <= n. The &&
    // chain parses N only after K was good, and the comparison comes last because it needs both.
    const size_t slash = s.find('/');
    return slash != std::string::npos &&
           parse_int(s.substr(0, slash).c_str(), range_shards.low, range_shards.high, k) &&
           parse_int(s.substr(slash + 1).c_str(), range_shards.low, range_shards.high, n) && k <= n;
}

// The checks between options once all are read.
// The label a library plays under: its file name up to the first dot.
static std::string file_label(const std::string &path)
{
    // "/old/Drusk.v2.so" gives "Drusk". Without a dot, find returns npos and the whole name is
    // kept; a name that begins with a dot gives an empty label, which ab_settle refuses.
    const std::string file = fs::path(path).filename().string();
    return file.substr(0, file.find('.'));
}

// "key=value" words of --sprt into `b`; false for a word that is none.
static bool parse_bound(const std::string &word, SprtBounds &b)
{
    // Cuts at the first '=', so "elo0=1=2" leaves the text "1=2", where strtod stops early and the
    // word is refused. A key that isn't given keeps the value `b` already had, and a key given
    // twice keeps the later one.
    const size_t eq = word.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = word.substr(0, eq), text = word.substr(eq + 1);
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // isfinite turns away "inf" and "nan", which strtod reads as numbers, and also a number too
    // large for a double, which it returns as infinity.
    if (text.empty() || *end || !std::isfinite(v)) return false;
    if (key == "elo0")
        b.elo0 = v;
    else if (key == "elo1")
        b.elo1 = v;
    else if ((key == "alpha" || key == "beta") && v > 0 && v < 0.5)
        (key == "alpha" ? b.alpha : b.beta) = v;
    else
        return false;
    return true;
}

// The checks of an A/B run and of --extend.
static bool ab_agree(Options &o, const std::function<bool(const char *)> &given)
{
    // Prints the reason and gives back false, so that a check can refuse and return in one
    // statement.
    auto bad = [](const std::string &what) {
        std::fprintf(stderr, "arena: %s (see arena --help)\n", what.c_str());
        return false;
    };
    // The two libraries are read together by --ab, so a filled `ab_old` stands for the whole A/B
    // run in the checks that follow.
    const bool ab = !o.ab_old.empty();
    for (const char *name : {"--ab-names", "--gauntlet", "--sprt"})
        if (!ab && given(name)) return bad(std::string(name) + " belongs to --ab");
    if (given("--max-pairs") && !ab && o.extend.empty()) return bad("--max-pairs belongs to --ab or --extend");
    // An extension is settled here and leaves before the A/B rules: --ab is among the options it
    // refuses, so those rules have nothing to test. --duels and --max-pairs are not refused, since
    // they say how many pairs to go on to.
    if (!o.extend.empty()) {
        for (const char *name : {"--ab", "--tournament", "--shard", "--extra-weapon", "--seed", "--frames", "--ships"})
            if (given(name)) return bad(std::string("--extend plays on with its report's settings: no ") + name);
        // main plays a tournament when it has duels: an extension is one,
        // with the report's own pairs unless some are given.
        if (!o.pairs_given) o.duels = 1;
        return true;
    }
    // Past this point the run is an A/B run; an ordinary battle or tournament has no more to
    // answer here.
    if (!ab) return true;
    if (o.tournament > 0 || !o.extra_weapon.empty())
        return bad("--ab plays NEW against OLD in duels: no --tournament or --extra-weapon");
    // Tests the number of shards and not whether --shard was given, so --shard 1/1, which is the
    // whole run, passes.
    if (o.sprt && o.shards > 1) return bad("--sprt stops at a pair in seed order: it plays on one machine, no --shard");
    // --duels and --max-pairs both set pairs_given. Without either, a run needs --sprt to end it,
    // and then gets 20000 pairs as its upper limit.
    if (!o.pairs_given) {
        if (!o.sprt) return bad("--ab needs --max-pairs N (or --duels N): the pairs to play");
        o.duels = 20000;
    }
    // Compared after all the words are read, because either bound may have kept its default: with
    // the defaults the help names, "elo0=5" alone is refused, as 5 is not above 5.
    if (o.sprt && o.bounds.elo1 <= o.bounds.elo0) return bad("--sprt needs elo1 above elo0");
    return true;
}

// Runs once the arguments are all read, so the order they were typed in doesn't matter. The first
// rule broken prints its reason and ends the checks. It isn't a pure test: through ab_agree it can
// fill in `duels`.
static bool options_agree(Options &o)
{
    // Looks at the names as typed, not at the fields: --ships 8 leaves the same value as the
    // default, and only `given` tells that it was asked for.
    auto given = [&](const char *name) {
        for (const std::string &g : o.given)
            if (g == name) return true;
        return false;
    };
    // Comes first because it may set `duels`, which the even-ships check near the end reads: --ab
    // with --sprt, no pairs and --ships 5 is refused there thanks to the 20000 set here.
    if (!ab_agree(o, given)) return false;
    if (!o.replay.empty()) {
        for (const char *name : not_in_replay) {
            // A report's battle is played again, so it may be recorded.
            if (!given(name) || (o.battle >= 0 && std::string(name) == "--record")) continue;
            std::fprintf(stderr, "arena: --replay plays the battle its file recorded: no %s (see arena --help)\n",
                         name);
            return false;
        }
    }
    // `battle` is -1 until given, since 0 is a valid index. `frames` is likewise -1 until given,
    // so a value above 0 means that --frames was typed.
    if (o.battle >= 0 && (o.replay.empty() || given("--export-raw") || o.windowed || o.frames > 0)) {
        std::fprintf(stderr, "arena: --battle N belongs to --replay REPORT and plays headless, all its frames, no "
                             "--export-raw (see arena --help)\n");
        return false;
    }
    if (given("--export-raw") && o.replay.empty()) {
        std::fprintf(stderr, "arena: --export-raw OUT belongs to --replay FILE (see arena --help)\n");
        return false;
    }
    if (given("--record-states") && o.record.empty()) {
        std::fprintf(stderr, "arena: --record-states belongs to --record FILE (see arena --help)\n");
        return false;
    }
    if (!o.record.empty() && o.reload) {
        std::fprintf(stderr, "arena: --record and --reload exclude each other: a plug-in replaced during the battle "
                             "could not be played back\n");
        return false;
    }
    if (o.headless && o.windowed) {
        std::fprintf(stderr, "arena: --headless and --windowed exclude each other (see arena --help)\n");
        return false;
    }
    // The four ways to ask for a tournament. --ab and --extend count by themselves, although
    // ab_agree has by now given them a number of duels as well.
    const bool tournament = o.tournament > 0 || o.duels > 0 || !o.ab_old.empty() || !o.extend.empty();
    // Merging alone leaves before the two loops below: it needs --report for its target, which the
    // first loop would refuse outside a tournament.
    if (!tournament && !o.merge_reports.empty()) return true;
    for (const char *name : {"--jobs", "--report", "--shard", "--draw", "--rating-anchor", "--battle-timeout"}) {
        if (tournament || !given(name)) continue;
        std::fprintf(stderr, "arena: %s belongs to --tournament or --duels (see arena --help)\n", name);
        return false;
    }
    if (!tournament) return true;
    // Options absent from this table are let through. --size is one, because options_tournament
    // passes the size on for battles that are drawn.
    for (const char *name : not_in_tournament) {
        if (!given(name)) continue;
        std::fprintf(stderr, "arena: %s has no place in a tournament (see arena --help)\n", name);
        return false;
    }
    if (!o.merge_reports.empty()) {
        std::fprintf(stderr, "arena: --merge-reports merges reports already played; give it without --tournament "
                             "or --duels\n");
        return false;
    }
    // Half the ships fly on each side, so 6 gives 3 against 3 and 5 can't be split. The count is
    // tested only if it was given: options_tournament passes 0 otherwise and the battle default of
    // 8 isn't used.
    if (o.duels > 0 && o.ships_given && o.ships % 2 != 0) {
        std::fprintf(stderr, "arena: --duels needs an even --ships (half the ships a side)\n");
        return false;
    }
    return true;
}

// One pass over the arguments, each branch taking its option and moving `i` past the values it
// uses. Options without a value, and those with several, are matched first; the two checks after
// them guard all the branches that call value(). A false return can leave `o` partly filled.
// Fields are plain assignments, so an option given twice keeps its last value, except
// --merge-reports, which adds to its list.
bool options_parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Recorded before its values are read, and values are skipped by the branches, so `given`
        // holds option names and not a value that happens to begin with "--".
        if (a.rfind("--", 0) == 0) o.given.push_back(a);
        const bool has_value = i + 1 < argc;
        // Advances `i`, so a branch must call it exactly once: a second call would swallow the
        // next option. It does not test for the end of argv; the has_value branch has done so
        // before any caller is reached. The argument is taken as it is, so "--out --draw" names a
        // folder "--draw".
        auto value = [&]() { return argv[++i]; };
        auto bad = [&](const std::string &what) {
            std::fprintf(stderr, "arena: %s (see arena --help)\n", what.c_str());
            return false;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            // Ends the process as soon as it is read, so mistakes later on the line go unreported,
            // while one earlier on the line has already ended the parse.
            std::exit(0);
        } else if (a == "--version") {
            std::printf("arena %s\n", PLUGINS_VERSION);
            std::exit(0);
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--windowed") {
            o.windowed = true;
        } else if (a == "--watch") {
            o.watch = true;
        } else if (a == "--idle-player") {
            o.idle_player = true;
        } else if (a == "--reload") {
            o.reload = true;
        } else if (a == "--draw") {
            o.draw = true;
        } else if (a == "--record-states") {
            o.record_states = true;
        } else if (a == "--merge-reports") {
            while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) o.merge_reports.push_back(argv[++i]);
            // The loop above takes words up to the next one that starts with "--":
            // "--merge-reports a b --report c" collects a and b and leaves --report for the next
            // round.
            if (o.merge_reports.empty()) return bad("--merge-reports needs the folders of the shard reports");
        } else if (a == "--gauntlet") {
            o.gauntlet = true;
        } else if (a == "--ab") {
            // Needs two arguments after this one: at i = 1 with argc = 3 there is only argv[2],
            // and 1 + 2 >= 3 refuses it.
            if (i + 2 >= argc) return bad("--ab needs two weapon libraries, OLD and NEW");
            o.ab_old = argv[++i];
            o.ab_new = argv[++i];
        } else if (a == "--sprt") {
            o.sprt = true;
            // The words are optional, so a bare --sprt keeps the default bounds. Every word up to
            // the next "--" has to be a bound; on a bad one argv[i] is still that word, as
            // parse_bound's argument has moved `i` onto it.
            while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0)
                if (!parse_bound(argv[++i], o.bounds))
                    return bad("--sprt takes elo0=E elo1=E alpha=A beta=B (alpha and beta between 0 and 0.5), not " +
                               std::string(argv[i]));
        } else if (!is_value_option(a)) {
            return bad("unknown option: " + a);
        } else if (!has_value) {
            return bad(a + " needs a value");
        } else if (a == "--plugins") {
            o.plugins = value();
            o.plugins_given = true;
        } else if (a == "--ships") {
            if (!parse_int(value(), range_ships.low, range_ships.high, o.ships)) return bad("--ships takes 1 to 4096");
            o.ships_given = true;
        } else if (a == "--frames") {
            if (!parse_int(value(), range_frames.low, range_frames.high, o.frames))
                return bad("--frames takes a positive number");
        } else if (a == "--frame-ms") {
            if (!parse_int(value(), range_frame_ms.low, range_frame_ms.high, o.frame_ms))
                return bad("--frame-ms takes 1 to 1000");
        } else if (a == "--seed") {
            // parse_int can't serve here: the seed covers the full 64 bits, beyond what an int
            // holds.
            if (!parse_seed(value(), o.seed)) return bad("--seed takes a whole number from 0 to 18446744073709551615");
            o.seed_given = true;
        } else if (a == "--layout") {
            const std::string v = value();
            if (v == "spread")
                o.layout = Layout::spread;
            else if (v == "ring")
                o.layout = Layout::ring;
            else
                return bad("--layout takes spread or ring");
        } else if (a == "--loadout") {
            const std::string v = value();
            if (v == "spawn")
                o.loadout = Loadout::spawn;
            else if (v == "cycle")
                o.loadout = Loadout::cycle;
            else
                return bad("--loadout takes spawn or cycle");
        } else if (a == "--size") {
            if (!parse_size(value(), o.width, o.height)) return bad("--size takes WxH, from 160x120 to 8192x8192");
        } else if (a == "--out") {
            o.out = value();
        } else if (a == "--sheet") {
            if (!parse_int(value(), 1, 64, o.sheet)) return bad("--sheet takes 1 to 64");
        } else if (a == "--call-timeout") {
            char *end = nullptr;
            const char *text = value();
            o.call_timeout = std::strtod(text, &end);
            // Written as a negated range so that "nan" is refused: comparisons with it are false,
            // and the ! turns that into an error. A negative number is refused too, which keeps -1
            // free to mean that no timeout was given, while 0 is a real choice.
            if (!*text || *end || !(o.call_timeout >= 0.0 && o.call_timeout <= 86400.0))
                return bad("--call-timeout takes 0 to 86400 seconds");
        } else if (a == "--spawn-shield") {
            if (!parse_int(value(), range_spawn_shield.low, range_spawn_shield.high, o.spawn_shield))
                return bad("--spawn-shield takes 0 to 100000 frames");
        } else if (a == "--summary") {
            o.summary = value();
        } else if (a == "--video") {
            o.video = value();
            // A null means that this build can write video; otherwise the text is the reason to
            // print. It is asked before the file's ending, since no ending would help a build
            // without video.
            if (const char *missing = video_missing()) {
                std::fprintf(stderr, "arena: --video: %s\n", missing);
                return false;
            }
            if (!video_kind_known(o.video)) return bad("--video takes a .webm or .mp4 file");
        } else if (a == "--extra-weapon") {
            o.extra_weapon = value();
        } else if (a == "--record") {
            o.record = value();
        } else if (a == "--replay") {
            o.replay = value();
        } else if (a == "--export-raw") {
            o.export_raw = value();
        } else if (a == "--battle") {
            if (!parse_int(value(), 0, 100000000, o.battle)) return bad("--battle takes a battle index, 0 or more");
        } else if (a == "--tournament") {
            if (!parse_int(value(), range_ffa.low, range_ffa.high, o.tournament))
                return bad("--tournament takes 1 to 10000000 battles");
        } else if (a == "--duels" || a == "--max-pairs") {
            // Two names for one field: the later on the line wins, and `a` puts the name actually
            // typed into the message. pairs_given is kept beside the number because ab_agree may
            // put its own number into `duels`.
            if (!parse_int(value(), range_duels.low, range_duels.high, o.duels))
                return bad(a + " takes 1 to 1000000 seeds");
            o.pairs_given = true;
        } else if (a == "--rating-anchor") {
            o.rating_anchor = value();
        } else if (a == "--ab-names") {
            o.ab_names = value();
        } else if (a == "--extend") {
            o.extend = value();
        } else if (a == "--jobs") {
            if (!parse_int(value(), 1, 1024, o.jobs)) return bad("--jobs takes 1 to 1024");
        } else if (a == "--report") {
            o.report = value();
        } else if (a == "--battle-timeout") {
            if (!parse_int(value(), range_battle_seconds.low, range_battle_seconds.high, o.battle_timeout))
                return bad("--battle-timeout takes 1 to 1000000 seconds");
        } else if (a == "--shard") {
            if (!parse_shard(value(), o.shard, o.shards)) return bad("--shard takes K/N, 1 <= K <= N");
        }
    }
    return options_agree(o);
}

// Copies the options over and puts the tournament's values where none were given. Call it after
// options_settle: the seed, the report folder and the library paths are taken as they stand, and
// the labels are cut from --ab-names without the checks that ab_settle makes.
TournamentSetup options_tournament(const Options &o)
{
    TournamentSetup s;
    s.ffa = o.tournament;
    s.duel_seeds = o.duels;
    s.seed = o.seed;
    // 0 says that no number was asked for; passing o.ships itself would hand over the 8 meant for
    // a single battle.
    s.ships = o.ships_given ? o.ships : 0;
    // `frames` is -1 when not given, and 900 takes its place.
    s.frames = o.frames > 0 ? o.frames : 900;
    s.frame_ms = o.frame_ms;
    s.spawn_shield = o.spawn_shield;
    // Assigned only when given, so that the setup's own default isn't overwritten with an empty
    // name.
    if (!o.rating_anchor.empty()) s.rating_anchor = o.rating_anchor;
    s.layout = o.layout;
    s.plugins = o.plugins;
    s.plugins_given = o.plugins_given;
    s.extra_weapon = o.extra_weapon;
    s.jobs = o.jobs;
    s.battle_seconds = o.battle_timeout;
    s.shard = o.shard;
    s.shards = o.shards;
    s.draw = o.draw;
    s.width = o.width ? o.width : 800;
    s.height = o.height ? o.height : 600;
    s.report_dir = o.report;
    s.ab = !o.ab_old.empty();
    s.ab_old = o.ab_old, s.ab_new = o.ab_new;
    // "old,new" has its comma at 3 and gives "old" and "new". Without names the labels come from
    // the files, the same rule ab_settle used when it compared them, so both must change together.
    const size_t comma = o.ab_names.find(',');
    s.ab_old_name = comma == std::string::npos ? file_label(o.ab_old) : o.ab_names.substr(0, comma);
    s.ab_new_name = comma == std::string::npos ? file_label(o.ab_new) : o.ab_names.substr(comma + 1);
    s.gauntlet = o.gauntlet;
    s.sprt = o.sprt;
    s.bounds = o.bounds;
    s.extend_dir = o.extend;
    if (!o.extend.empty()) {
        // Undoes the 1 that ab_agree put into `duels` to mark an extension as a tournament:
        // without a number from the user, 0 goes on instead of a request for one pair.
        s.duel_seeds = o.pairs_given ? o.duels : 0;
        // o.report has a default and is never empty here, so whether the user chose a folder can
        // be seen only from the names given. If not, the report goes back to the folder it
        // continues.
        bool report_given = false;
        for (const std::string &g : o.given) report_given = report_given || g == "--report";
        if (!report_given) s.report_dir = o.extend;
    }
    return s;
}

// An A/B run's libraries absolute and there, and labels that tell them apart.
static bool ab_settle(Options &o)
{
    // The loop runs over pointers so that the absolute path is written back into `o`. A folder
    // under the right name is refused as well, because a regular file is asked for.
    for (std::string *path : {&o.ab_old, &o.ab_new}) {
        *path = fs::absolute(*path).lexically_normal().string();
        std::error_code ec;
        if (!fs::is_regular_file(*path, ec)) {
            std::fprintf(stderr, "arena: --ab: %s is missing\n", path->c_str());
            return false;
        }
    }
    std::error_code ec;
    // Compares the files themselves and not their paths, so a symbolic or hard link to the same
    // library is caught. It comes after both files were found, since it can't compare a missing
    // one.
    if (fs::equivalent(o.ab_old, o.ab_new, ec)) {
        std::fprintf(stderr, "arena: --ab: OLD and NEW are one file (%s); copy one to compare a weapon with itself\n",
                     o.ab_old.c_str());
        return false;
    }
    std::string old_name = file_label(o.ab_old), new_name = file_label(o.ab_new);
    if (!o.ab_names.empty()) {
        const size_t comma = o.ab_names.find(',');
        // Exactly one comma: "a" has none and "a,b,c" has a second. options_tournament cuts at the
        // first comma and relies on this, or the second label would become "b,c".
        if (comma == std::string::npos || o.ab_names.find(',', comma + 1) != std::string::npos) {
            std::fprintf(stderr, "arena: --ab-names takes OLDNAME,NEWNAME\n");
            return false;
        }
        old_name = o.ab_names.substr(0, comma), new_name = o.ab_names.substr(comma + 1);
    }
    // Files of one name in two folders, such as old/Drusk.so and new/Drusk.so, both give "Drusk"
    // and end here unless --ab-names tells them apart. Names such as ",new" fail on the empty
    // half.
    if (old_name == new_name || old_name.empty() || new_name.empty()) {
        std::fprintf(stderr,
                     "arena: --ab: OLD and NEW would both be labelled '%s' (%s and %s); name them with --ab-names "
                     "OLDNAME,NEWNAME\n",
                     old_name.c_str(), o.ab_old.c_str(), o.ab_new.c_str());
        return false;
    }
    // Holds for labels taken from the file names too, so a library named like one of these weapons
    // needs --ab-names even when its rival's label differs.
    for (int w = 0; w < SLOT_COUNT; ++w)
        for (const std::string &name : {old_name, new_name})
            if (name == weapon_name(w)) {
                std::fprintf(stderr,
                             "arena: --ab: the label %s is one of the four weapons'; give another with "
                             "--ab-names\n",
                             name.c_str());
                return false;
            }
    return true;
}

// Call it after options_parse and before the working directory changes: fs::absolute resolves
// against the current directory, so run later it would point relative paths into the plug-in
// folder. It stops at the first failure, with the earlier paths already rewritten.
bool options_settle(Options &o)
{
    // Decided by seed_given and not by a seed of 0, because --seed 0 is a valid request for a
    // repeatable battle.
    if (!o.seed_given) o.seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    // The default may itself be relative, so it is filled in before the next line makes the folder
    // absolute.
    if (o.plugins.empty()) o.plugins = default_plugin_dir();
    o.plugins = fs::absolute(o.plugins).string();
    if (!o.extra_weapon.empty()) {
        o.extra_weapon = fs::absolute(o.extra_weapon).string();
        // The example weapon of the docs is a target of its own, which a
        // build of the arena alone leaves out.
        std::error_code ec;
        if (!fs::exists(o.extra_weapon, ec)) {
            const fs::path file = fs::path(o.extra_weapon);
            std::fprintf(stderr, "arena: --extra-weapon: %s is missing%s\n", o.extra_weapon.c_str(),
                         file.filename() == "Ember.so"
                             ? " (the example weapon: cmake --build <build folder> --target Ember)"
                             : "");
            return false;
        }
    }
    o.report = fs::absolute(o.report).lexically_normal().string();
    if (!o.extend.empty()) o.extend = fs::absolute(o.extend).lexically_normal().string();
    // ab_settle takes both paths for granted and would report an empty one as missing, so it is
    // called for A/B runs alone.
    if (!o.ab_old.empty() && !ab_settle(o)) return false;
    for (std::string &dir : o.merge_reports) dir = fs::absolute(dir).lexically_normal().string();
    if (!o.replay.empty()) o.replay = fs::absolute(o.replay).string();
    for (auto [path, what] :
         {std::pair{&o.summary, "the summary"}, std::pair{&o.video, "the video"}, std::pair{&o.record, "the replay"}}) {
        // An empty path means the option wasn't given; made absolute, it would turn into the
        // current directory and fail the write test.
        if (path->empty()) continue;
        *path = fs::absolute(*path).string();
        std::string error;
        // The video may go into the picture folder, which the arena creates.
        std::error_code ec;
        // Comparing the address picks the video out of the three. The folder must exist before
        // check_writable, whose fopen creates files but not folders. An error here is dropped
        // because the write test then fails and gives the reason. For the summary and the replay a
        // missing folder is refused.
        if (path == &o.video) fs::create_directories(fs::path(*path).parent_path(), ec);
        if (!check_writable(*path, error)) {
            std::fprintf(stderr, "arena: cannot write %s %s: %s\n", what, path->c_str(), error.c_str());
            return false;
        }
    }
    return true;
}
