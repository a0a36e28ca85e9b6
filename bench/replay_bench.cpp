// replay_bench.cpp - what replays cost, each figure beside its reference in
// the same process (Google Benchmark; one round an iteration, the rounds as
// repetitions, their min and median reported):
//
//   BM_Record  a seeded 8-ship, 3750-frame (60 s) headless battle recorded
//              to a file, beside the same battle not recorded. Goal: at most
//              3 % more (ratio 1.03). Also the slowest frame's recording
//              step (a keyframe's): a window drops no frame to recording
//              while it is a small part of a 16 ms refresh.
//   BM_Replay  that recording read and played back with every frame's hash
//              checked, beside the battle not recorded. Goal: at most 1.1.
//   BM_Seek    a 37,500-frame (10 min) recording read and played to its last
//              frame with the checks, the GL entry points empty (a seek
//              draws nothing until it arrives). Goal: at most 2 s.
//
// A headless frame here is what the arena's headless frame does but the HUD:
// the view's background and projection, the battle's frame (the plug-ins
// drawing into an 800x600 offscreen context), glFinish.
//
// Counters: plain_ms, record_ms, replay_ms (a battle's wall time), ratio,
// worst_step_ms (the slowest frame's recording step), step_share (that step
// over a 16 ms refresh),
// seek_s, goal_ratio (the figure over its goal; at most 1 meets it).
// --quick (for CI's single run) shortens the battles ten times.
#include "battle.h"     // battle_load, battle_start, battle_frame, battle_replay_frame
#include "gl_context.h" // the offscreen context
#include "gl_null.h"    // the empty GL entry points of a seek
#include "host_clock.h" // the time of day a seed gives
#include "replay_run.h" // recording, checking
#include "shiprec.h"    // the contract's version
#include "view.h"       // view_begin_frame

#include <GL/gl.h>   // glFinish
#include <algorithm> // min_element
#include <benchmark/benchmark.h>
#include <unistd.h> // getpid

#include <chrono>     // wall times
#include <cstdio>     // a failure's reason
#include <cstdlib>    // abort
#include <cstring>    // strcmp
#include <filesystem> // the replay files' folder
#include <string>

#ifndef REPLAY_BENCH_PLUGIN_DIR
#define REPLAY_BENCH_PLUGIN_DIR "plugins"
#endif

