// kit_bench.cpp - the kit's hot loops, each timed beside its bound in the
// same iteration of the same process, so a busy machine moves both.
//
// Counters (per item: particle, shot, shot x ship pair or angle):
//   ns          the row's time per item
//   bound_ns    the bound's time per item: the fastest of the forms timed
//               beside the row (streaming passes over the same bytes; the
//               same bytes stored or copied into six arrays; the faster of
//               memcpy and a plain copy of them; for sine and cosine the C
//               library's sincosl), named in the row's label
//   ratio       ns / bound_ns, the figure the goals are set in
//   store_ratio AddParticle against the stored forms of its bound alone
//   goal_ratio  ns / the goal in ns, for rows whose goal is a time
#include "TGLObject.h"   // the shot list
#include "bounds.h"      // the reference passes
#include "host_ship.h"   // a spawned ship record
#include "particle.h"    // TParticlGL
#include "rt_plugin.h"   // plugin_startup, which the platform layer runs
#include "rt_trig.h"     // rt_sincosl
#include "shiprec.h"     // TShipRec
#include "test_random.h" // Lcg32: the workloads' draws
#include "trig_args.h"   // play-like angles

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string> // the name of the bound that won
#include <vector>

// The platform layer runs a start-up block at load; the bench has none.
void plugin_startup() {}

