// plugin_check.cpp - plugin-check: loads any library built for the ship and
// weapon contract (contract/shiprec.h) as a host does and reports, one line
// per check, whether it keeps the contract. Exit status 0 only when every
// check holds.
//
// The checks run in a child process the parent watches: a plug-in that
// crashes, ends the host (exit, a fatal runtime error) or never returns from
// a call still gets a report that says where, and a FAIL.
#include "battery.h"       // the standard battery and its watch
#include "check_clock.h"   // the second load's clock, moved
#include "child_watch.h"   // the child, its time bound, its crash report
#include "elf_exports.h"   // the names the file exports
#include "gl_context.h"    // the host's OpenGL context
#include "gl_recorder.h"   // the GL calls of a load
#include "host_process.h"  // library_is_mapped, capture_stderr
#include "plugin_loader.h" // the host-side loader
#include "process_watch.h" // the process state every load and call must leave

#include <GL/gl.h>    // stack depths and error flag of a load
#include <cxxabi.h>   // a C++ name shown as the author wrote it
#include <sys/stat.h> // stat: why a path is no file
#include <unistd.h>   // chdir

#include <algorithm>  // find
#include <cerrno>     // ENAMETOOLONG and the other reasons a path is no file
#include <cstdio>     // the report
#include <cstdlib>    // free of a demangled name, strtod, getenv
#include <cstring>    // strcmp, strsignal, strerror
#include <filesystem> // absolute paths, the library's folder, a link's target
#include <span>       // the export list of a kind
#include <string>
#include <vector>

namespace fs = std::filesystem;

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static const char *const ship_exports[] = {PLUGIN_SHIP_EXPORTS(PLUGIN_EXPORT_NAME)};
static const char *const weapon_exports[] = {PLUGIN_WEAPON_EXPORTS(PLUGIN_EXPORT_NAME)};
static constexpr double kDefaultTimeout = 10.0; // seconds a load or a call may take
// The second load's clock is this far ahead: not a whole number of seconds,
// minutes, hours or days, so a seed from any of them differs.
static constexpr double kClockShift = 3661.5;

static const char *const usage_text =
    "usage: plugin-check [--kind ship|weapon] [--timeout S] [--] PATH\n"
    "       plugin-check --version\n"
    "  Loads the plug-in library PATH as a host does (the folder of PATH as the\n"
    "  working directory, an OpenGL context current) and checks the contract:\n"
    "  exports, start-up, record discipline, results, determinism, unload, GL\n"
    "  hygiene, process state; reports the cost of each export. The kind is\n"
    "  guessed from the exports when not given. A load or an export call that has\n"
    "  not returned after S seconds (default 10) fails the check. -- ends the\n"
    "  options.\n"
    "  Exit status: 0 when every check holds, 1 when one fails, 2 for a usage error.\n";

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static bool all_hold = true;

// What the checks are given, for the child.
struct Request {
    std::string path;
    std::string empty_dir; // made and removed by the parent
    bool kind_given = false;
    Kind kind = Kind::weapon;
};
static Request request;

//----------------------------------------------------------------------------
// Report
//----------------------------------------------------------------------------
// `text` with its control characters written as escapes (\n, \x1b): a
// file name, or a plug-in's message, cannot start a line of the report.
static std::string printable(const std::string &text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c >= 0x20 && c != 0x7F) {
            out += char(c);
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\x%02x", c);
        out += escape;
    }
    return out;
}

// A path as the report shows it: in quotes, escaped.
static std::string shown_path(const std::string &path)
{
    std::string inner;
    for (const char c : path) inner += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return "\"" + printable(inner) + "\"";
}

static void row(const char *check, const char *status, const std::string &detail)
{
    if (std::strcmp(status, "FAIL") == 0) all_hold = false;
    std::printf("%-18s %-5s %s\n", check, status, printable(detail).c_str());
    std::fflush(stdout);
}

static void more(const std::string &detail)
{
    std::printf("%-18s %-5s   %s\n", "", "", printable(detail).c_str());
    std::fflush(stdout);
}

static void fault_rows(const char *check, const std::string &summary, const FaultList &faults)
{
    row(check, "FAIL", summary);
    for (const std::string &f : faults.first) more(f);
    if (faults.count > long(faults.first.size()))
        more("... " + std::to_string(faults.count - long(faults.first.size())) + " more");
}

