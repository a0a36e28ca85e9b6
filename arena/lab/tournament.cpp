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
// Rows are filed by the battle index they carry, and only from the worker
// that was given that battle and has not answered it yet: a second row (a
// plug-in that forked, both processes playing on) or a row of a battle
// never handed out is refused and said. A battle has a bound
// (--battle-timeout); a worker past it is ended. A worker that crashed or
// was stuck loses its battle, said, and a new worker plays the rest; one
// that was stopped (SIGSTOP) or killed from outside (SIGKILL, SIGTERM:
// nothing of the battle's doing) has its battle given again, once. A run
// that lost a battle or refused a row ends with exit status 1.
//
// Ctrl-C, SIGTERM and SIGHUP: the workers ignore them (the terminal and a
// process-group kill send them there too); the parent stops handing out
// battles and waits for the running ones, and a second signal ends them.
// The report of the finished battles is written either way, marked
// incomplete, and the exit status is 128 and the signal's number.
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
#include <cmath>      // fabs: a total against its rows
#include <tuple>      // a figure said and summed

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static volatile sig_atomic_t interrupts = 0;  // stop signals during the run
static volatile sig_atomic_t stop_signal = 0; // the first of them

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

std::vector<std::pair<std::string, int>> tournament_extra_libraries(const TournamentSetup &s, const PlannedBattle &b)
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
    for (const auto &extra : tournament_extra_libraries(s, b)) paths.push_back(extra.first);
    for (const std::string &path : paths) {
        if (!library_is_mapped(path)) continue;
        error = path + " stays loaded after it is closed, so its state would carry from battle to battle "
                       "(plugin-check names the cause)";
        return false;
    }
    return true;
}

