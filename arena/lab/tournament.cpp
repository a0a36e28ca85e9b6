// tournament.cpp - playing a tournament's battles on worker processes.
//
// Each worker is a fork of the arena made before any plug-in is loaded. It
// takes one battle at a time from its job pipe, loads the five plug-ins
// afresh for it (the ship plug-in's clock pinned to the battle's seed, so
// the battle is the one `arena --headless --seed S` plays), plays it with
// the empty GL entry points (gl_null.h) unless asked to draw, unloads them
// and sends back the battle's row as a line of text. The parent keeps every
// worker busy, files each row by its battle index and builds the report
// from the rows alone, so neither the number of workers nor the order in
// which battles finish shows in it.
//
// Ctrl-C: the workers ignore it (the terminal sends it to them too); the
// parent stops handing out battles and waits for the running ones, and a
// second Ctrl-C ends them. The report of the finished battles is written
// either way, marked incomplete.
#include "tournament.h"

#include "battle.h"            // battle_load, battle_start, battle_frame
#include "gl_context.h"        // the worker's offscreen context, when it draws
#include "gl_null.h"           // the empty entry points
#include "host_clock.h"        // the ship plug-in's time of day from the seed
#include "host_process.h"      // library_is_mapped: a closed plug-in has left
#include "sha256.h"            // the plug-in files' hashes
#include "time_left.h"         // the progress line's time left
#include "tournament_ab.h"     // an A/B run's test, as it runs
#include "tournament_html.h"   // report.html
#include "tournament_report.h" // the report
#include "view.h"              // the drawing of a battle, when it draws

#include <GL/gl.h> // glFinish: a drawn frame includes its drawing

#include <fcntl.h>    // O_CLOEXEC
#include <poll.h>     // the workers' rows
#include <sched.h>    // the cores this process may use
#include <signal.h>   // Ctrl-C, a broken pipe
#include <sys/wait.h> // the workers' ends
#include <unistd.h>   // fork, pipe, read, write

#include <algorithm>  // min, max, sort
#include <chrono>     // battles per second
#include <cstdio>     // the progress line
#include <cstring>    // strerror
#include <climits>    // INT_MAX: a run without a stop
#include <filesystem> // the report folder
#include <functional> // a run's look at each row
#include <set>        // shard numbers seen

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static volatile sig_atomic_t interrupts = 0; // Ctrl-C presses during the run

//----------------------------------------------------------------------------
// One battle
//----------------------------------------------------------------------------
// The weapon place of the tournament's weapon `w` in battle `b`: the four's
// own, the fifth's, or in an A/B run OLD's and NEW's (swapped every other
// pair).
static int slot_of(const PlannedBattle &b, int w)
{
    if (w < SLOT_COUNT) return w;
    return (w == SLOT_COUNT) != b.places_swapped ? SLOT_EXTRA : SLOT_EXTRA2;
}

// The weapon libraries from elsewhere a battle loads, by place.
static std::vector<std::pair<std::string, int>> extra_libraries(const TournamentSetup &s, const PlannedBattle &b)
{
    if (s.ab) return {{s.ab_old, slot_of(b, SLOT_COUNT)}, {s.ab_new, slot_of(b, SLOT_COUNT + 1)}};
    if (!s.extra_weapon.empty()) return {{s.extra_weapon, SLOT_EXTRA}};
    return {};
}

// Every library of the battle left the process when it was closed: one that
// stays (a unique symbol pins it) would carry its shots and generator into
// the worker's next battle, which would no longer be the battle of its seed.
static bool all_unloaded(const TournamentSetup &s, const PlannedBattle &b, std::string &error)
{
    std::vector<std::string> paths;
    for (int which = -1; which < SLOT_COUNT; ++which) paths.push_back(s.plugins + "/" + battle_plugin_file(which));
    for (const auto &extra : extra_libraries(s, b)) paths.push_back(extra.first);
    for (const std::string &path : paths) {
        if (!library_is_mapped(path)) continue;
        error = path + " stays loaded after it is closed, so its state would carry from battle to battle "
                       "(plugin-check names the cause)";
        return false;
    }
    return true;
}