static std::string joined(const std::vector<std::string> &items, const char *sep = ", ")
{
    std::string out;
    for (const std::string &s : items) out += (out.empty() ? "" : sep) + s;
    return out;
}

//----------------------------------------------------------------------------
// Exports
//----------------------------------------------------------------------------

// What an unexpected export may be: a decorated or C++ form of a contract name.
static std::string explain_export(const std::string &name, const std::vector<std::string> &missing)
{
    int status = 0;
    char *demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    std::string plain = status == 0 && demangled ? demangled : "";
    std::free(demangled);
    if (!plain.empty()) {
        for (const std::string &m : missing)
            if (plain.rfind(m + "(", 0) == 0) return name + " (the C++ name of " + plain + ": declare it extern \"C\")";
        return name + " (C++: " + plain + ")";
    }
    // Decorated: _name@N (stdcall), name@N, or a leading underscore.
    std::string core = name;
    if (const size_t at = core.find('@'); at != std::string::npos) core.erase(at);
    if (!core.empty() && core[0] == '_') core.erase(0, 1);
    for (const std::string &m : missing)
        if (core == m) return name + " (a decorated " + m + ": the contract binds the exact, undecorated name)";
    return name;
}

static bool has(const std::vector<std::string> &names, const char *name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The contract's export names of a kind.
static std::span<const char *const> exports_of(Kind kind)
{
    if (kind == Kind::ship) return ship_exports;
    return weapon_exports;
}

static bool listed(std::span<const char *const> list, const std::string &name)
{
    for (const char *n : list)
        if (name == n) return true;
    return false;
}

// The kind a set of names belongs to, from the exports only one kind has
// (in_fig_lib, cd_wep_tst, ...), in any form; false when they do not tell.
static bool guess_kind(const std::vector<std::string> &names, Kind &kind)
{
    auto loose = [&](const char *name) {
        for (const std::string &n : names)
            if (n.find(name) != std::string::npos) return true;
        return false;
    };
    auto own_names_shown = [&](Kind own, Kind other) {
        int shown = 0;
        for (const char *name : exports_of(own))
            if (!listed(exports_of(other), name)) shown += loose(name);
        return shown;
    };
    const int ship = own_names_shown(Kind::ship, Kind::weapon);
    const int weapon = own_names_shown(Kind::weapon, Kind::ship);
    if (ship > 0 && weapon == 0)
        kind = Kind::ship;
    else if (weapon > 0 && ship == 0)
        kind = Kind::weapon;
    else
        return false;
    return true;
}

// A missing export the library defines as a C++ function it does not
// export (the author forgot extern "C"): what to write instead, or "".
static std::string hidden_cxx(const std::string &missing, const std::vector<std::string> &hidden)
{
    for (const std::string &name : hidden) {
        int status = 0;
        char *demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
        const std::string plain = status == 0 && demangled ? demangled : "";
        std::free(demangled);
        if (plain.rfind(missing + "(", 0) == 0) {
            return "the library has the C++ function " + plain + " (symbol " + name +
                   "), which no host can bind by the name " + missing + ": declare it extern \"C\" (PLUGIN_EXPORT)";
        }
    }
    return "";
}

// The exports row; true when every name of the kind is there.
static bool check_exports(const ElfFunctions &functions, Kind kind)
{
    const std::vector<std::string> &names = functions.exported;
    const std::span<const char *const> expected = exports_of(kind);
    std::vector<std::string> missing, others;
    for (const char *name : expected)
        if (!has(names, name)) missing.push_back(name);
    for (const std::string &n : names)
        if (n != PLUGIN_STARTUP_STATUS && !listed(expected, n)) others.push_back(n);
    std::vector<std::string> explained;
    explained.reserve(others.size());
    for (const std::string &o : others) explained.push_back(explain_export(o, missing));
    const char *kind_name = kind == Kind::ship ? "ship" : "weapon";
    std::vector<std::string> unbound;
    for (const char *name : expected)
        if (has(functions.unbound, name)) unbound.push_back(name);
    if (missing.empty() && !unbound.empty()) {
        row("exports", "FAIL",
            "in the symbol table but not found through " + functions.lookup + ": " + joined(unbound) +
                " (no host's dlsym can bind them)");
        return false;
    }
    if (!missing.empty()) {
        row("exports", "FAIL", "missing: " + joined(missing));
        if (!explained.empty()) more("unexpected: " + joined(explained));
        for (const std::string &m : missing)
            if (const std::string hint = hidden_cxx(m, functions.hidden); !hint.empty()) more(hint);
        return false;
    }
    std::string detail = "the " + std::to_string(expected.size()) + " " + kind_name + " exports, exact and undecorated";
    detail += has(names, PLUGIN_STARTUP_STATUS) ? "; plugin_startup_status (expected)"
                                                : "; no plugin_startup_status: a failed start-up cannot fail the load";
    row("exports", "ok", detail);
    if (!explained.empty()) more("also exports: " + joined(explained));
    return true;
}

//----------------------------------------------------------------------------
// Loading
//----------------------------------------------------------------------------
struct Load {
    int status = PLUGIN_NOT_OPENED;
    PluginLib lib{};
    std::string message, stderr_text;
    std::vector<uint32_t> textures; // names its start-up generated
    FaultList gl_faults;
};

// The process state after a load or a close, its faults added to `faults`.
static void watch_process(const char *site, FaultList &faults)
{
    if (const std::string thread = process_watch_thread_left(site); !thread.empty()) throw ChecksStopped{thread};
    for (const std::string &f : process_watch_check(site, true)) faults.add(f);
}

// Opens `path` through the loader with the context current, from the
// working directory the caller chose, catching what it writes to standard
// error and the GL calls of its start-up.
static Load load(const std::string &path, FaultList &process_faults)
{
    Load l;
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint depth_before = 0, depth_after = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_before);
    std::vector<GlCall> calls;
    l.stderr_text = capture_stderr([&] {
        glrec::start();
        l.status = plugin_open(path.c_str(), &l.lib);
        calls = glrec::stop();
    });
    watch_process(l.status == PLUGIN_LOADED ? "its start-up" : "its failed load", process_faults);
    while (!l.stderr_text.empty() && l.stderr_text.back() == '\n') l.stderr_text.pop_back();
    l.message = plugin_loader_message();
    for (const GlCall &c : glrec::only(calls, "glGenTextures"))
        if (c.args.size() > 1 && c.args[0] > 0) l.textures.push_back(uint32_t(c.args[1]));
    if (const GLenum e = glGetError(); e != GL_NO_ERROR) {
        char text[96];
        std::snprintf(text, sizeof text, "load: GL error 0x%04X after the start-up", e);
        l.gl_faults.add(text);
    }
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth_after);
    if (depth_after != depth_before) l.gl_faults.add("load: modelview stack depth changed by the start-up");
    return l;
}

