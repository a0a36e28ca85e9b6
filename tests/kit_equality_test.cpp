// The kit's hot loops against fixed large randomised workloads: particles
// with not-a-number, infinite, zero and negative values, whole populations
// dying at once; shots at a ship's edge and one or two ulps either side,
// not-a-number and infinite positions, dead ships. Each workload is hashed
// over every resulting field and the GL call stream and compared with the
// hash the kit gave when the workload was written (any change to a result
// bit shows), and run beside a plain reference (tests/support/kit_reference.h)
// that names the first field that differs.
#include "gl_recorder.h"   // glrec: the draw streams hashed
#include "kit_reference.h" // ref: the plain particle system and shot list
#include "plugin_host.h"   // WeaponFixture, ShipBuffer: the weapons' own battles
#include "probe_host.h"    // KitProbe: the kit through a real load
#include "test_random.h"   // SplitMix64: the workloads' draws
#include "weapon_table.h"  // kWeapons: the weapons' constants

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <sstream>

namespace {

//----------------------------------------------------------------------------
// Hashing and the workload's own generator
//----------------------------------------------------------------------------

// FNV-1a over raw bytes: every bit of every field counts, but for the
// payload and sign of a not-a-number. Which operand's NaN an operation
// passes on is the compiler's choice (x87 and SSE choose differently, and
// the optimiser picks between them), so the same source gives other NaN
// bits at another optimisation level; every NaN hashes as one.
struct Hash {
    uint64_t h = 14695981039346656037ull;
    void bytes(const void *p, size_t n)
    {
        const auto *b = static_cast<const unsigned char *>(p);
        for (size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 1099511628211ull;
    }
    template <typename T> void value(const T &v) { bytes(&v, sizeof v); }
    void value(float v) { floats(&v, 1); }
    void value(double v)
    {
        const double canonical = std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v;
        bytes(&canonical, sizeof canonical);
    }
    void floats(const float *v, size_t n)
    {
        for (size_t k = 0; k < n; ++k) {
            const float f = std::isnan(v[k]) ? std::numeric_limits<float>::quiet_NaN() : v[k];
            bytes(&f, sizeof f);
        }
    }
    void value(const ProbeParticle &p)
    {
        float fields[sizeof p / sizeof(float)];
        std::memcpy(fields, &p, sizeof fields);
        floats(fields, sizeof p / sizeof(float));
    }
    void value(const ProbeShot &s)
    {
        floats(&s.x, 4);
        value(s.owner);
        floats(&s.angle, 1);
        value(s.unused_6);
        value(s.unused_7);
        floats(&s.hit, 2);
    }
    // The texture object a weapon binds is the driver's number, which grows
    // from load to load: only its target counts.
    void calls(const std::vector<GlCall> &calls)
    {
        for (const GlCall &c : calls) {
            bytes(c.name.data(), c.name.size());
            const size_t n = c.name == "glBindTexture" ? 1 : c.args.size();
            for (size_t k = 0; k < n && k < c.args.size(); ++k) value(c.args[k]);
        }
    }
};

// Mostly uniform in [lo, hi); now and then a value that breaks ordinary
// arithmetic.
float wild(SplitMix64 &rng, float lo, float hi, uint32_t percent = 3)
{
    if (!rng.chance(percent)) return rng.uniform(lo, hi);
    static const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     0.0f,
                                     -0.0f,
                                     std::numeric_limits<float>::denorm_min(),
                                     -std::numeric_limits<float>::min(),
                                     std::numeric_limits<float>::max(),
                                     -std::numeric_limits<float>::max()};
    return specials[rng.below_mod(sizeof specials / sizeof specials[0])];
}

// The differential test's equality: the same bits, or both not a number.
// Which operand's NaN an addition passes on is the compiler's choice of
// operand order, so only the recorded hashes pin the NaNs' bits.
bool same_value(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }
bool same_value(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

std::string bits_of(float v)
{
    std::ostringstream out;
    out << v << " (bits " << std::hex;
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    out << u << ")";
    return out.str();
}

//----------------------------------------------------------------------------
// Particles
//----------------------------------------------------------------------------

// One random particle of the workload.
Emit random_particle(SplitMix64 &rng)
{
    Emit e{};
    for (int c = 0; c < 3; ++c) {
        e.color[c] = wild(rng, -0.2f, 1.2f);
        e.step[c] = wild(rng, -0.05f, 0.05f);
    }
    e.color[3] = wild(rng, 0.0f, 1.0f);
    // Mostly positive alpha steps (particles die); a few zero, negative, or
    // large enough to kill at once.
    const uint32_t kind = rng.below_mod(100);
    e.step[3] = kind < 85   ? rng.uniform(0.004f, 0.05f)
                : kind < 88 ? 0.0f
                : kind < 91 ? rng.uniform(-0.01f, 0.0f)
                : kind < 96 ? rng.uniform(1.0f, 2.0f)
                            : wild(rng, -1, 1, 100);
    e.x = wild(rng, -1000, 1000);
    e.y = wild(rng, -1000, 1000);
    e.vx = wild(rng, -5, 5);
    e.vy = wild(rng, -5, 5);
    e.size = wild(rng, 0.5f, 8.0f);
    e.damping = wild(rng, 0.9f, 1.0f);
    return e;
}

// The probe's particles, field for field.
std::vector<ref::Particle> probe_particles(KitProbe &probe)
{
    std::vector<ref::Particle> out(size_t(probe.count()));
    for (size_t i = 0; i < out.size(); ++i) out[i] = probe.particle(int64_t(i));
    return out;
}

// Empty when both hold the same particles in the same order, bit for bit;
// else the first difference.
std::string particle_difference(const std::vector<ref::Particle> &kit, const std::vector<ref::Particle> &plain)
{
    if (kit.size() != plain.size())
        return "count " + std::to_string(kit.size()) + " against " + std::to_string(plain.size());
    static const char *names[14] = {"x", "y",      "vx",     "vy",     "r",      "g",    "b",
                                    "a", "step r", "step g", "step b", "step a", "size", "damping"};
    for (size_t i = 0; i < kit.size(); ++i) {
        float a[14], b[14];
        std::memcpy(a, &kit[i], sizeof a);
        std::memcpy(b, &plain[i], sizeof b);
        for (int f = 0; f < 14; ++f)
            if (!same_value(a[f], b[f]))
                return "particle " + std::to_string(i) + " " + names[f] + ": " + bits_of(a[f]) + " against " +
                       bits_of(b[f]);
    }
    return "";
}

std::string stream_difference(const std::vector<GlCall> &kit, const std::vector<GlCall> &plain)
{
    if (kit.size() != plain.size())
        return "draw stream of " + std::to_string(kit.size()) + " calls against " + std::to_string(plain.size());
    for (size_t i = 0; i < kit.size(); ++i) {
        bool same = kit[i].name == plain[i].name && kit[i].args.size() == plain[i].args.size();
        for (size_t k = 0; same && k < kit[i].args.size(); ++k) same = same_value(kit[i].args[k], plain[i].args[k]);
        if (!same)
            return "draw call " + std::to_string(i) + ": " + glrec::describe({kit[i]}) + " against " +
                   glrec::describe({plain[i]});
    }
    return "";
}

// Every field of a ship record but the host's list address.
void hash_record(Hash &hash, const TShipRec &ship)
{
    hash.floats(&ship.x, 4);
    hash.value(ship.id);
    hash.floats(&ship.angle, 5);
    hash.bytes(&ship.alive, offsetof(TShipRec, weapons) - offsetof(TShipRec, alive));
    hash.bytes(&ship.thrust, 4);
}

// The particle workload: bursts of the plug-ins' sizes and of random sizes
// into a system that grows and shrinks, then 20,000 particles that die in
// one update, then more bursts. Hashes every particle and
// every draw; with `plain`, checks each step against it.
uint64_t particle_workload(KitProbe &probe, ref::Particles *plain)
{
    SplitMix64 rng{0x5EED0001};
    Hash hash;
    const uint32_t burst_sizes[] = {1, 3, 51, 101, 121};
    auto check = [&](int round) {
        const auto kit = probe_particles(probe);
        for (const ref::Particle &p : kit) hash.value(p);
        hash.value(probe.count());
        if (plain) {
            const std::string diff = particle_difference(kit, plain->live);
            ASSERT_EQ(diff, "") << "round " << round;
        }
    };
    auto draw = [&](int round) {
        glrec::start();
        probe.draw();
        const auto calls = glrec::stop();
        hash.calls(calls);
        if (plain) {
            const std::string diff = stream_difference(calls, plain->draw());
            ASSERT_EQ(diff, "") << "round " << round;
        }
    };
    auto add = [&](const Emit &e) {
        emit(probe, e);
        if (plain) plain->add(e.color, e.step, e.x, e.y, e.vx, e.vy, e.size, e.damping);
    };
    auto update = [&] {
        probe.update();
        if (plain) plain->update();
    };

    for (int round = 0; round < 400; ++round) {
        const int bursts = int(rng.below_mod(6));
        for (int b = 0; b < bursts; ++b) {
            const uint32_t n = rng.chance(70) ? burst_sizes[rng.below_mod(5)] : rng.below_mod(400);
            for (uint32_t k = 0; k < n; ++k) add(random_particle(rng));
        }
        update();
        if (round % 8 == 0) check(round);
        if (round % 40 == 0) draw(round);
        if (testing::Test::HasFatalFailure()) return 0;
    }
    check(400);
    draw(400);

    // 20,000 new particles that share one alpha and one step die in the
    // same update, among the survivors of the first phase.
    for (int k = 0; k < 20000; ++k) {
        Emit e = random_particle(rng);
        e.color[3] = 0.25f;
        e.step[3] = 0.5f;
        add(e);
    }
    update();
    check(401);
    draw(401);

    // Regrowth: bursts into a system that may have emptied.
    for (int round = 402; round < 460; ++round) {
        for (uint32_t k = 0, n = burst_sizes[rng.below_mod(5)]; k < n; ++k) add(random_particle(rng));
        update();
        check(round);
        if (testing::Test::HasFatalFailure()) return 0;
    }
    draw(460);
    return hash.h;
}

// A population that dies whole in one update, with nothing else alive: the
// system and its storage are empty afterwards, and a burst regrows it.
uint64_t mass_death_workload(KitProbe &probe, ref::Particles *plain)
{
    SplitMix64 rng{0x5EED0002};
    Hash hash;
    for (int cycle = 0; cycle < 3; ++cycle) {
        const int n = cycle == 0 ? 20000 : cycle == 1 ? 1 : 4097;
        for (int k = 0; k < n; ++k) {
            Emit e = random_particle(rng);
            e.color[3] = 0.75f;
            e.step[3] = 0.25f; // alpha 0.5, 0.25, 0, then below zero at the 4th update
            emit(probe, e);
            if (plain) plain->add(e.color, e.step, e.x, e.y, e.vx, e.vy, e.size, e.damping);
        }
        for (int u = 0; u < 4; ++u) {
            probe.update();
            if (plain) plain->update();
            const auto kit = probe_particles(probe);
            for (const ref::Particle &p : kit) hash.value(p);
            if (plain) {
                EXPECT_EQ(particle_difference(kit, plain->live), "") << "cycle " << cycle << " update " << u;
            }
        }
        ProbeArrays arrays{};
        probe.arrays(&arrays);
        EXPECT_EQ(arrays.count, 0);
        EXPECT_EQ(arrays.holding, 0u) << "an emptied system still holds storage";
    }
    return hash.h;
}

//----------------------------------------------------------------------------
// Shots
//----------------------------------------------------------------------------

// The four weapons' constants, and one set whose hit distance is not an f32
// (margin 0.3), so the edge lies between two f32 distances.
const WeaponRules kRules[] = {
    kWeapons[0].rules,
    kWeapons[1].rules,
    kWeapons[2].rules,
    kWeapons[3].rules,
    {"margin 0.3", {0.5L, 0.95L, 1.1L, 1}, {0.3L, 1.0L, 3.0L, 1}, {1.0L, 1.0L, 1, 0.2L}},
};

// 64 ships around the field: a few dead, one at not-a-number, one at
// infinity, one with a not-a-number radius, radii not all 14.
std::vector<TShipRec> random_ships(SplitMix64 &rng)
{
    std::vector<TShipRec> ships(64);
    for (size_t k = 0; k < ships.size(); ++k) {
        TShipRec &s = ships[k];
        std::memset(&s, 0, sizeof s);
        s.x = float(int(rng.below_mod(1000)) - 500);
        s.y = float(int(rng.below_mod(1000)) - 500);
        s.vx = rng.uniform(-2, 2);
        s.vy = rng.uniform(-2, 2);
        s.id = int32_t(k);
        s.angle = rng.uniform(-720, 720);
        s.radius = rng.chance(75) ? 14.0f : rng.uniform(5, 30);
        s.hull = 100;
        s.energy = 1000;
        s.alive = rng.chance(90) ? 1 : 0;
        s.gun_angle = 150;
    }
    ships[5].x = std::numeric_limits<float>::quiet_NaN();
    ships[6].y = std::numeric_limits<float>::infinity();
    ships[7].radius = std::numeric_limits<float>::quiet_NaN();
    ships[8].x = -std::numeric_limits<float>::infinity();
    return ships;
}

// A shot near `ship`: at the hit distance along an axis, a diagonal or a
// random bearing, moved by up to two ulps in x and y; or anywhere, or at a
// value that breaks arithmetic.
ProbeShot random_shot(SplitMix64 &rng, const TShipRec &ship, const ProbeHitRules &hit)
{
    ProbeShot s{};
    const uint32_t kind = rng.below_mod(10);
    if (kind < 5) {
        const long double reach = ship.radius + hit.hit_margin;
        static const long double bearings[] = {0, 90, 180, 270, 36.86989764584402129685561255909341L, 45};
        const long double a = rng.chance(60) ? bearings[rng.below_mod(6)] : (long double)rng.uniform(0, 360);
        s.x = float(ship.x + reach * cosl(ref::radians(a)));
        s.y = float(ship.y + reach * sinl(ref::radians(a)));
        for (int k = int(rng.below_mod(5)) - 2; k != 0; k += k > 0 ? -1 : 1)
            s.x = std::nextafter(s.x, k > 0 ? INFINITY : -INFINITY);
        for (int k = int(rng.below_mod(5)) - 2; k != 0; k += k > 0 ? -1 : 1)
            s.y = std::nextafter(s.y, k > 0 ? INFINITY : -INFINITY);
    } else if (kind < 8) {
        s.x = ship.x + rng.uniform(-60, 60);
        s.y = ship.y + rng.uniform(-60, 60);
    } else {
        s.x = wild(rng, -600, 600, 30);
        s.y = wild(rng, -600, 600, 30);
    }
    s.vx = wild(rng, -4, 4);
    s.vy = wild(rng, -4, 4);
    s.owner = int32_t(rng.below_mod(64));
    const uint32_t heading = rng.below_mod(100);
    s.angle = heading < 90 ? rng.uniform(-720, 720) : heading < 95 ? wild(rng, -1e6f, 1e6f, 50) : 1e20f;
    s.hit = rng.chance(5) ? -1.0f : 0.0f;
    const uint32_t life = rng.below_mod(100);
    s.life = life < 90 ? rng.uniform(0, 100) : life < 94 ? 0.0f : life < 97 ? -0.5f : wild(rng, -1, 1, 100);
    return s;
}

std::vector<ProbeShot> probe_shots(KitProbe &probe)
{
    std::vector<ProbeShot> out(size_t(probe.shot_count()));
    for (size_t i = 0; i < out.size(); ++i) probe.shot_get(int64_t(i), &out[i]);
    return out;
}

std::string shot_difference(const std::vector<ProbeShot> &kit, const std::vector<ProbeShot> &plain)
{
    if (kit.size() != plain.size())
        return "count " + std::to_string(kit.size()) + " against " + std::to_string(plain.size());
    static const char *names[10] = {"x", "y", "vx", "vy", "owner", "angle", "unused 6", "unused 7", "hit", "life"};
    for (size_t i = 0; i < kit.size(); ++i) {
        uint32_t a[10], b[10];
        std::memcpy(a, &kit[i], sizeof a);
        std::memcpy(b, &plain[i], sizeof b);
        for (int f = 0; f < 10; ++f) {
            float fa, fb;
            std::memcpy(&fa, &a[f], 4);
            std::memcpy(&fb, &b[f], 4);
            if (a[f] != b[f] && !(f != 4 && std::isnan(fa) && std::isnan(fb)))
                return "shot " + std::to_string(i) + " " + names[f] + ": " + bits_of(fa) + " against " + bits_of(fb);
        }
    }
    return "";
}

// The shot workload for one set of rules: each round new shots (placed, and
// fired from ships), the hit test of every ship (half of them with an
// effect), then the sweep. Hashes every shot, every ship record, every
// result and the effects' particles.
uint64_t shot_workload(KitProbe &probe, const WeaponRules &rules, uint64_t seed, ref::Shots *plain,
                       ref::Particles *sparks)
{
    SplitMix64 rng{seed};
    Hash hash;
    std::vector<TShipRec> ships = random_ships(rng);
    std::vector<TShipRec> plain_ships = ships;
    const bool guns = rules.gun.reload_frames > 0;
    for (int round = 0; round < 160; ++round) {
        for (uint32_t k = 0, n = rng.below_mod(60); k < n; ++k) {
            const ProbeShot s = random_shot(rng, ships[rng.below_mod(64)], rules.hit);
            probe.shot_add(&s);
            if (plain) plain->list.push_back(s);
        }
        if (guns) {
            for (uint32_t k = 0, n = rng.below_mod(8); k < n; ++k) {
                const size_t who = rng.below_mod(64);
                const int32_t spread = int32_t(rng.below_mod(10)) - 5;
                ships[who].reload = 0;
                hash.value(probe.shot_fire(&ships[who], &rules.gun, spread));
                if (plain) {
                    plain_ships[who].reload = 0;
                    plain->fire(plain_ships[who], rules.gun, spread);
                }
            }
        }
        for (size_t k = 0; k < ships.size(); ++k) {
            const int32_t effect = int32_t(k & 1);
            const int32_t result = probe.shot_hit_test(&ships[k], &rules.hit, effect);
            hash.value(result);
            if (plain) {
                EXPECT_EQ(result, plain->hit_test(plain_ships[k], rules.hit, effect != 0, *sparks))
                    << rules.name << " round " << round << " ship " << k;
            }
        }
        probe.shot_sweep(&rules.sweep);
        if (plain) plain->sweep(rules.sweep);

        const auto kit = probe_shots(probe);
        for (const ProbeShot &s : kit) hash.value(s);
        for (const TShipRec &s : ships) hash_record(hash, s);
        if (plain) {
            EXPECT_EQ(shot_difference(kit, plain->list), "") << rules.name << " round " << round;
            for (size_t k = 0; k < ships.size(); ++k)
                EXPECT_EQ(std::memcmp(&ships[k], &plain_ships[k], sizeof ships[k]), 0)
                    << rules.name << " round " << round << ": record of ship " << k;
            if (testing::Test::HasFailure()) return 0;
        }
    }
    glrec::start();
    probe.draw();
    const auto calls = glrec::stop();
    hash.calls(calls);
    if (plain) {
        EXPECT_EQ(stream_difference(calls, sparks->draw()), "") << rules.name << ": the effects' particles";
    }
    return hash.h;
}

//----------------------------------------------------------------------------
// The weapons through their own exports
//----------------------------------------------------------------------------

// A battle of 8 ships for one weapon: fire, step, draw, hit test, as a host
// drives it. Hashes the draw streams, every result and every ship record.
uint64_t weapon_battle(const char *name)
{
    WeaponFixture w{name};
    SplitMix64 rng{0xBA771E};
    std::vector<ShipBuffer> ships(8);
    // The host throws a burst far more rarely than it fires a gun.
    const uint32_t fire_percent = std::strcmp(name, "Quenral") == 0 ? 2 : 25;
    for (size_t k = 0; k < ships.size(); ++k)
        ships[k].make_ship(float(int(rng.below_mod(300)) - 150), float(int(rng.below_mod(300)) - 150),
                           rng.uniform(0, 360), int32_t(k));
    Hash hash;
    for (int frame = 0; frame < 150; ++frame) {
        for (ShipBuffer &s : ships) {
            TShipRec &r = s.rec();
            r.angle = r.angle + rng.uniform(-8, 8);
            r.x = r.x + rng.uniform(-2, 2);
            r.y = r.y + rng.uniform(-2, 2);
            r.energy = 100;
            if (r.hull < 0) r.alive = 0;
            if (r.reload > 0) --r.reload;
            if (rng.chance(fire_percent)) hash.value(w.api.wp_add_new(&r));
        }
        w.api.rs_inv_lib();
        // Every tenth draw is recorded whole (recording costs far more than
        // drawing).
        if (frame % 10 == 9) {
            glrec::start();
            w.api.dr_fig_lib();
            hash.calls(glrec::stop());
        } else {
            w.api.dr_fig_lib();
        }
        for (ShipBuffer &s : ships) {
            hash.value(w.api.cd_wep_tst(&s.rec()));
            hash_record(hash, s.rec());
        }
        hash.value(w.api.get_wpcol());
    }
    return hash.h;
}

} // namespace

//----------------------------------------------------------------------------
// Tests
//----------------------------------------------------------------------------

// The hashes the kit gave for each workload when they were written.
TEST(KitEquality, ParticleWorkloadsHashAsRecorded)
{
    {
        KitProbe probe;
        ASSERT_TRUE(probe.loaded());
        EXPECT_EQ(particle_workload(probe, nullptr), 0x145966ba1dd56262ull);
    }
    {
        KitProbe probe;
        ASSERT_TRUE(probe.loaded());
        EXPECT_EQ(mass_death_workload(probe, nullptr), 0xfe95ca0d01342be4ull);
    }
}

TEST(KitEquality, ShotWorkloadsHashAsRecorded)
{
    const uint64_t recorded[] = {0x48148edd6203e9d2ull, 0x298cd6bfc6f4808bull, 0xa1d85252ee4b0d67ull,
                                 0xb03745f6b5f88adfull, 0x991efafc54a0d63eull};
    for (size_t k = 0; k < sizeof kRules / sizeof kRules[0]; ++k) {
        KitProbe probe;
        ASSERT_TRUE(probe.loaded());
        EXPECT_EQ(shot_workload(probe, kRules[k], 0x5407 + k, nullptr, nullptr), recorded[k]) << kRules[k].name;
    }
}

TEST(KitEquality, WeaponBattlesHashAsRecorded)
{
    const struct {
        const char *name;
        uint64_t recorded;
    } cases[] = {{"Tormak", 0xb54c624e7d6b4c4cull},
                 {"Quenral", 0xc92f1123c3c5ca41ull},
                 {"Velstra", 0x8aa82e7bd507c5f3ull},
                 {"Drusk", 0x538d5968df9b5b7aull}};
    for (const auto &c : cases) EXPECT_EQ(weapon_battle(c.name), c.recorded) << c.name;
}

// The same workloads beside the plain reference, step by step.
TEST(KitEquality, ParticlesMatchThePlainReference)
{
    {
        KitProbe probe;
        ASSERT_TRUE(probe.loaded());
        ref::Particles plain;
        particle_workload(probe, &plain);
    }
    KitProbe probe;
    ASSERT_TRUE(probe.loaded());
    ref::Particles plain;
    mass_death_workload(probe, &plain);
}

TEST(KitEquality, ShotsMatchThePlainReference)
{
    for (size_t k = 0; k < sizeof kRules / sizeof kRules[0]; ++k) {
        KitProbe probe;
        ASSERT_TRUE(probe.loaded());
        ref::Shots plain;
        ref::Particles sparks;
        shot_workload(probe, kRules[k], 0x5407 + k, &plain, &sparks);
    }
}