bool tournament_play(const TournamentSetup &s, const PlannedBattle &b, BattleRow &row, std::string &error)
{
    gl_null_set(!s.draw);
    if (!battle_load(s.plugins, host_clock_time_of_day(b.seed), error)) {
        battle_unload();
        return false;
    }
    for (const auto &[path, slot] : extra_libraries(s, b)) {
        if (battle_load_extra(path, error, slot)) continue;
        battle_unload();
        return false;
    }
    const int weapons = static_cast<int>(tournament_weapons(s).size());
    BattleConfig c;
    c.ships = b.ships;
    c.seed = b.seed;
    c.layout = s.layout;
    c.loadout = Loadout::cycle;
    c.spawn_shield_frames = s.spawn_shield;
    // Free-for-all: ship i flies weapon i mod W, as the cycle loadout does.
    // Duel: the sides alternate around the spawn ring.
    for (int i = 0; i < b.ships; ++i)
        c.slots.push_back(slot_of(b, b.duel ? (i % 2 == 0 ? b.side0 : b.side1) : i % weapons));
    battle_start(c);
    HudInfo hud;
    hud.mode = "TOURNAMENT";
    hud.frame_ms = s.frame_ms;
    hud.work_ms = -1.0;
    for (int frame = 1; frame <= s.frames; ++frame) {
        if (s.draw) view_begin_frame(s.width, s.height, -1, s.frame_ms, frame == 1);
        battle_frame(s.frame_ms, ShipInput{});
        if (s.draw) {
            view_draw_hud(s.width, s.height, hud);
            glFinish();
        }
    }

    row = BattleRow{};
    row.index = b.index;
    row.duel = b.duel;
    row.seed = b.seed;
    row.ships = b.ships;
    row.frames = s.frames;
    row.side0 = b.side0;
    row.side1 = b.side1;
    row.weapons.assign(static_cast<size_t>(weapons), WeaponTally{});
    const BattleStats &st = battle_stats();
    for (int w = 0; w < weapons; ++w) {
        WeaponTally &t = row.weapons[static_cast<size_t>(w)];
        const WeaponStats &ws = st.weapons[static_cast<size_t>(slot_of(b, w))];
        t.fired = ws.fired, t.hits = ws.hits, t.kills = ws.kills, t.damage = ws.damage, t.energy = ws.energy;
    }
    const std::vector<ShipBook> &books = battle_books();
    for (int i = 0; i < b.ships; ++i) {
        const int w = b.duel ? (i % 2 == 0 ? b.side0 : b.side1) : i % weapons;
        WeaponTally &t = row.weapons[static_cast<size_t>(w)];
        ++t.ships;
        t.deaths += books[static_cast<size_t>(i)].deaths;
        t.suicides += books[static_cast<size_t>(i)].suicides;
    }
    battle_unload();
    return all_unloaded(s, b, error);
}

//----------------------------------------------------------------------------
// Workers
//----------------------------------------------------------------------------
namespace {
struct Worker {
    pid_t pid = -1;
    int jobs = -1;       // the parent writes battle numbers here
    int results = -1;    // and reads the rows here
    int busy = -1;       // the battle (place in the list) it plays, -1: none
    std::string pending; // a row not yet whole
};

// What a caller may ask of a run besides its battles: to see each row as it
// comes in (with its battle's place in the list), and to stop handing out
// battles from plan index `stop_before` on (the rows of those still running
// past it are dropped).
struct RunControl {
    std::function<void(size_t k, const std::string &text)> on_row;
    int stop_before = INT_MAX;
};

// How a run went.
struct RunResult {
    std::vector<std::string> texts; // per battle of the list; "" for one not played
    int done = 0;
    bool interrupted = false;
    std::string error;
};
} // namespace

static bool write_all(int fd, const void *data, size_t n)
{
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w, n -= static_cast<size_t>(w);
    }
    return true;
}