// Closes a load; true when the library really left the process.
static bool unload(Load &l, const std::string &path, FaultList &process_faults)
{
    plugin_close(&l.lib);
    watch_process("its close", process_faults);
    return !library_is_mapped(path);
}

static bool bind(const Load &l, Kind kind, BoundPlugin &out)
{
    out.kind = kind;
    out.own_textures = l.textures;
    return kind == Kind::ship ? plugin_bind_ship(&l.lib, &out.ship) == 0 : plugin_bind_weapon(&l.lib, &out.weapon) == 0;
}

//----------------------------------------------------------------------------
// Comparing two loads
//----------------------------------------------------------------------------

// The first call at which two runs differ, as text; "" when they agree. With
// `seeded` the particle drawing is compared by its calls' names only.
static std::string first_difference(const BatteryRun &a, const BatteryRun &b, bool seeded)
{
    if (a.calls.size() != b.calls.size())
        return "the loads made " + std::to_string(a.calls.size()) + " and " + std::to_string(b.calls.size()) + " calls";
    const size_t per_call = size_t(a.ships) * kRecordBytes;
    for (size_t k = 0; k < a.calls.size(); ++k) {
        const CallTrace &x = a.calls[k], &y = b.calls[k];
        char site[128];
        std::snprintf(site, sizeof site, "call %zu, %s (frame %d%s%s)", k + 1, battery_export_name(x.fn), x.frame,
                      x.ship >= 0 ? ", ship " : "", x.ship >= 0 ? std::to_string(x.ship).c_str() : "");
        if (x.result != y.result)
            return std::string(site) + ": returned " + std::to_string(x.result) + ", then " + std::to_string(y.result);
        const uint8_t *ra = a.records.data() + k * per_call, *rb = b.records.data() + k * per_call;
        if (std::memcmp(ra, rb, per_call) != 0) {
            size_t i = 0;
            while (ra[i] == rb[i]) ++i;
            return std::string(site) + ": ship " + std::to_string(i / kRecordBytes) + " field " +
                   record_field_at(i % kRecordBytes) + " differs";
        }
        const bool full = !seeded || std::strcmp(battery_export_name(x.fn), "dr_fig_lib") == 0;
        if (x.gl_count != y.gl_count || (full ? x.gl_full != y.gl_full : x.gl_names != y.gl_names))
            return std::string(site) + ": GL call stream differs (" + std::to_string(x.gl_count) + " and " +
                   std::to_string(y.gl_count) + " calls)";
    }
    return "";
}