bool tournament_play(const TournamentSetup &s, const PlannedBattle &b, BattleRow &row, std::string &error,
                     const BattleWatch *watch)
{
    gl_null_set(!s.draw);
    if (!battle_load(s.plugins, host_clock_time_of_day(b.seed), error)) {
        battle_unload();
        return false;
    }
    for (const auto &[path, slot] : tournament_extra_libraries(s, b)) {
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
    if (watch) (*watch)(0, c);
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
        if (watch) (*watch)(frame, c);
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
    int jobs = -1;              // the parent writes battle numbers here
    int results = -1;           // and reads the rows here
    int busy = -1;              // the battle (place in the list) it plays, -1: none
    Clock::time_point deadline; // when its battle has run past the bound
    std::string pending;        // a row not yet whole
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
    int stop_signal = 0;             // the signal that stopped it (SIGINT, SIGTERM, SIGHUP)
    std::string error;               // what stopped the whole run
    std::vector<std::string> faults; // battles lost and rows refused: the run is not sound
    std::vector<std::string> notes;  // battles given again, which then played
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
    // The parent decides what a stop signal ends (the terminal and a
    // process-group kill send them here too).
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_IGN);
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

static void on_interrupt(int sig)
{
    if (interrupts == 0) stop_signal = sig;
    interrupts = interrupts + 1;
}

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

// Whether two battles of a plan are the same battle.
static bool same_battle(const BattleRow &row, const PlannedBattle &b)
{
    return row.index == b.index && row.duel == b.duel && row.seed == b.seed && row.ships == b.ships &&
           row.side0 == b.side0 && row.side1 == b.side1;
}

// How long a battle may run before its worker is ended: --battle-timeout,
// or half a minute to start and 2 ms a frame (20 drawn), some 60 and 20
// times what a frame takes on a current core.
static double battle_bound(const TournamentSetup &s)
{
    if (s.battle_seconds > 0) return s.battle_seconds;
    return 30.0 + s.frames * (s.draw ? 0.020 : 0.002);
}

// Whether process `pid` is stopped (SIGSTOP, a debugger) rather than busy.
static bool is_stopped(pid_t pid)
{
    char path[64], text[512];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE *f = std::fopen(path, "r");
    if (!f) return false;
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    // "pid (name) state ...": the name may hold spaces and parentheses.
    const char *end = std::strrchr(text, ')');
    return end && end[1] == ' ' && (end[2] == 'T' || end[2] == 't');
}

// Waits for worker `w` to end, ending it first when `now` or when it has
// not ended a second after closing its pipe; its exit status. The worker
// is forgotten.
static int reap(Worker &w, bool now)
{
    int status = 0;
    if (w.pid > 0) {
        bool ended = false;
        for (int tries = 0; !now && tries < 100 && !ended; ++tries) {
            ended = waitpid(w.pid, &status, WNOHANG) == w.pid;
            if (!ended) usleep(10000);
        }
        if (!ended) {
            kill(w.pid, SIGKILL);
            waitpid(w.pid, &status, 0);
        }
    }
    if (w.jobs >= 0) close(w.jobs);
    if (w.results >= 0) close(w.results);
    w = Worker{};
    return status;
}

// A stop signal by its name, for the message.
static const char *signal_name(int sig) { return sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : "Ctrl-C"; }

// Plays `battles` on `jobs` workers. With `progress`, shows it and answers
// the stop signals as the file comment says; `control` as its type says.
static RunResult run_battles(const TournamentSetup &s, const std::vector<PlannedBattle> &battles, Progress *progress,
                             RunControl *control = nullptr)
{
    RunResult r;
    r.texts.assign(battles.size(), "");
    const int jobs = std::max(1, std::min<int>(s.jobs, static_cast<int>(battles.size())));
    std::vector<Worker> workers(static_cast<size_t>(jobs));
    // A worker that ends early must not end the parent through its pipe.
    struct sigaction ignore {
    }, old_pipe{}, old_stop[3]{};
    const int stops[3] = {SIGINT, SIGTERM, SIGHUP};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old_pipe);
    if (progress) {
        struct sigaction on_stop {};
        on_stop.sa_handler = on_interrupt; // no SA_RESTART: poll returns at once
        for (int i = 0; i < 3; ++i) sigaction(stops[i], &on_stop, &old_stop[i]);
        interrupts = 0;
        stop_signal = 0;
    }
    const double bound = battle_bound(s);
    const auto bound_time = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bound));
    char bound_text[48];
    std::snprintf(bound_text, sizeof bound_text, "%g s", bound);
    // Battles to play: those given again first (a stopped or lost worker's),
    // then the list in order. A battle is given twice at most.
    std::vector<size_t> again;
    std::vector<int> given(battles.size(), 0);
    size_t next = 0;
    auto name = [&](size_t k) {
        return "battle " + std::to_string(battles[k].index) + " (seed " + std::to_string(battles[k].seed) + ")";
    };
    auto hand_out = [&](Worker &w) {
        for (int failed_writes = 0; r.error.empty() && interrupts == 0;) {
            const bool retry = !again.empty();
            if (!retry && next >= battles.size()) return;
            const size_t k = retry ? again.front() : next;
            if (control && battles[k].index >= control->stop_before) {
                if (!retry) return;
                again.erase(again.begin());
                continue;
            }
            if (w.pid < 0 && !start_worker(s, battles, w, workers, r.error)) return;
            const int32_t job = static_cast<int32_t>(k);
            if (!write_all(w.jobs, &job, sizeof job)) {
                // It ended between battles: a new one takes the battle.
                reap(w, true);
                if (++failed_writes == 3) r.error = "workers end before they take a battle";
                continue;
            }
            if (retry)
                again.erase(again.begin());
            else
                ++next;
            w.busy = static_cast<int>(k);
            w.deadline = Clock::now() + bound_time;
            ++given[k];
            return;
        }
    };
    // Battle k did not come back: given again once when its worker was
    // stopped or killed from outside, lost otherwise.
    auto lose = [&](size_t k, const std::string &what, bool once_more) {
        if (once_more && given[k] < 2 && interrupts == 0) {
            again.push_back(k);
            r.notes.push_back(name(k) + ": " + what + "; given again");
        } else {
            r.faults.push_back(name(k) + ": " + what + (given[k] > 1 ? ", the second time" : "") + "; not played");
        }
    };
    // A line from worker `w`: its battle's row, checked against the battle
    // it was given, or the reason it could not play it.
    auto take_line = [&](Worker &w, const std::string &line) {
        if (line.rfind("error ", 0) == 0) {
            if (r.error.empty()) r.error = line.substr(6);
            w.busy = -1;
            return;
        }
        BattleRow row;
        const size_t weapons = tournament_weapons(s).size();
        if (!report_row_parse(line, weapons, row)) {
            r.faults.push_back("a worker sent a line that is no battle row (refused): " + line.substr(0, 80));
            return;
        }
        const auto at = std::lower_bound(battles.begin(), battles.end(), row.index,
                                         [](const PlannedBattle &b, int index) { return b.index < index; });
        const bool listed = at != battles.end() && at->index == row.index;
        const size_t k = listed ? static_cast<size_t>(at - battles.begin()) : battles.size();
        if (!listed || static_cast<int>(k) != w.busy) {
            r.faults.push_back("a worker sent a row for battle " + std::to_string(row.index) +
                               (!listed               ? ", which is not one of this run's (refused)"
                                : !r.texts[k].empty() ? ", which had come in already (refused)"
                                                      : ", which it was not given (refused)"));
            return;
        }
        w.busy = -1;
        if (!same_battle(row, battles[k]) || row.frames != s.frames) {
            r.faults.push_back(name(k) + ": its worker sent the row of another battle (refused); not played");
            return;
        }
        r.texts[k] = line;
        ++r.done;
        if (control && control->on_row) control->on_row(k, line);
    };
    for (Worker &w : workers)
        if (battles.empty() || !start_worker(s, battles, w, workers, r.error)) break;
    for (Worker &w : workers) hand_out(w);

    bool announced = false;
    for (;;) {
        // Idle workers too: a line from one is a row it had no battle for.
        std::vector<pollfd> fds;
        std::vector<Worker *> polled;
        auto wake = Clock::now() + std::chrono::milliseconds(200);
        size_t running = 0;
        for (Worker &w : workers)
            if (w.results >= 0) {
                fds.push_back({w.results, POLLIN, 0});
                polled.push_back(&w);
                if (w.busy >= 0) ++running, wake = std::min(wake, w.deadline);
            }
        if (running == 0) break;
        if (interrupts >= 2) {
            for (Worker *w : polled)
                if (w->busy >= 0) kill(w->pid, SIGKILL);
            r.interrupted = true;
            r.stop_signal = stop_signal;
            break;
        }
        if (interrupts == 1 && !announced) {
            announced = true;
            r.interrupted = true;
            r.stop_signal = stop_signal;
            std::printf("\narena: stopping: the %zu running battles finish (%s again ends them now)\n", running,
                        signal_name(stop_signal));
            std::fflush(stdout);
        }
        const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - Clock::now()).count();
        if (poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, wait_ms) + 1)) < 0 && errno != EINTR) {
            r.error = std::string("poll: ") + std::strerror(errno);
            break;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker &w = *polled[i];
            char buffer[4096];
            const ssize_t got = read(w.results, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 && w.busy < 0) {
                reap(w, false); // ended between battles: the next hand-out starts another
                continue;
            }
            if (got <= 0) {
                // The worker ended in the middle of a battle: a plug-in ended
                // the process (a runtime error) or it crashed, or it was
                // killed from outside (SIGKILL: the kernel short of memory).
                const size_t k = static_cast<size_t>(w.busy);
                const int status = reap(w, false);
                char why[96];
                if (WIFSIGNALED(status))
                    std::snprintf(why, sizeof why, "signal %d", WTERMSIG(status));
                else
                    std::snprintf(why, sizeof why, "exit code %d", WEXITSTATUS(status));
                const bool killed = WIFSIGNALED(status) && (WTERMSIG(status) == SIGKILL || WTERMSIG(status) == SIGTERM);
                lose(k,
                     std::string(killed ? "its worker process was killed (" : "it ended its worker process (") + why +
                         ")",
                     killed);
                hand_out(w);
                continue;
            }
            w.pending.append(buffer, static_cast<size_t>(got));
            size_t eol;
            while ((eol = w.pending.find('\n')) != std::string::npos) {
                const std::string line = w.pending.substr(0, eol);
                w.pending.erase(0, eol + 1);
                take_line(w, line);
                if (w.busy < 0) hand_out(w);
            }
        }
        // A battle past its bound: a worker that is stopped plays it again
        // elsewhere; one busy past it is stuck in a plug-in.
        const auto now = Clock::now();
        for (Worker &w : workers) {
            if (w.busy < 0 || now < w.deadline) continue;
            const size_t k = static_cast<size_t>(w.busy);
            const bool stopped = is_stopped(w.pid);
            reap(w, true);
            lose(k,
                 stopped ? std::string("its worker was stopped past the bound of ") + bound_text + " and was ended"
                         : std::string("it did not end within the bound of ") + bound_text +
                               " (--battle-timeout); its worker was ended",
                 stopped);
            hand_out(w);
        }
        if (progress) progress->update(r.done, false);
    }
    // Closing the job pipes ends the workers that are left. What they send
    // until then (for a second) is a row no battle was given for: said.
    for (Worker &w : workers)
        if (w.jobs >= 0) close(w.jobs), w.jobs = -1;
    const auto drain_end = Clock::now() + std::chrono::seconds(1);
    for (Worker &w : workers) {
        while (w.results >= 0 && w.busy < 0 && Clock::now() < drain_end) {
            pollfd fd = {w.results, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(drain_end - Clock::now()).count();
            if (poll(&fd, 1, static_cast<int>(left) + 1) <= 0) break;
            char buffer[4096];
            const ssize_t got = read(w.results, buffer, sizeof buffer);
            if (got <= 0) break;
            w.pending.append(buffer, static_cast<size_t>(got));
            for (size_t eol; (eol = w.pending.find('\n')) != std::string::npos;) {
                take_line(w, w.pending.substr(0, eol));
                w.pending.erase(0, eol + 1);
            }
        }
        if (w.results >= 0) close(w.results);
        if (w.pid > 0) waitpid(w.pid, nullptr, 0);
    }
    if (control)
        for (size_t k = 0; k < battles.size(); ++k)
            if (battles[k].index >= control->stop_before && !r.texts[k].empty()) r.texts[k].clear(), --r.done;
    if (progress) {
        progress->update(r.done, true);
        for (int i = 0; i < 3; ++i) sigaction(stops[i], &old_stop[i], nullptr);
    }
    sigaction(SIGPIPE, &old_pipe, nullptr);
    return r;
}