// The worker's life: battles in, rows out, until the job pipe closes.
[[noreturn]] static void worker_main(const TournamentSetup &s, const std::vector<PlannedBattle> &battles, int jobs,
                                     int results)
{
    signal(SIGINT, SIG_IGN); // the parent decides what Ctrl-C ends
    if (s.draw) {
        char why[256] = "";
        const GlContextOptions options = {0, 0, why, sizeof why};
        if (gl_context_create_with(s.width, s.height, &options) != 0) {
            const std::string line = std::string("error no offscreen OpenGL context: ") + why + "\n";
            write_all(results, line.data(), line.size());
            _exit(1);
        }
    }
    int32_t k;
    for (;;) {
        ssize_t got;
        do got = read(jobs, &k, sizeof k);
        while (got < 0 && errno == EINTR);
        if (got != sizeof k || k < 0 || static_cast<size_t>(k) >= battles.size()) break;
        BattleRow row;
        std::string error;
        const std::string line = tournament_play(s, battles[static_cast<size_t>(k)], row, error)
                                     ? report_row_text(row) + "\n"
                                     : "error " + error + "\n";
        if (!write_all(results, line.data(), line.size())) break;
    }
    // _exit: the parent's exit handlers and buffers are the parent's.
    _exit(0);
}

static bool start_worker(const TournamentSetup &s, const std::vector<PlannedBattle> &battles, Worker &w,
                         std::vector<Worker> &all, std::string &error)
{
    int job_pipe[2], result_pipe[2];
    if (pipe2(job_pipe, O_CLOEXEC) != 0) return error = std::string("no pipe: ") + std::strerror(errno), false;
    if (pipe2(result_pipe, O_CLOEXEC) != 0) {
        close(job_pipe[0]), close(job_pipe[1]);
        return error = std::string("no pipe: ") + std::strerror(errno), false;
    }
    std::fflush(nullptr); // a child must not write out the parent's buffers
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {job_pipe[0], job_pipe[1], result_pipe[0], result_pipe[1]}) close(fd);
        return error = std::string("cannot start a worker: ") + std::strerror(errno), false;
    }
    if (pid == 0) {
        // The other workers' pipes are not this one's.
        for (const Worker &o : all) {
            if (o.jobs >= 0) close(o.jobs);
            if (o.results >= 0) close(o.results);
        }
        close(job_pipe[1]);
        close(result_pipe[0]);
        worker_main(s, battles, job_pipe[0], result_pipe[1]);
    }
    close(job_pipe[0]);
    close(result_pipe[1]);
    w.pid = pid;
    w.jobs = job_pipe[1];
    w.results = result_pipe[0];
    return true;
}

// The number of cores this process may run on.
static int usable_cores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

static void on_interrupt(int) { interrupts = interrupts + 1; }

// `v` (0 to 99) as two digits.
static std::string two_digits(int v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); }

// What the parent prints while the battles run: on a terminal one line
// redrawn, elsewhere a line every tenth of the battles.
struct Progress {
    bool tty = false, shown = false;
    int total = 0, last_tenth = 0;
    int jobs = 1;     // the workers: their first battles end together
    std::string note; // after the counts: an A/B run's test
    Clock::time_point start = Clock::now(), last = Clock::now();
    TimeLeft estimate; // total and jobs set with the fields above

    void update(int done, bool final)
    {
        const auto now = Clock::now();
        const double s = std::chrono::duration<double>(now - start).count();
        const double rate = s > 0 ? done / s : 0;
        estimate.total = total;
        estimate.jobs = jobs;
        const double left = time_left_update(estimate, done, s);
        const std::string left_text =
            left >= 0 ? std::to_string(static_cast<int>(left) / 60) + ":" + two_digits(static_cast<int>(left) % 60)
                      : "-:--";
        if (tty) {
            if (!final && now - last < std::chrono::milliseconds(200)) return;
            last = now;
            std::printf("\rbattles %d/%d  %.1f per second  %s left%s   ", done, total, rate, left_text.c_str(),
                        note.c_str());
            if (final) std::printf("\n");
            shown = true;
        } else {
            const int tenth = total ? done * 10 / total : 10;
            if (tenth == last_tenth && !final) return;
            if (final && tenth == last_tenth && shown) return;
            last_tenth = tenth;
            std::printf("battles %d/%d  %.1f per second  %s left%s\n", done, total, rate, left_text.c_str(),
                        note.c_str());
            shown = true;
        }
        std::fflush(stdout);
    }
};