// A ship plug-in whose spawn draws differ between two fresh loads seeds its
// generator from something that changes: the clock.
static bool spawn_differs(const BatteryRun &a, const BatteryRun &b) { return a.first_spawn != b.first_spawn; }

static long gl_calls(const BatteryRun &r)
{
    long n = 0;
    for (const CallTrace &t : r.calls) n += t.gl_count;
    return n;
}

//----------------------------------------------------------------------------
// The checks
//----------------------------------------------------------------------------
static void not_run(const char *check, const std::string &why) { row(check, "skip", "not run: " + why); }

// The child's verdict: the parent prints it once it has seen every row.
static int verdict() { return all_hold ? 0 : 1; }

// What the loads of one check session found.
struct Session {
    std::string path, folder;
    Kind kind = Kind::weapon;
    bool bound = false; // the exports of the kind could be bound
    std::string bind_message;
    bool unmapped = true;     // the library left the process at every close
    FaultList load_faults;    // GL faults of the first start-up
    FaultList process_faults; // of the loads and closes
    BatteryRun runs[3];       // two fresh loads compared, a third for the cost
};

// One more fresh load in the library's folder, with battery run `n`.
static void load_and_play(Session &s, int n)
{
    battery_note(n == 2 ? "loading for the cost run" : "loading again");
    Load l = load(s.path, s.process_faults);
    if (l.status != PLUGIN_LOADED) return;
    BoundPlugin bound;
    if (s.bound && bind(l, s.kind, bound)) s.runs[n] = battery_run(bound, n != 2);
    s.unmapped = unload(l, s.path, s.process_faults) && s.unmapped;
}

// Start-up in the library's own folder (then the first battery) and in an
// empty one. False when it does not load at all.
static bool check_startup(Session &s)
{
    battery_note("loading in its folder");
    if (chdir(s.folder.c_str()) != 0) return row("start-up", "FAIL", "cannot enter " + s.folder), false;
    process_watch_baseline();
    Load first = load(s.path, s.process_faults);
    if (first.status != PLUGIN_LOADED) {
        row("start-up", "FAIL", "does not load in its folder: " + first.message);
        if (!first.stderr_text.empty()) more("standard error: " + first.stderr_text);
        return false;
    }
    s.load_faults = first.gl_faults;
    BoundPlugin bound;
    s.bound = bind(first, s.kind, bound);
    s.bind_message = plugin_loader_message();
    if (s.bound) s.runs[0] = battery_run(bound, true);
    battery_note("unloading");
    s.unmapped = unload(first, s.path, s.process_faults);

    const char *empty_dir = request.empty_dir.c_str();
    if (!*empty_dir || chdir(empty_dir) != 0) {
        row("start-up", "FAIL", "cannot make an empty folder to load it in");
        return true;
    }
    process_watch_baseline();
    battery_note("loading in an empty folder");
    Load bare = load(s.path, s.process_faults);
    std::string detail = "loads in its folder with the context current; in an empty folder ";
    bool ok = true;
    if (bare.status == PLUGIN_LOADED) {
        detail += "it loads too (it reads no file)";
        s.unmapped = unload(bare, s.path, s.process_faults) && s.unmapped;
    } else if (bare.status > 0) {
        detail += "the load fails with runtime error " + std::to_string(bare.status);
        if (bare.stderr_text.empty()) ok = false, detail += ", but no runtime error text was shown";
        s.unmapped = !library_is_mapped(s.path) && s.unmapped;
    } else {
        ok = false;
        detail += "the system loader refused it: " + bare.message;
    }
    if (chdir(s.folder.c_str()) != 0) ok = false;
    process_watch_baseline();
    row("start-up", ok ? "ok" : "FAIL", detail);
    if (!bare.stderr_text.empty()) more("shown: " + bare.stderr_text);
    return true;
}

