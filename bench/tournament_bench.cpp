// tournament_bench.cpp - what a tournament costs, each figure beside its
// reference in the same process (Google Benchmark):
//
//   BM_Battle      one seeded 8-ship, 900-frame battle with the empty GL
//                  entry points, beside the same battle drawn offscreen as a
//                  headless battle draws it (800x600, the view and the HUD,
//                  glFinish every frame). The rows must be the same.
//   BM_Workers/J   battles per second on J worker processes, beside the
//                  same per-worker load on one.
//
// Counters:
//   empty_ms, drawn_ms  a battle's wall time
//   ratio               empty / drawn (goal: at most 0.25)
//   speedup             battles per second on J workers / on one
//   efficiency          speedup / J (goal: 15 workers at least 12 times one,
//                       0.8)
//   goal_ratio          the figure over its goal; at most 1 meets it
#include "gl_context.h"        // the offscreen context the drawn battle draws into
#include "tournament.h"        // tournament_play, tournament_run
#include "tournament_report.h" // report_row_text: the two battles compared

#include <benchmark/benchmark.h>

#include <sched.h> // the cores this process may use

#include <algorithm> // min
#include <chrono>    // wall times
#include <cstdio>    // a failure's reason
#include <cstdlib>   // abort
#include <string>    // errors
#include <vector>    // battles, rows

#ifndef TOURNAMENT_BENCH_PLUGIN_DIR
#define TOURNAMENT_BENCH_PLUGIN_DIR "plugins"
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

} // namespace

BENCHMARK(BM_Battle)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Workers)
    ->Apply([](benchmark::internal::Benchmark *b) {
        for (int j : {1, 2, 4, 8, 15})
            if (j <= usable_cores()) b->Arg(j);
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv)
{
    // The drawn battle's context, current before any plug-in loads (the
    // ship and rocket plug-ins upload their textures while they load).
    char error[256] = "";
    const GlContextOptions options = {0, 0, error, sizeof error};
    if (gl_context_create_with(800, 600, &options) != 0) fail(std::string("no offscreen OpenGL context: ") + error);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