// Plays `battles` on `jobs` workers. With `progress`, shows it and answers
// Ctrl-C as the file comment says; `control` as its type says.
static RunResult run_battles(const TournamentSetup &s, const std::vector<PlannedBattle> &battles, Progress *progress,
                             RunControl *control = nullptr)
{
    RunResult r;
    r.texts.assign(battles.size(), "");
    const int jobs = std::max(1, std::min<int>(s.jobs, static_cast<int>(battles.size())));
    std::vector<Worker> workers(static_cast<size_t>(jobs));
    // A worker that ends early must not end the parent through its pipe.
    struct sigaction ignore {
    }, old_pipe{}, old_int{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old_pipe);
    if (progress) {
        struct sigaction on_int {};
        on_int.sa_handler = on_interrupt; // no SA_RESTART: poll returns at once
        sigaction(SIGINT, &on_int, &old_int);
        interrupts = 0;
    }
    size_t next = 0;
    for (Worker &w : workers)
        if (battles.empty() || !start_worker(s, battles, w, workers, r.error)) break;
    auto hand_out = [&](Worker &w) {
        if (!r.error.empty() || interrupts > 0 || next >= battles.size() || w.jobs < 0) return;
        if (control && battles[next].index >= control->stop_before) return;
        const int32_t k = static_cast<int32_t>(next);
        if (!write_all(w.jobs, &k, sizeof k)) return;
        w.busy = static_cast<int>(next++);
    };
    for (Worker &w : workers) hand_out(w);

    bool announced = false;
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Worker *> polled;
        for (Worker &w : workers)
            if (w.results >= 0 && w.busy >= 0) {
                fds.push_back({w.results, POLLIN, 0});
                polled.push_back(&w);
            }
        if (fds.empty()) break;
        if (interrupts >= 2) {
            for (Worker *w : polled) kill(w->pid, SIGKILL);
            r.interrupted = true;
            break;
        }
        if (interrupts == 1 && !announced) {
            announced = true;
            r.interrupted = true;
            std::printf("\narena: stopping: the %zu running battles finish (Ctrl-C again ends them now)\n", fds.size());
            std::fflush(stdout);
        }
        if (poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) {
            r.error = std::string("poll: ") + std::strerror(errno);
            break;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker &w = *polled[i];
            char buffer[4096];
            const ssize_t got = read(w.results, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // The worker ended in the middle of a battle: a plug-in ended
                // the process (a runtime error) or it crashed.
                int status = 0;
                waitpid(w.pid, &status, 0);
                w.pid = -1;
                const PlannedBattle &b = battles[static_cast<size_t>(w.busy)];
                char why[96];
                if (WIFSIGNALED(status))
                    std::snprintf(why, sizeof why, "signal %d", WTERMSIG(status));
                else
                    std::snprintf(why, sizeof why, "exit code %d", WEXITSTATUS(status));
                if (r.error.empty())
                    r.error = "battle " + std::to_string(b.index) + " (seed " + std::to_string(b.seed) +
                              ") ended its worker process (" + why + ")";
                close(w.results);
                w.results = -1;
                w.busy = -1;
                continue;
            }
            w.pending.append(buffer, static_cast<size_t>(got));
            size_t eol;
            while ((eol = w.pending.find('\n')) != std::string::npos) {
                const std::string line = w.pending.substr(0, eol);
                w.pending.erase(0, eol + 1);
                if (line.rfind("error ", 0) == 0) {
                    if (r.error.empty()) r.error = line.substr(6);
                } else if (w.busy >= 0) {
                    r.texts[static_cast<size_t>(w.busy)] = line;
                    ++r.done;
                    if (control && control->on_row) control->on_row(static_cast<size_t>(w.busy), line);
                }
                w.busy = -1;
                hand_out(w);
            }
        }
        if (progress) progress->update(r.done, false);
    }
    // Closing the job pipes ends the workers that are left.
    for (Worker &w : workers) {
        if (w.jobs >= 0) close(w.jobs);
        if (w.results >= 0) close(w.results);
        if (w.pid > 0) waitpid(w.pid, nullptr, 0);
    }
    if (control)
        for (size_t k = 0; k < battles.size(); ++k)
            if (battles[k].index >= control->stop_before && !r.texts[k].empty()) r.texts[k].clear(), --r.done;
    if (progress) {
        progress->update(r.done, true);
        sigaction(SIGINT, &old_int, nullptr);
    }
    sigaction(SIGPIPE, &old_pipe, nullptr);
    return r;
}