static void report_record_discipline(const Session &s)
{
    const BatteryRun &r = s.runs[0];
    char detail[320];
    if (s.kind == Kind::ship)
        std::snprintf(detail, sizeof detail,
                      "%zu calls, %d frames, %d records in guarded buffers (lists of 3 and 4): %d deaths, %d respawns",
                      r.calls.size(), r.frames, r.ships, r.deaths, r.respawns);
    else
        std::snprintf(detail, sizeof detail,
                      "%zu calls, %d frames, %d records in guarded buffers (lists of 3, 4 and 0): %d shots fired, "
                      "%d hits, %d deaths, %d respawns",
                      r.calls.size(), r.frames, r.ships, r.fired, r.hits, r.deaths, r.respawns);
    if (r.record_faults.count)
        fault_rows("record discipline", std::string(detail) + "; writes outside the fields:", r.record_faults);
    else
        row("record discipline", "ok", std::string(detail) + "; nothing written outside the fields");
}

// The results the contract bounds: a weapon's firing byte and shot count.
static void report_results(const Session &s)
{
    if (s.kind != Kind::weapon) return;
    const BatteryRun &r = s.runs[0];
    if (r.result_faults.count)
        fault_rows("results", "outside what the contract allows:", r.result_faults);
    else
        row("results", "ok",
            "wp_add_new returned 0 or 1; get_wpcol was never negative and rose only as shots were fired");
}

// What the loads, closes and calls left of the host's process.
static void report_process(const Session &s)
{
    // Each load repeats the first one's faults: those are shown once.
    FaultList faults;
    auto merge = [&](const FaultList &more_faults) {
        for (const std::string &f : more_faults.first)
            if (std::find(faults.first.begin(), faults.first.end(), f) == faults.first.end()) faults.add(f);
        faults.count += more_faults.count - long(more_faults.first.size());
    };
    merge(s.process_faults);
    for (const BatteryRun &r : s.runs) merge(r.process_faults);
    if (faults.count)
        fault_rows("process", "the host's process not left as it was:", faults);
    else
        row("process", "ok",
            "after every load, close and call: the working directory, the x87 control word and MXCSR, the signal "
            "handlers and mask and the standard descriptors as the host set them; no process started, no thread "
            "left running");
}

static void report_determinism(const Session &s)
{
    const BatteryRun &a = s.runs[0], &b = s.runs[1];
    if (b.calls.empty()) return row("determinism", "FAIL", "the second load did not load or bind");
    const bool seeded = s.kind == Kind::ship && spawn_differs(a, b);
    const std::string diff = first_difference(a, b, seeded);
    const std::string calls = " (" + std::to_string(gl_calls(a)) + " GL calls)";
    if (!diff.empty()) {
        row("determinism", "FAIL", "two fresh loads given the same calls differ: " + diff);
        more("the second load's clock was 3,661.5 s ahead: numbers drawn from a seed taken from the clock differ so");
    } else if (seeded)
        row("determinism", "ok",
            "seeded from the clock: the spawn differs between loads; after the host settles each spawn, the records "
            "match call by call, the ship drawing in full and the particle drawing by its calls' names" +
                calls);
    else
        row("determinism", "ok",
            "two fresh loads: the same records and results after every call, the same GL call stream" + calls);
}

static void report_unload(const Session &s)
{
    bool fresh = true;
    for (const BatteryRun &r : s.runs)
        if (s.kind == Kind::weapon && !r.calls.empty() && r.first_wpcol != 0) fresh = false;
    std::string detail = s.unmapped ? "the library left the process at every close"
                                    : "the library stayed mapped after a close: module state would carry over";
    if (s.kind == Kind::weapon && s.bound)
        detail += fresh ? "; every new load started with no shots" : "; a new load started with shots in its list";
    row("unload", s.unmapped && fresh ? "ok" : "FAIL", detail);
}

static void report_gl_hygiene(const Session &s)
{
    const BatteryRun &r = s.runs[0];
    FaultList faults = s.load_faults;
    for (const std::string &f : r.gl_faults.first) faults.add(f);
    faults.count += r.gl_faults.count - long(r.gl_faults.first.size());
    if (faults.count)
        fault_rows("GL hygiene", "matrix stacks or the GL error flag not left clean:", faults);
    else if (s.bound)
        row("GL hygiene", "ok", "after every call the matrix stacks are back and the GL error flag is clear");
    else
        not_run("GL hygiene", "no battery");
    for (const auto &[fn, changes] : r.state_left)
        if (!changes.empty())
            row("  state left", "info", fn + ": " + joined(std::vector<std::string>(changes.begin(), changes.end())));
}