namespace {

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
constexpr int ships = 8;
constexpr uint64_t seed = 42;
constexpr int frame_ms = 16;
constexpr int width = 800, height = 600;
constexpr double record_goal = 1.03, replay_goal = 1.1, seek_goal_s = 2.0;

int battle_frames = 3750; // 60 s
int seek_frames = 37500;  // 10 min
std::string work_dir;
double worst_step_s = 0; // the slowest recording step of the last play()

//----------------------------------------------------------------------------
// Helpers
//----------------------------------------------------------------------------
[[noreturn]] void fail(const std::string &why)
{
    std::fprintf(stderr, "replay_bench: %s\n", why.c_str());
    std::abort();
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

BattleConfig config()
{
    BattleConfig c;
    c.ships = ships;
    c.seed = seed;
    return c;
}

void load()
{
    std::string error;
    if (!battle_load(REPLAY_BENCH_PLUGIN_DIR, host_clock_time_of_day(seed), error)) fail(error);
    battle_start(config());
}

// The header the arena writes for this battle (playback_header's fields).
ReplayHeader header()
{
    ReplayHeader h;
    h.arena_version = PLUGINS_VERSION;
    h.contract_version = SHIPREC_CONTRACT_VERSION;
    h.time_of_day = host_clock_time_of_day(seed);
    h.config = config();
    h.frame_ms = frame_ms;
    h.options = "--ships 8 --seed 42";
    for (int place = -1; place < SLOT_COUNT; ++place)
        h.plugins.push_back(
            replay_plugin_file(place, std::string(REPLAY_BENCH_PLUGIN_DIR) + "/" + battle_plugin_file(place)));
    return h;
}

// One headless frame; under the empty GL nothing of the view's or glFinish,
// which go to the driver.
void headless_frame(int frame, const FrameDecisions *decided)
{
    const bool drawn = !gl_null_on();
    if (drawn) view_begin_frame(width, height, -1, frame_ms, frame == 1);
    if (decided)
        battle_replay_frame(*decided);
    else
        battle_frame(frame_ms, ShipInput{});
    if (drawn) glFinish();
}

// A battle of `frames` frames, recorded to `path` unless it is empty; its
// wall time from the start to the file written, the loading left out.
double play(int frames, const std::string &path)
{
    load();
    const auto start = std::chrono::steady_clock::now();
    if (!path.empty()) replay_record_begin(header());
    worst_step_s = 0;
    for (int f = 1; f <= frames; ++f) {
        headless_frame(f, nullptr);
        if (path.empty()) continue;
        const auto step = std::chrono::steady_clock::now();
        replay_record_frame();
        worst_step_s = std::max(worst_step_s, seconds_since(step));
    }
    std::string error;
    if (!path.empty() && !replay_record_finish(path, error)) fail(error);
    const double s = seconds_since(start);
    battle_unload();
    return s;
}

// The replay at `path` read and played to its last frame, every frame
// checked; its wall time from reading the file on, the loading left out.
double replay(const std::string &path)
{
    const auto start = std::chrono::steady_clock::now();
    Replay r;
    std::string error;
    if (!replay_read(path, r, error)) fail(error);
    double loading = 0;
    {
        const auto l = std::chrono::steady_clock::now();
        load();
        loading = seconds_since(l);
    }
    ReplayCheck check;
    if (!replay_check(r, 0, check)) fail("the opening parts: " + check.message);
    for (int f = 1; f <= static_cast<int>(r.frames.size()); ++f) {
        headless_frame(f, &r.frames[static_cast<size_t>(f - 1)].decided);
        if (!replay_check(r, f, check)) fail("the replay parts: " + check.message);
    }
    if (check.parted_at >= 0) fail("the replay parts at frame " + std::to_string(check.parted_at));
    const double s = seconds_since(start) - loading;
    battle_unload();
    return s;
}

//----------------------------------------------------------------------------
// Benchmarks
//----------------------------------------------------------------------------
void BM_Record(benchmark::State &state)
{
    const std::string path = work_dir + "/record.rpl";
    double plain = 0, recorded = 0, worst = 0;
    for (auto _ : state) {
        plain += play(battle_frames, "");
        recorded += play(battle_frames, path);
        worst = std::max(worst, worst_step_s);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = 1e3 * plain / n;
    state.counters["record_ms"] = 1e3 * recorded / n;
    state.counters["ratio"] = recorded / plain;
    state.counters["goal_ratio"] = recorded / plain / record_goal;
    state.counters["worst_step_ms"] = 1e3 * worst;
    state.counters["step_share"] = 1e3 * worst / frame_ms;
}

void BM_Replay(benchmark::State &state)
{
    const std::string path = work_dir + "/replay.rpl";
    play(battle_frames, path);
    double plain = 0, replayed = 0;
    for (auto _ : state) {
        plain += play(battle_frames, "");
        replayed += replay(path);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = 1e3 * plain / n;
    state.counters["replay_ms"] = 1e3 * replayed / n;
    state.counters["ratio"] = replayed / plain;
    state.counters["goal_ratio"] = replayed / plain / replay_goal;
}

void BM_Seek(benchmark::State &state)
{
    const std::string path = work_dir + "/seek.rpl";
    gl_null_set(true);
    play(seek_frames, path);
    double seek = 0;
    for (auto _ : state) seek += replay(path);
    gl_null_set(false);
    const double n = static_cast<double>(state.iterations());
    state.counters["frames"] = seek_frames;
    state.counters["seek_s"] = seek / n;
    state.counters["goal_ratio"] = seek / n / seek_goal_s;
}

double min_of(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

} // namespace

BENCHMARK(BM_Record)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->ComputeStatistics("min", min_of);
BENCHMARK(BM_Replay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->ComputeStatistics("min", min_of);
BENCHMARK(BM_Seek)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->ComputeStatistics("min", min_of);

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") != 0) continue;
        battle_frames /= 10;
        seek_frames /= 10;
        for (int j = i; j < argc - 1; ++j) argv[j] = argv[j + 1];
        --argc;
        break;
    }
    // The context is current before any plug-in loads (the ship and rocket
    // plug-ins upload their textures while they load).
    char error[256] = "";
    const GlContextOptions options = {0, 0, error, sizeof error};
    if (gl_context_create_with(width, height, &options) != 0)
        fail(std::string("no offscreen OpenGL context: ") + error);
    work_dir = (std::filesystem::temp_directory_path() / ("replay_bench." + std::to_string(getpid()))).string();
    std::filesystem::create_directories(work_dir);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(work_dir);
    return 0;
}
