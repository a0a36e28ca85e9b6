// tournament_bench.cpp - what a tournament costs, each figure beside its
// reference in the same process (Google Benchmark):
//
//   BM_Battle      one seeded 8-ship, 900-frame battle with the empty GL
//                  entry points, beside the same battle drawn offscreen as a
//                  headless battle draws it (800x600, the view and the HUD,
//                  glFinish every frame). The rows must be the same.
//   BM_Workers/J   battles per second on J worker processes, beside the
//                  same per-worker load on one.
//   BM_AbSprt      an A/B run with the sequential test, 10,000 pairs (20,000
//                  two-ship 900-frame duels: Ember against a copy of itself,
//                  bounds it cannot cross that soon) through the arena's
//                  whole command on every core (workers, the test after each
//                  row, the report written), beside 100 pairs of the same
//                  run on one worker.
//
// Counters:
//   empty_ms, drawn_ms  a battle's wall time
//   ratio               empty / drawn (goal: at most 0.25)
//   speedup             battles per second on J workers / on one
//   efficiency          speedup / J (goal: 15 workers at least 12 times one,
//                       0.8)
//   run_s               BM_AbSprt: the 10,000 pairs' wall time (goal: on 15
//                       cores at most 45 s)
//   battles_per_s       BM_AbSprt: on every core, and one_battles_per_s on one
//   time_goal_ratio     run_s / 45
//   goal_ratio          the figure over its goal; at most 1 meets it
#include "gl_context.h"        // the offscreen context the drawn battle draws into
#include "tournament.h"        // tournament_play, tournament_run, tournament_main
#include "tournament_ab.h"     // ab_figures: the A/B run played every pair
#include "tournament_report.h" // report_row_text: the two battles compared

#include <benchmark/benchmark.h>

#include <fcntl.h>  // the A/B run's lines to /dev/null
#include <sched.h>  // the cores this process may use
#include <unistd.h> // dup, dup2

#include <algorithm>  // min
#include <chrono>     // wall times
#include <cstdio>     // a failure's reason
#include <cstdlib>    // abort, mkdtemp
#include <filesystem> // the copy of Ember, the A/B run's reports
#include <string>     // errors
#include <vector>     // battles, rows

#ifndef TOURNAMENT_BENCH_PLUGIN_DIR
#define TOURNAMENT_BENCH_PLUGIN_DIR "plugins"
#endif
#ifndef TOURNAMENT_BENCH_EMBER
#define TOURNAMENT_BENCH_EMBER "Ember.so"
#endif

namespace {

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
constexpr int battle_ships = 8;
constexpr int battle_frames = 900;
constexpr uint64_t battle_seed = 3;
constexpr int battles_per_worker = 6;
constexpr double ratio_goal = 0.25;
constexpr double efficiency_goal = 12.0 / 15.0;
constexpr int ab_pairs = 10000;
constexpr int ab_pairs_one = 100;
constexpr double ab_seconds_goal = 45.0;

std::string work_dir; // the copy of Ember and the A/B run's reports, made in main

//----------------------------------------------------------------------------
// Helpers
//----------------------------------------------------------------------------
using Clock = std::chrono::steady_clock;

TournamentSetup setup()
{
    TournamentSetup s;
    s.plugins = TOURNAMENT_BENCH_PLUGIN_DIR;
    s.frames = battle_frames;
    s.ships = battle_ships;
    s.width = 800;
    s.height = 600;
    return s;
}

[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "tournament_bench: %s\n", why.c_str());
    std::abort();
}

// Seconds `fn` took.
template <typename F> double timed(F &&fn)
{
    const auto start = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// `count` free-for-all battles from seed `seed` on.
std::vector<PlannedBattle> battles(int count, uint64_t seed)
{
    TournamentSetup s = setup();
    s.ffa = count;
    s.seed = seed;
    return tournament_plan(s);
}

int usable_cores()
{
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// Seconds of `arena --ab Ember EmberB --sprt ... --max-pairs pairs` on
// `jobs` workers, its lines to /dev/null. The bounds sit either side of the
// copy's true 0 Elo with error rates of one in a million, so the test walks
// after every pair and stops at none: the run plays every pair, or it stops.
double ab_run(int pairs, int jobs)
{
    TournamentSetup s = setup();
    s.ab = s.sprt = true;
    s.ab_old = TOURNAMENT_BENCH_EMBER, s.ab_new = work_dir + "/EmberB.so";
    s.ab_old_name = "Ember", s.ab_new_name = "EmberB";
    s.bounds = SprtBounds{-2.0, 2.0, 1e-6, 1e-6};
    s.ships = 0;
    s.seed = 1;
    s.duel_seeds = pairs;
    s.jobs = jobs;
    s.report_dir = work_dir + "/ab-" + std::to_string(jobs);
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO), null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    int code = 0;
    const double seconds = timed([&] { code = tournament_main(s); });
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved), close(null);
    if (code != 0) fail("the A/B run failed (exit code " + std::to_string(code) + ")");
    TournamentReport report;
    std::string error;
    if (!report_read_tournament(s.report_dir, report, error)) fail(error);
    const AbFigures f = ab_figures(report.setup, report.rows);
    if (f.pairs != pairs || f.verdict != SprtVerdict::undecided) fail("the A/B run's test stopped before its pairs");
    return seconds;
}