bool tournament_run(const TournamentSetup &s, const std::vector<PlannedBattle> &battles, std::vector<BattleRow> &rows,
                    std::string &error)
{
    const RunResult r = run_battles(s, battles, nullptr);
    if (!r.error.empty()) return error = r.error, false;
    const size_t weapons = tournament_weapons(s).size();
    rows.clear();
    for (const std::string &text : r.texts) {
        BattleRow row;
        if (!report_row_parse(text, weapons, row)) return error = "a worker sent a row that is none: " + text, false;
        rows.push_back(std::move(row));
    }
    return true;
}

//----------------------------------------------------------------------------
// The commands
//----------------------------------------------------------------------------
static std::vector<std::pair<std::string, std::string>> plugin_hashes(const TournamentSetup &s)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (int which = -1; which < SLOT_COUNT; ++which) {
        const std::string file = battle_plugin_file(which);
        out.push_back({file, sha256_file(s.plugins + "/" + file)});
    }
    if (!s.extra_weapon.empty())
        out.push_back({fs::path(s.extra_weapon).filename().string(), sha256_file(s.extra_weapon)});
    if (s.ab)
        for (const std::string &path : {s.ab_old, s.ab_new})
            out.push_back({fs::path(path).filename().string(), sha256_file(path)});
    return out;
}

// The report's figures, written and printed; false when it cannot be written.
static bool finish_report(const TournamentReport &report)
{
    const TournamentFigures figures =
        tournament_figures(report.rows, static_cast<int>(report.weapons.size()), report.setup.frame_ms,
                           rating_anchor_index(report.weapons, report.setup.rating_anchor));
    report_print_tournament(report, figures);
    std::string error;
    if (!report_write_tournament(report, figures, tournament_html(report, figures), error)) {
        std::fprintf(stderr, "arena: %s\n", error.c_str());
        return false;
    }
    std::printf("\nreport in %s: report.html (the page), report.json (every figure), battles.csv (one row per "
                "battle)%s\n",
                report.setup.report_dir.c_str(), report.complete ? "" : "; INCOMPLETE: not every battle was played");
    return true;
}

// Whether two battles of a plan are the same battle.
static bool same_battle(const BattleRow &row, const PlannedBattle &b)
{
    return row.index == b.index && row.duel == b.duel && row.seed == b.seed && row.ships == b.ships &&
           row.side0 == b.side0 && row.side1 == b.side1;
}