bool tournament_run(const TournamentSetup &s, const std::vector<PlannedBattle> &battles, std::vector<BattleRow> &rows,
                    std::string &error)
{
    const RunResult r = run_battles(s, battles, nullptr);
    if (!r.error.empty()) return error = r.error, false;
    if (!r.faults.empty()) return error = r.faults.front(), false;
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
    s.jobs = cli.jobs, s.battle_seconds = cli.battle_seconds, s.draw = cli.draw, s.width = cli.width,
    s.height = cli.height;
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
    // A file-size limit fails a write, said, instead of ending the arena.
    signal(SIGXFSZ, SIG_IGN);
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
    // A folder the report cannot be written to is found before the battles.
    if (!report_check_writable(s.report_dir, error)) {
        std::fprintf(stderr, "arena: --report: %s\n", error.c_str());
        return 1;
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
    for (const std::string &note : r.notes) std::fprintf(stderr, "arena: %s\n", note.c_str());
    for (const std::string &fault : r.faults) std::fprintf(stderr, "arena: %s\n", fault.c_str());
    if (!r.error.empty()) std::fprintf(stderr, "arena: %s\n", r.error.c_str());
    if (!finish_report(report)) return 1;
    if (!r.error.empty() || !r.faults.empty()) return 1;
    // A stop signal's usual exit status: 128 and its number.
    return r.interrupted && !report.complete ? 128 + r.stop_signal : 0;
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

// What makes a shard's rows other than its plan holds and its report.json
// says, in words naming the file and the line or field ("" when they
// agree); `plan` is its settings' plan.
static std::string rows_fault(const TournamentReport &r, const std::string &dir, const std::vector<PlannedBattle> &plan)
{
    const std::string csv = dir + "/battles.csv", json = dir + "/report.json";
    const int shard = r.setup.shard, shards = r.setup.shards;
    const std::string which = "shard " + std::to_string(shard) + "/" + std::to_string(shards);
    if (r.weapons != tournament_weapons(r.setup)) return json + ": weapons are not the weapons its settings fly";
    std::vector<char> seen(plan.size(), 0);
    int ffa = 0, duels = 0;
    std::vector<WeaponTally> totals(r.weapons.size());
    for (size_t i = 0; i < r.rows.size(); ++i) {
        const BattleRow &row = r.rows[i];
        const std::string at = csv + ":" + std::to_string(i + 2) + ": battle " + std::to_string(row.index);
        if (row.index < 0 || static_cast<size_t>(row.index) >= plan.size())
            return at + " is none of the " + std::to_string(plan.size()) + " battles its settings plan";
        const size_t k = static_cast<size_t>(row.index);
        if (row.index % shards != shard - 1) return at + " is not one of " + which + "'s";
        if (seen[k]++) return at + " is there twice";
        if (!same_battle(row, plan[k]) || row.frames != r.setup.frames)
            return at + " is not the battle its settings plan (its mode, seed, ships, frames or sides differ)";
        if (row.duel) {
            ++duels;
            continue;
        }
        ++ffa;
        for (size_t w = 0; w < totals.size(); ++w) {
            const WeaponTally &t = row.weapons[w];
            WeaponTally &sum = totals[w];
            sum.ships += t.ships, sum.fired += t.fired, sum.hits += t.hits, sum.kills += t.kills;
            sum.deaths += t.deaths, sum.suicides += t.suicides, sum.damage += t.damage, sum.energy += t.energy;
        }
    }
    int in_shard = 0;
    for (const PlannedBattle &b : plan) in_shard += b.index % shards == shard - 1;
    const int rows = static_cast<int>(r.rows.size());
    auto says = [&](const std::string &field, const std::string &value, const std::string &but) {
        return json + ": " + field + " is " + value + ", but " + but;
    };
    // A sequential test may have stopped before the end of its plan.
    if (r.setup.sprt ? r.planned > in_shard : r.planned != in_shard)
        return says("battles_planned", std::to_string(r.planned),
                    "its settings plan " + std::to_string(in_shard) + " battles for " + which);
    if (r.claims.done != rows)
        return says("battles_done", std::to_string(r.claims.done),
                    "battles.csv holds " + std::to_string(rows) + " rows");
    if (r.complete != (rows == r.planned))
        return says("complete", r.complete ? "true" : "false",
                    "battles.csv holds " + std::to_string(rows) + " of its " + std::to_string(r.planned) + " battles");
    if (r.claims.ffa_battles != ffa)
        return says("free_for_all.battles", std::to_string(r.claims.ffa_battles),
                    "battles.csv holds " + std::to_string(ffa) + " free-for-all rows");
    if (r.claims.duel_battles != duels)
        return says("duels.battles", std::to_string(r.claims.duel_battles),
                    "battles.csv holds " + std::to_string(duels) + " duel rows");
    for (size_t w = 0; w < totals.size(); ++w) {
        const WeaponTally &a = r.claims.ffa_totals[w], &b = totals[w];
        const std::string at = "free_for_all.weapons[" + std::to_string(w) + "].";
        const std::pair<const char *, std::pair<int, int>> counts[] = {
            {"ships", {a.ships, b.ships}}, {"fired", {a.fired, b.fired}},    {"hits", {a.hits, b.hits}},
            {"kills", {a.kills, b.kills}}, {"deaths", {a.deaths, b.deaths}}, {"suicides", {a.suicides, b.suicides}}};
        for (const auto &[key, v] : counts)
            if (v.first != v.second)
                return says(at + key, std::to_string(v.first),
                            "its rows in battles.csv add up to " + std::to_string(v.second));
        // report.json holds six significant digits of a sum of the rows'.
        for (auto [key, x, y] : {std::tuple{"damage", a.damage, b.damage}, std::tuple{"energy", a.energy, b.energy}})
            if (std::fabs(x - y) > 1e-5 * std::max(1.0, std::fabs(y)))
                return says(at + key, report_number(x), "its rows in battles.csv add up to " + report_number(y));
    }
    return "";
}

int tournament_merge_main(const std::vector<std::string> &dirs, const std::string &report_dir)
{
    signal(SIGXFSZ, SIG_IGN); // as a tournament does
    std::vector<TournamentReport> shards;
    std::set<int> seen;
    std::vector<PlannedBattle> plan;
    for (const std::string &dir : dirs) {
        std::error_code ec;
        if (fs::equivalent(dir, report_dir, ec) || fs::absolute(dir) == fs::absolute(report_dir)) {
            std::fprintf(stderr,
                         "arena: --merge-reports: %s is one of the reports merged; give --report another folder\n",
                         report_dir.c_str());
            return 2;
        }
        TournamentReport r;
        std::string error;
        if (!report_read_tournament(dir, r, error)) {
            std::fprintf(stderr, "arena: --merge-reports: %s\n", error.c_str());
            return 2;
        }
        if (!r.is_shard) {
            std::fprintf(stderr, "arena: --merge-reports: %s is a whole tournament's report, not a shard's\n",
                         dir.c_str());
            return 2;
        }
        const std::string difference = shards.empty() ? "" : shard_difference(shards.front(), r);
        if (!difference.empty()) {
            std::fprintf(stderr, "arena: --merge-reports: shard %d/%d (%s) is of another tournament than %s: %s\n",
                         r.setup.shard, r.setup.shards, dir.c_str(), dirs.front().c_str(), difference.c_str());
            return 2;
        }
        // The shards agree on their settings: one plan holds them all.
        if (plan.empty()) plan = tournament_plan(r.setup);
        if (const std::string fault = rows_fault(r, dir, plan); !fault.empty()) {
            std::fprintf(stderr, "arena: --merge-reports: %s\n", fault.c_str());
            return 2;
        }
        if (!seen.insert(r.setup.shard).second) {
            std::fprintf(stderr, "arena: --merge-reports: shard %d/%d twice (%s)\n", r.setup.shard, r.setup.shards,
                         dir.c_str());
            return 2;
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
        return 2;
    }
    merged.planned = static_cast<int>(plan.size());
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
    std::string error;
    if (!report_check_writable(report_dir, error)) {
        std::fprintf(stderr, "arena: --report: %s\n", error.c_str());
        return 1;
    }
    return finish_report(merged) ? 0 : 1;
}