//----------------------------------------------------------------------------
// Benchmarks
//----------------------------------------------------------------------------
void BM_Battle(benchmark::State &state)
{
    const PlannedBattle b = battles(1, battle_seed).front();
    double empty = 0, drawn = 0;
    for (auto _ : state) {
        BattleRow quiet, drawing;
        std::string error;
        TournamentSetup s = setup();
        empty += timed([&] {
            if (!tournament_play(s, b, quiet, error)) fail(error);
        });
        s.draw = true;
        drawn += timed([&] {
            if (!tournament_play(s, b, drawing, error)) fail(error);
        });
        if (report_row_text(quiet) != report_row_text(drawing)) fail("the drawn battle is another battle");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["empty_ms"] = 1e3 * empty / n;
    state.counters["drawn_ms"] = 1e3 * drawn / n;
    state.counters["ratio"] = empty / drawn;
    state.counters["goal_ratio"] = empty / drawn / ratio_goal;
}

void BM_Workers(benchmark::State &state)
{
    const int jobs = static_cast<int>(state.range(0));
    double one = 0, many = 0;
    for (auto _ : state) {
        std::vector<BattleRow> rows;
        std::string error;
        TournamentSetup s = setup();
        s.jobs = 1;
        one += timed([&] {
            if (!tournament_run(s, battles(battles_per_worker, 100), rows, error)) fail(error);
        });
        s.jobs = jobs;
        many += timed([&] {
            if (!tournament_run(s, battles(battles_per_worker * jobs, 100), rows, error)) fail(error);
        });
    }
    // Battles per second: battles_per_worker * jobs in `many`, battles_per_worker in `one`.
    const double speedup = jobs * one / many;
    state.counters["speedup"] = speedup;
    state.counters["efficiency"] = speedup / jobs;
    state.counters["goal_ratio"] = efficiency_goal / (speedup / jobs);
}

void BM_AbSprt(benchmark::State &state)
{
    const int jobs = usable_cores();
    double one = 0, many = 0;
    for (auto _ : state) {
        one += ab_run(ab_pairs_one, 1);
        many += ab_run(ab_pairs, jobs);
    }
    const double n = static_cast<double>(state.iterations());
    const double one_rate = 2.0 * ab_pairs_one * n / one, rate = 2.0 * ab_pairs * n / many;
    state.counters["run_s"] = many / n;
    state.counters["battles_per_s"] = rate;
    state.counters["one_battles_per_s"] = one_rate;
    state.counters["speedup"] = rate / one_rate;
    state.counters["efficiency"] = rate / one_rate / jobs;
    state.counters["time_goal_ratio"] = many / n / ab_seconds_goal;
    state.counters["goal_ratio"] = efficiency_goal / (rate / one_rate / jobs);
}

} // namespace

BENCHMARK(BM_Battle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Workers)
    ->Apply([](benchmark::internal::Benchmark *b) {
        for (int j : {1, 2, 4, 8, 15})
            if (j <= usable_cores()) b->Arg(j);
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AbSprt)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // The drawn battle's context, current before any plug-in loads (the
    // ship and rocket plug-ins upload their textures while they load).
    char error[256] = "";
    const GlContextOptions options = {0, 0, error, sizeof error};
    if (gl_context_create_with(800, 600, &options) != 0) fail(std::string("no offscreen OpenGL context: ") + error);
    // The A/B run's NEW: Ember under another file name, a library of its own.
    std::string dir = (std::filesystem::temp_directory_path() / "tournament_bench.XXXXXX").string();
    if (!mkdtemp(dir.data())) fail("no temporary folder");
    work_dir = dir;
    std::filesystem::copy_file(TOURNAMENT_BENCH_EMBER, work_dir + "/EmberB.so");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(work_dir);
    return 0;
}