// --extend: the settings of the report in cli.extend_dir, with the pairs,
// workers and report folder of the command line, and its battles in `kept`.
// False with the reason printed.
static bool extend_read(const TournamentSetup &cli, TournamentSetup &s, std::vector<BattleRow> &kept)
{
    TournamentReport r;
    std::string error;
    if (!report_read_tournament(cli.extend_dir, r, error)) {
        std::fprintf(stderr, "arena: --extend: %s\n", error.c_str());
        return false;
    }
    if (r.is_shard) {
        std::fprintf(stderr, "arena: --extend: %s is a shard's report; merge the shards first\n",
                     cli.extend_dir.c_str());
        return false;
    }
    if (r.version != PLUGINS_VERSION) {
        std::fprintf(stderr, "arena: --extend: %s was played by arena %s, this is %s: its battles may differ\n",
                     cli.extend_dir.c_str(), r.version.c_str(), PLUGINS_VERSION);
        return false;
    }
    s = r.setup;
    s.jobs = cli.jobs, s.draw = cli.draw, s.width = cli.width, s.height = cli.height;
    s.report_dir = cli.report_dir, s.extend_dir = cli.extend_dir;
    if (cli.duel_seeds > 0 && cli.duel_seeds != s.duel_seeds) {
        // A tournament's plan is pair by pair: more seeds move its battles.
        if (!s.ab) {
            std::fprintf(stderr, "arena: --extend: a tournament resumes with its own seeds; only an --ab run grows "
                                 "by pairs\n");
            return false;
        }
        s.duel_seeds = cli.duel_seeds;
    }
    if (plugin_hashes(s) != r.plugins) {
        std::fprintf(stderr, "arena: --extend: the plug-in files differ from those %s was played with\n",
                     cli.extend_dir.c_str());
        return false;
    }
    const std::vector<PlannedBattle> plan = tournament_plan(s);
    for (const BattleRow &row : r.rows) {
        if (row.index < 0 || static_cast<size_t>(row.index) >= plan.size() ||
            !same_battle(row, plan[static_cast<size_t>(row.index)])) {
            std::fprintf(stderr, "arena: --extend: battle %d of %s is not in the plan of %d pairs\n", row.index,
                         cli.extend_dir.c_str(), s.duel_seeds);
            return false;
        }
    }
    kept = std::move(r.rows);
    return true;
}

// An A/B run's test as it stands, for the progress line.
static std::string sprt_note(const AbFigures &f)
{
    char text[96];
    std::snprintf(text, sizeof text, "  pairs %d  LLR %.2f (%.2f, %.2f)%s", f.pairs, f.llr, f.lower, f.upper,
                  f.verdict == SprtVerdict::undecided ? ""
                  : f.verdict == SprtVerdict::h1      ? " H1"
                                                      : " H0");
    return text;
}