static void report_cost(const Session &s)
{
    std::vector<std::string> figures;
    for (const auto &[fn, cost] : s.runs[2].cost_us) {
        char text[64];
        std::snprintf(text, sizeof text, "%s %.2f", fn.c_str(), cost.first / double(cost.second));
        figures.push_back(text);
    }
    if (!figures.empty()) row("cost", "info", "microseconds per call: " + joined(figures));
}

// The folder each load runs in: the folder of the path as given. A link is
// not resolved (a host given that path loads it so); the report says where
// the library itself is.
static void print_folder(const std::string &path, const std::string &folder)
{
    std::error_code ec;
    std::printf("working directory: %s", shown_path(folder).c_str());
    if (fs::is_symlink(path, ec)) {
        const fs::path target = fs::canonical(path, ec);
        std::printf(" (the folder of the link; the library is %s)", ec ? "?" : shown_path(target.string()).c_str());
    }
    std::printf("\n");
}

static int run_checks_in_order();

static int run_checks()
{
    try {
        return run_checks_in_order();
    } catch (const ChecksStopped &stop) {
        row("process", "FAIL", stop.why);
        more("the checks stop here: no host can go on with a plug-in's thread running beside it");
        return verdict();
    }
}

static int run_checks_in_order()
{
    const std::string &path = request.path;
    Kind kind = request.kind;
    std::printf("plugin-check: %s\n", shown_path(path).c_str());
    ElfFunctions functions;
    std::string error;
    if (!elf_read_functions(path, functions, error)) {
        row("exports", "FAIL", error);
        return verdict();
    }
    const std::vector<std::string> &names = functions.exported;
    if (!request.kind_given && !guess_kind(names, kind)) {
        row("exports", "FAIL", "the exports tell neither kind (" + joined(names) + "); pass --kind");
        return verdict();
    }
    const std::string folder = fs::path(path).parent_path().string();
    print_folder(path, folder);
    std::printf("kind: %s%s\n\n", kind == Kind::ship ? "ship" : "weapon",
                request.kind_given ? "" : " (guessed from its exports)");
    std::printf("%-18s %-5s %s\n", "check", "", "detail");
    const bool exports_ok = check_exports(functions, kind);

    battery_note("creating the OpenGL context");
    if (gl_context_create(256, 256) != 0) {
        row("start-up", "FAIL", "no headless OpenGL context on this machine: nothing can be loaded");
        return verdict();
    }
    Session s;
    s.path = path;
    s.folder = folder;
    s.kind = kind;
    if (!check_startup(s)) {
        for (const char *c : {"record discipline", "determinism", "unload", "GL hygiene", "cost"})
            not_run(c, "it does not load");
        return verdict();
    }
    // The second load's clock runs ahead, so a seed from the clock differs.
    check_clock_shift(s.path.c_str(), kClockShift);
    load_and_play(s, 1);
    check_clock_shift(s.path.c_str(), 0);
    load_and_play(s, 2);
    battery_note("reporting");
    if (s.bound) {
        report_record_discipline(s);
        report_results(s);
        report_determinism(s);
    } else {
        const std::string why = std::string(exports_ok ? "its exports could not be bound" : "the exports row failed") +
                                " (" + s.bind_message + ")";
        for (const char *c : {"record discipline", "determinism"}) not_run(c, why);
    }
    report_unload(s);
    report_gl_hygiene(s);
    report_process(s);
    report_cost(s);
    return verdict();
}

//----------------------------------------------------------------------------
// Entry
//----------------------------------------------------------------------------