namespace {

//----------------------------------------------------------------------------
// Timing
//----------------------------------------------------------------------------
using Clock = std::chrono::steady_clock;

// Seconds taken by `fn`.
template <typename F> double timed(F &&fn)
{
    const auto start = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds of the faster copy of `bytes` bytes, less the clock's cost.
double copy_time(void *to, const void *from, size_t bytes);

// The clock's own cost, taken off every short measurement.
double clock_cost()
{
    static const double cost = [] {
        double best = 1;
        for (int k = 0; k < 1000; ++k) best = std::min(best, timed([] {}));
        return best;
    }();
    return cost;
}

double copy_time(void *to, const void *from, size_t bytes)
{
    const double library = timed([&] { library_copy(to, from, bytes); });
    const double plain = timed([&] { plain_copy(to, from, bytes); });
    return std::min(library, plain) - clock_cost();
}

// Sums of one row and its bound over the iterations, reported per item.
struct Pair {
    double row = 0, bound = 0;
    double items = 0;
    void report(benchmark::State &state, double goal_ns = 0) const
    {
        const double ns = 1e9 * row / items, bound_ns = 1e9 * bound / items;
        state.counters["ns"] = ns;
        state.counters["bound_ns"] = bound_ns;
        state.counters["ratio"] = ns / bound_ns;
        if (goal_ns > 0) state.counters["goal_ratio"] = ns / goal_ns;
    }
};

// Every workload draws from the same seed, so every run sees the same data.
static Lcg32 bench_rng() { return Lcg32{12345}; }

// The goals in ns per item: the 64-bit build has the registers to do more.
constexpr bool wide_build = sizeof(void *) == 8;
constexpr double add_goal_ns = wide_build ? 2.0 : 3.0;
constexpr double sweep_goal_ns = wide_build ? 9.0 : 10.0;
// The hit test's goal is set for it in play: 10k shots, 64 ships, the index
// built afresh every round.
constexpr double hit_goal_ns = 0.2;
constexpr double index_goal_ns = 8.0;

//----------------------------------------------------------------------------
// Particles
//----------------------------------------------------------------------------
// Fills `system` with n particles; `dying` of them (spread at random) die in
// the updates 1..`updates`, the others live on. Alpha steps are 1, so a
// particle of alpha k - 0.5 dies at update k.
void fill(TParticlGL &system, size_t n, double dying, int updates)
{
    Lcg32 rng = bench_rng();
    for (size_t i = 0; i < n; ++i) {
        const bool dies = rng.uniform(0, 1) < dying * updates;
        const float alpha = dies ? float(1 + rng.next() % unsigned(updates)) - 0.5f : 1e6f;
        system.AddParticle(TParticleColor{1, 1, 1, alpha}, TParticleColor{0.001f, 0.001f, 0.001f, 1.0f},
                           rng.uniform(-500, 500), rng.uniform(-500, 500), rng.uniform(-2, 2), rng.uniform(-2, 2), 5.0f,
                           0.98f);
    }
}

// A copy of a system's six arrays, to put it back as it was.
struct Saved {
    size_t n = 0;
    std::vector<TParticleVec> pos, vel;
    std::vector<TParticleColor> col, step;
    std::vector<float> size, damp;
    explicit Saved(const TParticlGL &s)
        : n(size_t(s.Count)), pos(s.Positions.data, s.Positions.data + n),
          vel(s.Velocities.data, s.Velocities.data + n), col(s.Colors.data, s.Colors.data + n),
          step(s.ColorSteps.data, s.ColorSteps.data + n), size(s.Sizes.data, s.Sizes.data + n),
          damp(s.Dampings.data, s.Dampings.data + n)
    {
    }
    // The system never empties between two restores, so its storage still
    // holds n particles.
    template <typename A, typename V> static void put(A &array, const V &from)
    {
        std::memcpy(static_cast<void *>(array.data), from.data(), from.size() * sizeof from[0]);
    }
    void restore(TParticlGL &s) const
    {
        put(s.Positions, pos);
        put(s.Velocities, vel);
        put(s.Colors, col);
        put(s.ColorSteps, step);
        put(s.Sizes, size);
        put(s.Dampings, damp);
        s.Count = int64_t(n);
    }
};

// The candidates for Update's bound: every form of the streaming pass, on
// separate arrays and on a kit system's own block, each timed over the same
// updates; the bound is the one with the least time over the whole run.
struct StreamBound {
    static constexpr size_t forms = sizeof stream_forms / sizeof stream_forms[0];
    size_t n;
    std::vector<float> pos, vel, col, step, damp; // separate arrays
    TParticlGL block;                             // the kit's block, no deaths
    double time[2 * forms] = {};

    explicit StreamBound(size_t count)
        : n(count), pos(2 * n, 1.0f), vel(2 * n, 0.5f), col(4 * n, 1.0f), step(4 * n, 0.001f), damp(n, 0.98f)
    {
        fill(block, n, 0, 1);
    }
    // Times every candidate for `updates` passes.
    void run(int updates)
    {
        for (size_t f = 0; f < forms; ++f) {
            const StreamPass pass = stream_forms[f].pass;
            time[f] += timed([&] {
                           for (int k = 0; k < updates; ++k)
                               pass(pos.data(), vel.data(), col.data(), step.data(), damp.data(), n);
                       }) -
                       clock_cost();
            time[forms + f] += timed([&] {
                                   for (int k = 0; k < updates; ++k)
                                       pass(&block.Positions.data->x, &block.Velocities.data->x, &block.Colors.data->r,
                                            &block.ColorSteps.data->r, block.Dampings.data, n);
                               }) -
                               clock_cost();
        }
        benchmark::ClobberMemory();
        // No denormals from the damping.
        std::fill(vel.begin(), vel.end(), 0.5f);
        std::fill(&block.Velocities.data->x, &block.Velocities.data->x + 2 * n, 0.5f);
    }
    // The candidate with the least time.
    size_t fastest() const
    {
        size_t best = 0;
        for (size_t c = 1; c < 2 * forms; ++c)
            if (time[c] < time[best]) best = c;
        return best;
    }
    std::string name(size_t c) const
    {
        return std::string("bound: ") + stream_forms[c % forms].name +
               (c < forms ? ", separate arrays" : ", kit block");
    }
};

// Update with 3 % of the live particles dying per update, beside the
// fastest streaming pass over the same bytes (no deaths).
void BM_Update(benchmark::State &state)
{
    const size_t n = size_t(state.range(0));
    constexpr int updates = 4;
    TParticlGL system;
    fill(system, n, 0.03, updates);
    const Saved saved(system);
    StreamBound bound(n);
    Pair pair;
    for (auto _ : state) {
        saved.restore(system);
        const double row = timed([&] {
            for (int k = 0; k < updates; ++k) system.Update();
        });
        bound.run(updates);
        pair.row += row - clock_cost();
        pair.items += double(updates) * double(n);
        state.SetIterationTime(row);
    }
    const size_t best = bound.fastest();
    pair.bound = bound.time[best];
    state.SetLabel(bound.name(best));
    pair.report(state);
}

// The bursts the plug-ins emit: rocket hit 51, flash 101, respawn 121.
const int kBursts[] = {51, 101, 121};

// One burst of `size` particles that die at their first update, with the
// colour records in module state, as the plug-ins keep theirs.
TParticleColor burst_color{1, 1, 1, 0.5f};
TParticleColor burst_step{0, 0, 0, 1.0f};
void burst(TParticlGL &system, int size)
{
    for (int k = 0; k < size; ++k)
        system.AddParticle(burst_color, burst_step, float(k), 2.0f, 0.5f, -0.5f, 5.0f, 0.98f);
}

// Removes particles from the end until `live` are left.
void trim(TParticlGL &system, size_t live)
{
    while (size_t(system.Count) > live) system.KillParticle(size_t(system.Count) - 1);
}

// Six plain arrays with room for `room` particles.
struct PlainArrays {
    std::vector<float> pos, vel, col, step, size, damp;
    explicit PlainArrays(size_t room)
        : pos(2 * room), vel(2 * room), col(4 * room), step(4 * room), size(room), damp(room)
    {
    }
    BurstArrays places()
    {
        return BurstArrays{pos.data(), vel.data(), col.data(), step.data(), size.data(), damp.data()};
    }
};

// The candidates for AddParticle's bound, each putting the same bytes into
// six plain arrays, timed burst by burst: the burst's values stored by one
// loop and by a loop per array (the copy of a burst), and the burst's bytes
// copied array by array by memcpy and by a plain copy. The bound is the one
// with the least time over the run.
struct BurstBound {
    static constexpr size_t room = 128; // the largest burst fits
    static constexpr size_t forms = 4;
    PlainArrays to{room}, from{room};
    BurstValues values{{burst_color.r, burst_color.g, burst_color.b, burst_color.a},
                       {burst_step.r, burst_step.g, burst_step.b, burst_step.a},
                       2.0f,
                       0.5f,
                       -0.5f,
                       5.0f,
                       0.98f};
    double time[forms] = {};

    BurstBound() { store_burst(from.places(), values, room); }
    // Times every candidate for one burst of `count` particles.
    void run(size_t count)
    {
        const BurstArrays out = to.places(), in = from.places();
        time[0] += timed([&] { store_burst(out, values, count); }) - clock_cost();
        time[1] += timed([&] { store_burst_arrays(out, values, count); }) - clock_cost();
        time[2] += timed([&] { copy_burst(out, in, count, library_copy); }) - clock_cost();
        time[3] += timed([&] { copy_burst(out, in, count, plain_copy); }) - clock_cost();
    }
    // The candidate with the least time.
    size_t fastest() const
    {
        size_t best = 0;
        for (size_t c = 1; c < forms; ++c)
            if (time[c] < time[best]) best = c;
        return best;
    }
    static const char *name(size_t c)
    {
        static const char *const names[forms] = {"bound: stored, one loop", "bound: stored, a loop per array",
                                                 "bound: memcpy per array", "bound: plain copy per array"};
        return names[c];
    }
};

// AddParticle in bursts of 51, 101 and 121 into a system of `live`
// particles, beside the fastest way of putting the same bytes in place.
void BM_AddParticle(benchmark::State &state)
{
    const size_t live = size_t(state.range(0));
    TParticlGL system;
    fill(system, live, 0, 1);
    BurstBound bound;
    Pair pair;
    for (auto _ : state) {
        double row = 0, items = 0;
        for (int size : kBursts) {
            row += timed([&] { burst(system, size); }) - clock_cost();
            bound.run(size_t(size));
            items += size;
        }
        trim(system, live);
        pair.row += row;
        pair.items += items;
        state.SetIterationTime(row);
    }
    const size_t best = bound.fastest();
    pair.bound = bound.time[best];
    state.SetLabel(BurstBound::name(best));
    pair.report(state, add_goal_ns);
    // Against the faster of the two stored forms alone: what a burst's own
    // stores cost without the C library's wider copy.
    state.counters["store_ratio"] = pair.row / std::min(bound.time[0], bound.time[1]);
}

// Bursts into 16 empty systems beside the same bursts into 16 systems of
// 1000 particles; the bound here is the non-empty burst.
void BM_BurstIntoEmpty(benchmark::State &state)
{
    const int size = int(state.range(0));
    constexpr int systems = 16;
    std::vector<TParticlGL> empty(systems), busy(systems);
    for (TParticlGL &s : busy) fill(s, 1000, 0, 1);
    Pair pair;
    for (auto _ : state) {
        const double row = timed([&] {
            for (TParticlGL &s : empty) burst(s, size);
        });
        const double bound = timed([&] {
            for (TParticlGL &s : busy) burst(s, size);
        });
        pair.row += row - clock_cost();
        pair.bound += bound - clock_cost();
        pair.items += systems * size;
        for (TParticlGL &s : empty) trim(s, 0); // empty again, the storage gone
        for (TParticlGL &s : busy) trim(s, 1000);
        state.SetIterationTime(row);
    }
    pair.report(state);
}

//----------------------------------------------------------------------------
// Shots
//----------------------------------------------------------------------------
// A spawned ship that never runs out of energy to fire with.
TShipRec ship_at(float x, float y, float angle, int32_t id)
{
    TShipRec s;
    std::memset(&s, 0, sizeof s);
    host_ship_spawned(&s, x, y, angle, id);
    s.energy = 1e30f;
    return s;
}

// Velstra's constants: push along the heading, drag, knock-back.
constexpr SweepRules kSweep{1.0L, 0.993L, 0.355L, true};
constexpr HitRules kHit{3.0L, 20.0L, 40.0L, true};
constexpr GunRules kGun{5.0L, 5.0L, 5, 0.1L};

// n shots fired the way the weapons fire them, at every heading, spread over
// a 2000 x 2000 field; they never expire during the run.
void fire_shots(TShotList<int32_t> &list, size_t n)
{
    Lcg32 rng = bench_rng();
    for (size_t k = 0; k < n; ++k) {
        TShipRec ship =
            ship_at(rng.uniform(-1000, 1000), rng.uniform(-1000, 1000), rng.uniform(0, 360), int32_t(k % 64));
        fire_gun(list, ship, kGun);
        list.shots[k].life = 1e30f;
    }
}

// The gun weapons' sweep (the push along the heading included) beside a
// copy of the shot records.
void BM_ShotSweep(benchmark::State &state)
{
    const size_t n = size_t(state.range(0));
    TShotList<int32_t> list;
    fire_shots(list, n);
    std::vector<TShotRec> copy(n);
    Pair pair;
    for (auto _ : state) {
        const double row = timed([&] { shot_sweep(list, kSweep); });
        pair.row += row - clock_cost();
        pair.bound += copy_time(copy.data(), list.shots.data, n * sizeof(TShotRec));
        pair.items += double(n);
        state.SetIterationTime(row);
    }
    pair.report(state, sweep_goal_ns);
}

// The same sweep as a battle sees it: a gun shot lives gun_shot_life
// sweeps, so about one shot in a hundred is new at each sweep and pays for
// its push (the extended-precision cosine and sine of its heading) there.
// The list starts with its lives spread evenly and every push taken; after
// each sweep, untimed, new shots replace the expired ones.
void BM_ShotSweepInPlay(benchmark::State &state)
{
    const size_t n = size_t(state.range(0));
    TShotList<int32_t> list;
    fire_shots(list, n);
    for (size_t k = 0; k < n; ++k) list.shots[k].life = float(k % size_t(gun_shot_life + 1));
    shot_sweep(list, kSweep);
    Lcg32 rng = bench_rng();
    const auto refill = [&] {
        while (size_t(list.shot_count) < n) {
            TShipRec ship = ship_at(rng.uniform(-1000, 1000), rng.uniform(-1000, 1000), rng.uniform(0, 360), 1);
            fire_gun(list, ship, kGun);
        }
    };
    refill();
    std::vector<TShotRec> copy(n);
    Pair pair;
    double fresh = 0;
    for (auto _ : state) {
        const double row = timed([&] { shot_sweep(list, kSweep); });
        pair.row += row - clock_cost();
        pair.bound += copy_time(copy.data(), list.shots.data, n * sizeof(TShotRec));
        pair.items += double(n);
        fresh += double(n - size_t(list.shot_count));
        state.SetIterationTime(row);
        refill();
    }
    pair.report(state, sweep_goal_ns);
    state.counters["new_share"] = fresh / pair.items;
}

// The shots' index built alone, as the first hit test of a frame builds
// it, beside a copy of the shot records.
void BM_ShotIndexBuild(benchmark::State &state)
{
    const size_t n = size_t(state.range(0));
    TShotList<int32_t> list;
    fire_shots(list, n);
    std::vector<TShotRec> copy(n);
    Pair pair;
    for (auto _ : state) {
        const double row = timed([&] { shot_index_build(list.index, list.shots.data, n); });
        pair.row += row - clock_cost();
        pair.bound += copy_time(copy.data(), list.shots.data, n * sizeof(TShotRec));
        pair.items += double(n);
        state.SetIterationTime(row);
    }
    pair.report(state, index_goal_ns);
}

// The hit test of every shot against each of `ships` ships, one in eight of
// them dead, beside a copy of the shot records once per ship. With `fresh`,
// the list has changed before each round of hit tests (as the sweep changes
// it every frame), so the round pays for building the shots' index too.
void hit_test_rounds(benchmark::State &state, size_t ship_count, bool fresh)
{
    const size_t n = size_t(state.range(0));
    TShotList<int32_t> list;
    fire_shots(list, n);
    std::vector<TShipRec> ships;
    Lcg32 rng = bench_rng();
    for (int k = 0; k < int(ship_count); ++k) {
        ships.push_back(ship_at(rng.uniform(-1000, 1000), rng.uniform(-1000, 1000), 0, k));
        ships.back().alive = k % 8 != 7;
    }
    std::vector<TShotRec> copy(n);
    Pair pair;
    int32_t sink = 0;
    for (auto _ : state) {
        const double row = timed([&] {
            if (fresh) list.index.valid = false;
            for (TShipRec &ship : ships) sink += shot_hit_test(list, ship, kHit);
        });
        double bound = 0;
        // Every copy of the bound costs the same: a few stand for all, or
        // the copies would take most of the run.
        const size_t copies = std::min<size_t>(ships.size(), 4);
        for (size_t k = 0; k < copies; ++k) bound += copy_time(copy.data(), list.shots.data, n * sizeof(TShotRec));
        bound *= double(ships.size()) / double(copies);
        pair.row += row - clock_cost();
        pair.bound += bound;
        pair.items += double(n) * double(ships.size());
        state.SetIterationTime(row);
    }
    benchmark::DoNotOptimize(sink);
    pair.report(state, hit_goal_ns);
}

// 64 ships against an unchanged list: the index is built once.
void BM_HitTest(benchmark::State &state) { hit_test_rounds(state, 64, false); }
// 64 and 1,024 ships, the index built afresh for every round, as in play.
void BM_HitTestInPlay(benchmark::State &state) { hit_test_rounds(state, 64, true); }
void BM_HitTestInPlay1024(benchmark::State &state) { hit_test_rounds(state, 1024, true); }

//----------------------------------------------------------------------------
// Sine and cosine
//----------------------------------------------------------------------------
// rt_sincosl over play-like angles, beside the C library's sincosl over the
// same angles (for reference: the runtime's is correctly rounded, the
// library's is not).
void BM_SinCos(benchmark::State &state)
{
    const std::vector<long double> angles = play_like_angles(4096);
    Pair pair;
    float sink = 0;
    for (auto _ : state) {
        const double row = timed([&] {
            for (const long double a : angles) {
                const RtSinCos r = rt_sincosl(a);
                sink += float(r.sin) + float(r.cos);
            }
        });
        const double bound = timed([&] {
            for (const long double a : angles) {
                long double s, c;
                sincosl(a, &s, &c);
                sink += float(s) + float(c);
            }
        });
        pair.row += row - clock_cost();
        pair.bound += bound - clock_cost();
        pair.items += double(angles.size());
        state.SetIterationTime(row);
    }
    benchmark::DoNotOptimize(sink);
    pair.report(state, 40.0);
}

} // namespace

BENCHMARK(BM_Update)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime();
BENCHMARK(BM_AddParticle)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime();
BENCHMARK(BM_BurstIntoEmpty)->Arg(51)->Arg(101)->Arg(121)->UseManualTime();
BENCHMARK(BM_ShotSweep)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
BENCHMARK(BM_ShotSweepInPlay)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
BENCHMARK(BM_ShotIndexBuild)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
BENCHMARK(BM_HitTest)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
BENCHMARK(BM_HitTestInPlay)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
BENCHMARK(BM_HitTestInPlay1024)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();

BENCHMARK(BM_SinCos)->UseManualTime();

BENCHMARK_MAIN();