int tournament_main(const TournamentSetup &setup)
{
    TournamentSetup s = setup;
    std::vector<BattleRow> kept;
    if (!setup.extend_dir.empty() && !extend_read(setup, s, kept)) return 1;
    if (s.jobs <= 0) s.jobs = usable_cores();
    const std::vector<PlannedBattle> plan = tournament_plan(s);
    const std::vector<std::string> weapons = tournament_weapons(s);
    // An A/B run's test over the rows in plan order, those kept and those
    // coming in: it stops the run after the pair that decides.
    std::vector<BattleRow> fresh(plan.size());
    std::vector<const BattleRow *> by_index(plan.size(), nullptr);
    for (const BattleRow &row : kept) by_index[static_cast<size_t>(row.index)] = &row;
    AbFigures test;
    RunControl control;
    auto walk = [&] {
        ab_walk(s, by_index, test);
        if (test.verdict != SprtVerdict::undecided) control.stop_before = test.pairs * ab_battles_per_seed(s);
    };
    if (s.ab && s.sprt) walk();
    // The battles of this shard still to play: every shards-th of the plan.
    std::vector<PlannedBattle> battles;
    for (const PlannedBattle &b : plan)
        if (b.index % s.shards == s.shard - 1 && !by_index[static_cast<size_t>(b.index)] &&
            b.index < control.stop_before)
            battles.push_back(b);
    // A rating anchor no weapon answers to would silently rate from another.
    if (s.duel_seeds > 0 && !s.ab && std::find(weapons.begin(), weapons.end(), s.rating_anchor) == weapons.end()) {
        std::fprintf(stderr, "arena: --rating-anchor %s is none of the weapons flown:", s.rating_anchor.c_str());
        for (const std::string &w : weapons) std::fprintf(stderr, " %s", w.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    // A missing file is found before any worker starts.
    std::string error;
    for (int which = -1; which < SLOT_COUNT; ++which) {
        const std::string path = s.plugins + "/" + battle_plugin_file(which);
        if (!fs::is_regular_file(path)) {
            std::fprintf(stderr, "arena: %s is missing (the plug-ins are built with: cmake --build <build folder>)\n",
                         path.c_str());
            return 2;
        }
    }
    if (!s.extra_weapon.empty() && !fs::is_regular_file(s.extra_weapon)) {
        std::fprintf(stderr, "arena: --extra-weapon: %s is missing\n", s.extra_weapon.c_str());
        return 2;
    }
    for (const std::string &path : {s.ab_old, s.ab_new}) {
        if (!s.ab || fs::is_regular_file(path)) continue;
        std::fprintf(stderr, "arena: --ab: %s is missing\n", path.c_str());
        return 2;
    }
    const int jobs = std::max(1, std::min<int>(s.jobs, static_cast<int>(battles.size())));
    std::printf("arena: %s%s: %zu battles (%s), %d worker%s%s\n", tournament_command(s).c_str(),
                s.shards > 1 ? (" --shard " + std::to_string(s.shard) + "/" + std::to_string(s.shards)).c_str() : "",
                battles.size(),
                s.ab                    ? (s.sprt ? "A/B duels, up to" : "A/B duels")
                : s.ffa && s.duel_seeds ? "free-for-all and duels"
                : s.ffa                 ? "free-for-all"
                                        : "duels",
                jobs, jobs == 1 ? "" : "s", s.draw ? ", drawing every battle offscreen" : "");
    if (!kept.empty()) std::printf("arena: --extend: %zu battles kept from %s\n", kept.size(), s.extend_dir.c_str());
    std::printf("arena: weapons:");
    for (const std::string &w : weapons) std::printf(" %s", w.c_str());
    std::printf("\n");
    std::fflush(stdout);

    Progress progress;
    progress.tty = isatty(fileno(stdout));
    progress.total = static_cast<int>(battles.size());
    progress.jobs = jobs;
    if (s.ab && s.sprt) {
        progress.note = sprt_note(test);
        control.on_row = [&](size_t k, const std::string &text) {
            const size_t index = static_cast<size_t>(battles[k].index);
            if (!report_row_parse(text, weapons.size(), fresh[index])) return;
            by_index[index] = &fresh[index];
            walk();
            progress.note = sprt_note(test);
        };
    }
    const RunResult r = run_battles(s, battles, &progress, &control);
    const double seconds = std::chrono::duration<double>(Clock::now() - progress.start).count();
    std::printf("arena: %d battles in %.1f s on %d worker%s (%.1f battles per second)\n", r.done, seconds, jobs,
                jobs == 1 ? "" : "s", seconds > 0 ? r.done / seconds : 0.0);

    TournamentReport report;
    report.setup = s;
    report.weapons = weapons;
    report.plugins = plugin_hashes(s);
    report.version = PLUGINS_VERSION;
    // Decided, the run's plan ends with the deciding pair's seed.
    int planned = 0;
    for (const PlannedBattle &b : plan)
        if (b.index % s.shards == s.shard - 1 && b.index < control.stop_before) ++planned;
    report.planned = planned;
    report.is_shard = s.shards > 1;
    // Battles a stopped run had finished past the deciding pair are not the run's.
    for (BattleRow &row : kept)
        if (row.index < control.stop_before) report.rows.push_back(std::move(row));
    for (const std::string &text : r.texts) {
        if (text.empty()) continue;
        BattleRow row;
        if (report_row_parse(text, weapons.size(), row)) report.rows.push_back(std::move(row));
    }
    std::sort(report.rows.begin(), report.rows.end(),
              [](const BattleRow &a, const BattleRow &b) { return a.index < b.index; });
    report.complete = static_cast<int>(report.rows.size()) == report.planned;
    std::fflush(stdout);
    if (!r.error.empty()) std::fprintf(stderr, "arena: %s\n", r.error.c_str());
    if (!finish_report(report)) return 1;
    if (!r.error.empty()) return 1;
    return r.interrupted && !report.complete ? 130 : 0;
}

// What makes shard `b` another tournament's than shard `a`, in words ("" when
// they belong together): the build, the plug-in files by their SHA-256, the
// base seed, then the rest of the command.
static std::string shard_difference(const TournamentReport &a, const TournamentReport &b)
{
    if (a.version != b.version) return "its version is " + b.version + ", not " + a.version;
    for (size_t i = 0; i < std::max(a.plugins.size(), b.plugins.size()); ++i) {
        if (i >= a.plugins.size()) return "it has the plug-in " + b.plugins[i].first + " too";
        if (i >= b.plugins.size()) return "it lacks the plug-in " + a.plugins[i].first;
        const auto &[file, hash] = b.plugins[i];
        if (file != a.plugins[i].first) return "its plug-in " + file + " is in the place of " + a.plugins[i].first;
        if (hash != a.plugins[i].second)
            return "its " + file + " is another file (SHA-256 " + hash + ", not " + a.plugins[i].second + ")";
    }
    const TournamentSetup &x = a.setup, &y = b.setup;
    if (x.seed != y.seed) return "its base seed is " + std::to_string(y.seed) + ", not " + std::to_string(x.seed);
    if (x.shards != y.shards)
        return "it is one of " + std::to_string(y.shards) + " shards, not " + std::to_string(x.shards);
    if (a.weapons != b.weapons) return "its weapons differ";
    if (tournament_command(x) != tournament_command(y))
        return "its command is '" + tournament_command(y) + "', not '" + tournament_command(x) + "'";
    return "";
}

int tournament_merge_main(const std::vector<std::string> &dirs, const std::string &report_dir)
{
    std::vector<TournamentReport> shards;
    std::set<int> seen;
    for (const std::string &dir : dirs) {
        std::error_code ec;
        if (fs::equivalent(dir, report_dir, ec) || fs::absolute(dir) == fs::absolute(report_dir)) {
            std::fprintf(stderr,
                         "arena: --merge-reports: %s is one of the reports merged; give --report another folder\n",
                         report_dir.c_str());
            return 1;
        }
        TournamentReport r;
        std::string error;
        if (!report_read_tournament(dir, r, error)) {
            std::fprintf(stderr, "arena: --merge-reports: %s\n", error.c_str());
            return 1;
        }
        if (!r.is_shard) {
            std::fprintf(stderr, "arena: --merge-reports: %s is a whole tournament's report, not a shard's\n",
                         dir.c_str());
            return 1;
        }
        const std::string difference = shards.empty() ? "" : shard_difference(shards.front(), r);
        if (!difference.empty()) {
            std::fprintf(stderr, "arena: --merge-reports: shard %d/%d (%s) is of another tournament than %s: %s\n",
                         r.setup.shard, r.setup.shards, dir.c_str(), dirs.front().c_str(), difference.c_str());
            return 1;
        }
        if (!seen.insert(r.setup.shard).second) {
            std::fprintf(stderr, "arena: --merge-reports: shard %d/%d twice (%s)\n", r.setup.shard, r.setup.shards,
                         dir.c_str());
            return 1;
        }
        shards.push_back(std::move(r));
    }
    TournamentReport merged = shards.front();
    merged.is_shard = false;
    merged.setup.shard = merged.setup.shards = 1;
    merged.setup.report_dir = report_dir;
    merged.rows.clear();
    bool all_complete = true;
    for (TournamentReport &r : shards) {
        all_complete = all_complete && r.complete;
        for (BattleRow &row : r.rows) merged.rows.push_back(std::move(row));
    }
    std::sort(merged.rows.begin(), merged.rows.end(),
              [](const BattleRow &a, const BattleRow &b) { return a.index < b.index; });
    for (size_t i = 1; i < merged.rows.size(); ++i) {
        if (merged.rows[i].index != merged.rows[i - 1].index) continue;
        std::fprintf(stderr, "arena: --merge-reports: battle %d is in two shards\n", merged.rows[i].index);
        return 1;
    }
    merged.planned = static_cast<int>(tournament_plan(merged.setup).size());
    merged.complete = all_complete && static_cast<int>(shards.size()) == shards.front().setup.shards &&
                      static_cast<int>(merged.rows.size()) == merged.planned;
    std::printf("arena: merged %zu of %d shards, %zu of %d battles\n", shards.size(), shards.front().setup.shards,
                merged.rows.size(), merged.planned);
    if (static_cast<int>(shards.size()) < shards.front().setup.shards) {
        std::printf("arena: missing shards:");
        for (int k = 1; k <= shards.front().setup.shards; ++k)
            if (!seen.count(k)) std::printf(" %d", k);
        std::printf("\n");
    }
    return finish_report(merged) ? 0 : 1;
}