// The rows of how the child ended when that was not with its whole report.
static void report_ending(const ChildEnd &end, double timeout_s)
{
    const std::string during = end.step.empty() ? "?" : end.step;
    if (end.timed_out) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", timeout_s);
        row("aborted", "FAIL", std::string("did not return within ") + seconds + " s: " + during);
        more("the checker ended it (--timeout S sets the bound of each load and call)");
    } else if (end.signaled) {
        row("aborted", "FAIL",
            "the host was killed by signal " + std::to_string(end.code) + " (" + strsignal(end.code) +
                ") during: " + during);
        if (!end.crash.empty()) more(end.crash);
    } else if (end.report_ended) {
        row("aborted", "FAIL",
            "the host ended with exit code " + std::to_string(end.code) + " after a report that gave " +
                std::to_string(end.report_status));
    } else if (end.finished) {
        const std::string after =
            end.last_check.empty() ? "before its first row" : "after the " + end.last_check + " row";
        row("aborted", "FAIL",
            "the report stopped " + after + " without its end (exit code " + std::to_string(end.code) +
                ") during: " + during);
        more("its rows are not all here: the channel to the checker was closed or the host ended early");
    } else {
        const bool runtime_error = end.code == 2 || end.code == 100 || end.code == 203;
        row("aborted", "FAIL",
            "the plug-in ended the host with exit code " + std::to_string(end.code) +
                (runtime_error ? " (a fatal runtime error inside an export)" : "") + " during: " + during);
        if (!runtime_error) more("a plug-in must return from every call; it called exit or left the process");
    }
    if (!end.fault.empty()) more("the first fault of the process: " + end.fault);
}

// Why `path` is no file to check, or "" when it is one.
static std::string not_a_file(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) ? "" : S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file";
    if (errno == ENAMETOOLONG)
        return "is too long for the system (" + std::to_string(path.size()) +
               " bytes; a name in it, or the whole "
               "path, is longer than the system allows)";
    return std::string("cannot be reached: ") + std::strerror(errno);
}

static int usage_error(const std::string &what)
{
    std::fprintf(stderr, "plugin-check: %s\n%s", printable(what).c_str(), usage_text);
    return 2;
}

int main(int argc, char **argv)
{
    double timeout_s = kDefaultTimeout;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (!options_end && (a == "--help" || a == "-h")) {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (!options_end && a == "--version") {
            std::printf("plugin-check %s\n", PLUGINS_VERSION);
            return 0;
        }
        if (!options_end && a == "--") {
            options_end = true;
        } else if (!options_end && a == "--kind") {
            if (i + 1 >= argc) return usage_error("--kind needs a value: ship or weapon");
            const std::string v = argv[++i];
            if (v != "ship" && v != "weapon") return usage_error("--kind takes ship or weapon");
            request.kind = v == "ship" ? Kind::ship : Kind::weapon;
            request.kind_given = true;
        } else if (!options_end && a == "--timeout") {
            if (i + 1 >= argc) return usage_error("--timeout needs a value: seconds");
            char *end = nullptr;
            const char *v = argv[++i];
            timeout_s = std::strtod(v, &end);
            if (end == v || *end || !(timeout_s > 0) || timeout_s > 86400)
                return usage_error(std::string("--timeout takes seconds, more than 0: not ") + v);
        } else if (request.path.empty() && (options_end || a.rfind('-', 0) != 0 || a == "-")) {
            request.path = a;
        } else {
            return usage_error("unexpected argument " + shown_path(a));
        }
    }
    if (request.path.empty()) {
        std::fputs(usage_text, stderr);
        return 2;
    }
    if (const std::string why = not_a_file(request.path); !why.empty()) {
        std::fprintf(stderr, "plugin-check: %s %s\n", shown_path(request.path).c_str(), why.c_str());
        return 2;
    }
    request.path = fs::absolute(request.path).lexically_normal().string();
    // A fatal runtime error would otherwise wait for a click on a message box.
    unsetenv("DISPLAY");

    // The empty folder of a load is the parent's: it is removed however the
    // child ends.
    const char *tmp = std::getenv("TMPDIR");
    std::string empty_dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/plugin-check-XXXXXX";
    if (mkdtemp(empty_dir.data())) request.empty_dir = empty_dir;

    child_name_addresses(battery_name_address);
    const ChildEnd end = child_run(run_checks, timeout_s);
    std::error_code ec;
    if (!request.empty_dir.empty()) fs::remove_all(request.empty_dir, ec);
    const bool whole = end.report_ended && !end.timed_out && !end.signaled && end.code == end.report_status;
    if (!whole) report_ending(end, timeout_s);
    if (end.processes_left)
        row("processes", "FAIL",
            std::to_string(end.processes_left) + " process" + (end.processes_left == 1 ? "" : "es") +
                " the plug-in started outlived the checks: the checker ended them");
    const bool pass = whole && end.report_status == 0 && !end.fail_seen && all_hold;
    std::printf("\nverdict: %s\n", pass ? "PASS (every check holds)" : "FAIL");
    return pass ? 0 : 1;
}
