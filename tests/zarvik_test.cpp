// Zarvik through its real library: spawn, the per-frame step, engine and jet
// particles, death and respawn timing, contact damage, the draw stream and
// the texture on screen. A start-up without zarvik.tga is tested beside
// Tormak's without its texture (weapons_test.cpp).
//
// The generator is seeded from the clock at load. Each load is bracketed by
// two readings of the same clock, and the one seed in that window that
// reproduces the first spawn is recovered; from then on the test replays the
// generator alongside the plug-in and predicts every draw exactly.
#include "gl_context.h"
#include "gl_recorder.h"
#include "particle_batch.h" // Particle, batch_of: the engine, jet and respawn particles
#include "plugin_host.h"
#include "replay.h" // Lcg: the generator, replayed once its seed is known

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>     // the clock the seed comes from
#include <stdexcept> // a fixture that cannot bind ends the test

namespace {

using ld = long double;

//----------------------------------------------------------------------------
// The generator, replayed
//----------------------------------------------------------------------------
uint32_t utc_ms_of_day()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The cast makes the multiplication 64-bit whatever the width of time_t. The remainder is
    // below 86400000, so it fits 32 bits: one day, one second and 5 ms after the epoch gives
    // 86401005 % 86400000 = 1005.
    return uint32_t((int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000) % 86400000);
}

// The four values a spawn takes from the generator. Positions and angle are kept as float, like
// the record's fields, so tests can compare them for exact equality.
struct Spawn {
    float x, y;
    int32_t weapon;
    float angle;
};

// What a spawn draws from `rng` for a ship at (x0, y0) with `slots` weapons.
Spawn predict_spawn(Lcg &rng, float x0, float y0, uint32_t slots)
{
    // The order of the draws (x, y, weapon, angle) has to match the library's. Swapping two of
    // them would hand each field another number and throw off everything drawn later.
    Spawn s{};
    // draw(1000) yields whole numbers from 0 to 999, so the offset runs from -500 to 499.
    s.x = float(x0 + rng.draw(1000) - 500.0L);
    s.y = float(y0 + rng.draw(1000) - 500.0L);
    // The weapon draw is made for zero slots too, so the angle that follows keeps its place in the
    // sequence.
    s.weapon = int32_t(rng.next(slots));
    s.angle = float(rng.draw(360));
    return s;
}

ld cos_deg(ld d) { return cosl(d * 3.14159265358979323846264338327950288L / 180.0L); }
ld sin_deg(ld d) { return sinl(d * 3.14159265358979323846264338327950288L / 180.0L); }

//----------------------------------------------------------------------------
// One loaded Zarvik with its seed recovered
//----------------------------------------------------------------------------
struct Zarvik {
    // Members are initialised in the order they are declared, and the fixture depends on it: start
    // recording, read the clock, load the library, read the clock again, stop recording. The comma
    // operator puts the recorder's start ahead of the first reading. Moving a member would let the
    // seed fall outside the window or lose load-time GL calls.
    uint32_t before_load = (glrec::start(), utc_ms_of_day());
    LoadedPlugin plugin{"Zarvik"};
    uint32_t after_load = utc_ms_of_day();
    std::vector<GlCall> load_calls = glrec::stop();
    ShipPlugin api{};
    Lcg rng; // in step with the plug-in's generator once synced
    bool synced = false;
    ShipBuffer probe; // the first spawn, which gives the seed away

    // Binds the exports, lets the library spawn the probe, then tries each millisecond of the load
    // window as a seed until the outcome of that spawn identifies the right one.
    Zarvik()
    {
        if (plugin_bind_ship(&plugin.lib(), &api) != 0)
            throw std::runtime_error(std::string("binding the ship exports failed: ") + plugin_loader_message());
        // Everything the spawn must set is wrong, everything it must keep is
        // distinctive.
        TShipRec &r = probe.rec();
        // The ship starts at (0, 0), which is also what the seed search below passes to
        // predict_spawn. The angle -1 lies outside the 0 to 359 a spawn can produce, and 42 is the
        // id that must survive.
        probe.make_ship(0, 0, -1, 42);
        r.vx = 1.25f;
        r.vy = -2.5f;
        r.spin = -1.5f;
        r.reload = 3;
        r.gun_side = 1;
        r.thrust = 1;
        r.turn_neg = 1;
        r.radius = 0;
        r.hull = 0;
        r.energy = 0;
        r.alive = 0;
        r.gun_angle = 0;
        r.weapon = -9;
        // This has to be the first use of the generator after the load, because each candidate
        // seed is replayed from its very first draw.
        api.in_fig_lib(&r);

        std::vector<uint32_t> window;
        // Both ends of the window are included, since the exit test comes after the push. Readings
        // of 86399999 and 1 give the seeds 86399999, 0 and 1; two equal readings give a single
        // seed.
        for (uint32_t t = before_load;; t = (t + 1) % 86400000) { // the window may span midnight
            window.push_back(t);
            if (t == after_load) break;
        }
        // Matches are counted instead of stopping at the first one: if two seeds gave the same
        // spawn, the generator's state would be ambiguous and every later prediction a gamble.
        int matches = 0;
        for (uint32_t seed : window) {
            Lcg candidate{seed};
            const Spawn s = predict_spawn(candidate, 0, 0, 3);
            if (s.x == r.x && s.y == r.y && s.weapon == r.weapon && s.angle == r.angle) {
                ++matches;
                // The copy is taken after the candidate's four draws, so rng stands where the
                // library's generator stands after the first spawn.
                rng = candidate;
            }
        }
        // GoogleTest's fatal assertions return from the function and cannot be used in a
        // constructor. The failure is therefore recorded here, and tests that predict draws check
        // synced themselves before going on.
        EXPECT_EQ(matches, 1) << "seeds " << before_load << ".." << after_load << " reproduce the first spawn "
                              << matches << " times";
        synced = matches == 1;
    }
};

// One reset_lib call: the particles it drew (it then moves them).
std::vector<Particle> reset_and_read(Zarvik &z, int32_t ms)
{
    // Recording covers just this one call, so GL calls made earlier by a test do not end up in the
    // batch.
    glrec::start();
    z.api.reset_lib(ms);
    return batch_of(glrec::stop());
}

// A particle the test expects: position, velocity, size.
struct Expected {
    // The velocity is the distance covered between two successive reset_lib draws, not a rate per
    // second. Long double keeps the prediction finer than the float results it is compared with.
    ld x, y, vx, vy, size;
};

// Checks the particles of two successive reset_lib draws: first at their
// emission points, then one velocity further on, faded by one step.
void expect_particles(Zarvik &z, const std::vector<Expected> &want, const std::vector<double> &color,
                      const std::vector<double> &faded)
{
    // Both draws happen before anything is checked, so the particles have aged by two steps when
    // the helper returns. Callers must not have drawn them beforehand, or the first batch would
    // already be moved and faded.
    const auto first = reset_and_read(z, 16);
    const auto second = reset_and_read(z, 16);
    // A fatal failure leaves only this helper, not the calling test. The size checks are fatal
    // because the loop below indexes both batches by the length of want.
    ASSERT_EQ(first.size(), want.size());
    ASSERT_EQ(second.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("particle " + std::to_string(i));
        // A few units in the last place of the f32 position.
        const double tol = 1e-5 + 5e-7 * (std::fabs(double(want[i].x)) + std::fabs(double(want[i].y)));
        EXPECT_NEAR(first[i].x, double(float(want[i].x)), tol);
        EXPECT_NEAR(first[i].y, double(float(want[i].y)), tol);
        EXPECT_NEAR(first[i].size, double(want[i].size), tol);
        // The velocity is recovered by subtracting two rounded positions, so its error depends on
        // how large the positions are. That is why the position's tolerance is used here as well.
        EXPECT_NEAR(second[i].x - first[i].x, double(float(want[i].vx)), tol);
        EXPECT_NEAR(second[i].y - first[i].y, double(float(want[i].vy)), tol);
        const auto first_colour = first[i].colour(), second_colour = second[i].colour();
        for (size_t c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(float(first_colour[c]), float(color[c])) << "colour " << c;
            EXPECT_NEAR(second_colour[c], faded[c], 1e-6) << "faded colour " << c;
        }
    }
}

} // namespace

//----------------------------------------------------------------------------
// Load
//----------------------------------------------------------------------------

TEST(ZarvikLoad, TextureUploadedWithTheShipsFilters)
{
    Zarvik z;
    const auto params = glrec::only(z.load_calls, "glTexParameteri");
    // The count is a fatal check because the next lines index both entries.
    ASSERT_EQ(params.size(), 2u) << glrec::describe(z.load_calls);
    EXPECT_EQ(params[0].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, 9728}));
    EXPECT_EQ(params[1].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 9987}));
    const auto mipmaps = glrec::only(z.load_calls, "gluBuild2DMipmaps");
    ASSERT_EQ(mipmaps.size(), 1u);
    // For gluBuild2DMipmaps, argument 1 is the internal format and arguments 2 and 3 are width and
    // height, so the next checks ask for a square picture of 32 or 64 pixels a side.
    EXPECT_EQ(mipmaps[0].args[1], GL_RGBA); // 32 bits with alpha
    EXPECT_EQ(mipmaps[0].args[2], mipmaps[0].args[3]);
    EXPECT_TRUE(mipmaps[0].args[2] == 32 || mipmaps[0].args[2] == 64);
}

//----------------------------------------------------------------------------
// Spawn
//----------------------------------------------------------------------------

TEST(ZarvikSpawn, SetsItsFieldsAndKeepsTheRest)
{
    Zarvik z;
    ASSERT_TRUE(z.synced);
    // The spawn under test already took place in the fixture's constructor; from here on the test
    // only reads the record it left behind.
    const TShipRec &r = z.probe.rec();
    // The probe started at (0, 0) and the draws are whole numbers, so the coordinates must be
    // whole as well.
    EXPECT_EQ(r.x, std::floor(r.x));
    EXPECT_EQ(r.y, std::floor(r.y));
    EXPECT_GE(r.x, -500);
    EXPECT_LE(r.x, 499);
    EXPECT_GE(r.y, -500);
    EXPECT_LE(r.y, 499);
    EXPECT_EQ(r.angle, std::floor(r.angle));
    EXPECT_GE(r.angle, 0);
    EXPECT_LE(r.angle, 359);
    EXPECT_GE(r.weapon, 0);
    EXPECT_LT(r.weapon, 3);
    EXPECT_EQ(r.radius, 14);
    EXPECT_EQ(r.hull, 100);
    EXPECT_EQ(r.energy, 100);
    EXPECT_EQ(r.alive, 1);
    EXPECT_EQ(r.gun_angle, 150);
    // The weapon list is filled with its own indices: entry 0 holds 0, entry 1 holds 1, entry 2
    // holds 2.
    EXPECT_EQ(z.probe.weapons()[0], 0);
    EXPECT_EQ(z.probe.weapons()[1], 1);
    EXPECT_EQ(z.probe.weapons()[2], 2);
    // Kept as the host left them.
    EXPECT_EQ(r.vx, 1.25f);
    EXPECT_EQ(r.vy, -2.5f);
    EXPECT_EQ(r.spin, -1.5f);
    EXPECT_EQ(r.id, 42);
    EXPECT_EQ(r.reload, 3);
    EXPECT_EQ(r.gun_side, 1);
    EXPECT_EQ(r.thrust, 1);
    EXPECT_EQ(r.turn_neg, 1);
    EXPECT_EQ(r.turn_pos, 0);
    z.probe.expect_unused_untouched();
}

TEST(ZarvikSpawn, WeaponListsOfEveryLengthAreWrittenOnlyWhereTheyExist)
{
    struct Case {
        const char *what;
        bool null_list;
        int32_t count;
        // The slots follow the length of the list, not the three weapons written into it: five
        // entries draw from five. A null list or a negative count draws from zero.
        uint32_t slots; // the n of the weapon draw
    };
    const Case cases[] = {
        {"five entries", false, 5, 5}, {"three entries", false, 3, 3}, {"two entries", false, 2, 2},
        {"one entry", false, 1, 1},    {"empty list", false, 0, 0},    {"negative count", false, -3, 0},
        {"null list", true, 0, 0},
    };
    constexpr int32_t guard = 0x5EC0DE;
    Zarvik z;
    ASSERT_TRUE(z.synced);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // [guards, count, entries..., guards]: the entries are host memory of
        // exactly `count` elements, everything around them must stay.
        std::vector<int32_t> memory(16, guard);
        // The length sits in the word directly before the first entry, so list[-1] is the count
        // and the pointer in the record names entry 0.
        memory[3] = c.count;
        int32_t *list = memory.data() + 4;
        ShipBuffer ship;
        ship.make_ship(1000.25f, -300.5f, 0);
        ship.rec().weapons = c.null_list ? nullptr : list;
        // One prediction goes with one library spawn. z.rng is shared by all cases, so an extra or
        // skipped prediction would put the following cases out of step.
        const Spawn want = predict_spawn(z.rng, 1000.25f, -300.5f, c.slots);
        z.api.in_fig_lib(&ship.rec());
        EXPECT_EQ(ship.rec().x, want.x);
        EXPECT_EQ(ship.rec().y, want.y);
        EXPECT_EQ(ship.rec().weapon, want.weapon);
        EXPECT_EQ(ship.rec().angle, want.angle); // the draws after the weapon's are unchanged
        EXPECT_EQ(ship.rec().weapons, c.null_list ? nullptr : list);
        for (int i = 0; i < 16; ++i) {
            const int slot = i - 4;
            // At most three entries are written, and fewer if the list is shorter. With five
            // entries, slots 3 and 4 keep the guard value; with two, slot 2 is already beyond the
            // list and must stay. For a null list the whole block has to stay as it was.
            const bool written = !c.null_list && slot >= 0 && slot < 3 && slot < c.count;
            EXPECT_EQ(memory[size_t(i)], written ? slot : i == 3 ? c.count : guard) << "word " << i;
        }
        ship.expect_unused_untouched();
    }
}

//----------------------------------------------------------------------------
// The per-frame step
//----------------------------------------------------------------------------

TEST(ZarvikStep, SingleStepsWithoutInput)
{
    struct Case {
        const char *what;
        // Plain function pointers are enough here because the lambdas in the table capture
        // nothing.
        void (*set)(TShipRec &);
        void (*check)(const TShipRec &);
    };
    const Case cases[] = {
        {"energy 0.5 is raised to the floor", [](TShipRec &r) { r.energy = 0.5f; },
         [](const TShipRec &r) { EXPECT_EQ(r.energy, 1.0f); }},
        {"energy 99.9 is cut to 100", [](TShipRec &r) { r.energy = 99.9f; },
         [](const TShipRec &r) { EXPECT_EQ(r.energy, 100.0f); }},
        {"energy 50 recharges", [](TShipRec &r) { r.energy = 50; },
         [](const TShipRec &r) { EXPECT_EQ(r.energy, float(50 + 0.35L)); }},
        {"hull 0 kills", [](TShipRec &r) { r.hull = 0; },
         [](const TShipRec &r) {
             EXPECT_EQ(r.alive, 0);
             // A dead ship's hull serves as its respawn timer and starts at 1. It gains nothing in
             // the same step, because no reset_lib call has set a frame time yet.
             EXPECT_EQ(r.hull, 1.0f);
         }},
        {"hull -20 kills", [](TShipRec &r) { r.hull = -20; },
         [](const TShipRec &r) {
             EXPECT_EQ(r.alive, 0);
             EXPECT_EQ(r.hull, 1.0f);
         }},
        {"hull 0.5 lives", [](TShipRec &r) { r.hull = 0.5f; },
         [](const TShipRec &r) {
             EXPECT_EQ(r.alive, 1);
             EXPECT_EQ(r.hull, 0.5f);
         }},
        {"hull 150 is cut to 100", [](TShipRec &r) { r.hull = 150; },
         [](const TShipRec &r) { EXPECT_EQ(r.hull, 100.0f); }},
        {"vx 1 is damped before it moves x", [](TShipRec &r) { r.vx = 1; },
         [](const TShipRec &r) {
             EXPECT_FLOAT_EQ(r.vx, 0.98f);
             // Damping comes first: 1 * 0.98 = 0.98, then x = 10 + 0.98 = 10.98. The velocity is
             // rounded to float before it is added, and the expected value repeats that rounding
             // to match exactly.
             EXPECT_EQ(r.x, float(10 + ld(float(0.98L))));
             EXPECT_EQ(r.y, 20.0f);
         }},
        {"vy -2 likewise", [](TShipRec &r) { r.vy = -2; },
         [](const TShipRec &r) {
             EXPECT_FLOAT_EQ(r.vy, -1.96f);
             EXPECT_FLOAT_EQ(r.y, 20 - 1.96f);
         }},
        {"spin 5 is clamped to 3 and damped", [](TShipRec &r) { r.spin = 5; },
         [](const TShipRec &r) {
             // The clamp precedes the damping: 5 becomes 3, then 3 * 0.99 = 2.97, and the angle
             // goes from 30 to 32.97 in the same step.
             EXPECT_FLOAT_EQ(r.spin, 2.97f);
             EXPECT_FLOAT_EQ(r.angle, 32.97f);
         }},
        {"spin -5 likewise", [](TShipRec &r) { r.spin = -5; },
         [](const TShipRec &r) {
             EXPECT_FLOAT_EQ(r.spin, -2.97f);
             EXPECT_FLOAT_EQ(r.angle, 27.03f);
         }},
        {"spin 2 is only damped", [](TShipRec &r) { r.spin = 2; },
         [](const TShipRec &r) { EXPECT_FLOAT_EQ(r.spin, 1.98f); }},
    };
    // One library serves all cases. None of them calls reset_lib, so the frame time stays 0 and
    // the killed ships' timers read exactly 1.
    Zarvik z;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShipBuffer ship;
        ship.make_ship(10, 20, 30);
        c.set(ship.rec());
        z.api.rs_inv_lib(&ship.rec());
        c.check(ship.rec());
        ship.expect_unused_untouched();
    }
    EXPECT_TRUE(reset_and_read(z, 16).empty()); // no input, no particles
}

TEST(ZarvikStep, ThrustExhaustIsDrawnAtItsEmissionPointBeforeItMoves)
{
    Zarvik z;
    ASSERT_TRUE(z.synced);
    ShipBuffer ship;
    ship.make_ship(10, 20, 30);
    ship.rec().vx = 0.5f;
    ship.rec().vy = -0.25f;
    ship.rec().thrust = 1;
    z.api.rs_inv_lib(&ship.rec());

    // The exhaust leaves from the damped, moved ship, before the thrust.
    const float vx = float(0.5f * 0.98L), vy = float(-0.25f * 0.98L);
    const float x = float(10 + ld(vx)), y = float(20 + ld(vy));
    std::vector<Expected> want;
    for (int i = 0; i < 3; ++i) {
        // The spread runs from -15 to 14 degrees and the size from 4 to 9. Each particle takes
        // both draws before the next one begins.
        const ld g = z.rng.draw(30) - 15; // spread first, then size
        const ld size = z.rng.draw(6) + 4;
        // A particle starts 10 units behind the ship's centre along the heading. It carries 1.1
        // times the ship's velocity plus 1.5 units a step backwards, turned by the spread.
        want.push_back({x - 10 * cos_deg(30), y - 10 * sin_deg(30), 1.1L * vx - 1.5L * cos_deg(30 + g),
                        1.1L * vy - 1.5L * sin_deg(30 + g), size});
    }
    // The push of 0.095 is added after the move, so it shows in the velocity now and in the
    // position only with the next step.
    EXPECT_EQ(ship.rec().vx, float(vx + 0.095L * cos_deg(30)));
    EXPECT_EQ(ship.rec().vy, float(vy + 0.095L * sin_deg(30)));
    EXPECT_EQ(ship.rec().x, x);

    // One step takes 0.02 from green, 0.01 from blue and 0.008 from alpha, while red stays.
    expect_particles(z, want, {1, 1, 0.5, 0.5}, {1, 0.98, 0.49, 0.492});

    // The batch: depth writes off, one quad list, depth writes on; no
    // texturing state is touched.
    glrec::start();
    z.api.reset_lib(16);
    const auto calls = glrec::stop();
    std::vector<std::string> shape{"glDepthMask", "glBegin"};
    // A particle is one colour followed by the four corners of its quad.
    for (int i = 0; i < 3; ++i)
        shape.insert(shape.end(), {"glColor4f", "glVertex2f", "glVertex2f", "glVertex2f", "glVertex2f"});
    shape.insert(shape.end(), {"glEnd", "glDepthMask"});
    EXPECT_EQ(glrec::names(calls), shape);
    EXPECT_EQ(calls[1].args[0], GL_QUADS);
}

TEST(ZarvikStep, ThrustAddsThreeParticlesAStepAndTheSpeedConvergesTo4_66)
{
    Zarvik z;
    ShipBuffer ship;
    ship.make_ship(0, 0, 30);
    ship.rec().thrust = 1;
    // An exhaust particle is drawn 63 times (0.5 alpha, 0.008 a step).
    for (int frame = 1; frame <= 100; ++frame) {
        z.api.rs_inv_lib(&ship.rec());
        // Alpha after 62 fades is 0.5 - 0.496 = 0.004, still visible for the 63rd draw; the next
        // fade takes it below zero. The count therefore climbs by three a frame, 30 at frame 10,
        // and levels off at 189.
        ASSERT_EQ(reset_and_read(z, 16).size(), size_t(3 * std::min(frame, 63))) << "frame " << frame;
    }
    // After 500 steps in total the remaining gap is 0.98 to the power 500, about 0.00004 of the
    // final speed, which is well inside the tolerance below.
    for (int frame = 0; frame < 400; ++frame) z.api.rs_inv_lib(&ship.rec());
    const float x0 = ship.rec().x, y0 = ship.rec().y;
    z.api.rs_inv_lib(&ship.rec());
    const double dx = ship.rec().x - x0, dy = ship.rec().y - y0;
    // In equilibrium v = 0.98 * v + 0.095, so v = 0.095 / 0.02 = 4.75 after the thrust. The move
    // uses the damped value, 0.98 * 4.75 = 4.655, and that is what the difference in position
    // measures.
    EXPECT_NEAR(std::hypot(dx, dy), 0.98 * 0.095 / 0.02, 1e-3);
    EXPECT_NEAR(std::atan2(dy, dx) * 180 / M_PI, 30, 1e-3);
    EXPECT_EQ(ship.rec().angle, 30.0f);
}

TEST(ZarvikStep, JetsEmitAtTheirSidesTurnAndTogetherPushForward)
{
    struct Case {
        const char *what;
        uint8_t pos, neg;
        float spin;
    };
    const Case cases[] = {
        {"turn_pos", 1, 0, float(0.08L)},
        {"turn_neg", 0, 1, float(-0.08L)},
        {"both", 1, 1, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh library for each case keeps the previous case's particles out of the batch.
        Zarvik z;
        ASSERT_TRUE(z.synced);
        ShipBuffer ship;
        ship.make_ship(-30, 40, 40);
        ship.rec().vx = 0.3f;
        ship.rec().vy = 0.1f;
        ship.rec().turn_pos = c.pos;
        ship.rec().turn_neg = c.neg;
        z.api.rs_inv_lib(&ship.rec());

        const float vx = float(0.3f * 0.98L), vy = float(0.1f * 0.98L);
        const float x = float(-30 + ld(vx)), y = float(40 + ld(vy));
        std::vector<Expected> want;
        // The turn_pos jet at +50 degrees comes first and the turn_neg jet at -50 second. With
        // both on, this order decides which jet gets which draws.
        for (const ld side : {50.0L, -50.0L}) {
            if ((side > 0 && !c.pos) || (side < 0 && !c.neg)) continue;
            // Each jitter runs from 0 to 9, so subtracting 5 turns the direction by -5 to 4
            // degrees. The x and y parts use different angles, so the two parts need not form a
            // vector of length 1.5.
            const ld a = z.rng.draw(10), b = z.rng.draw(10); // separate jitters for x and y
            // The size is fixed at 5.5 and takes no draw, so a jet uses two numbers from the
            // generator.
            want.push_back({x - 15 * cos_deg(40 + side), y - 15 * sin_deg(40 + side), vx - 1.5L * cos_deg(40 + a - 5),
                            vy - 1.5L * sin_deg(40 + b - 5), 5.5L});
        }
        EXPECT_NEAR(ship.rec().spin, c.spin, 1e-7);
        const bool both = c.pos && c.neg;
        // With both jets on, the spins of +0.08 and -0.08 cancel and a forward push of 0.04 is
        // added; a single jet leaves the velocity merely damped.
        EXPECT_EQ(ship.rec().vx, both ? float(vx + 0.04L * cos_deg(40)) : vx);
        EXPECT_EQ(ship.rec().vy, both ? float(vy + 0.04L * sin_deg(40)) : vy);
        EXPECT_EQ(ship.rec().angle, 40.0f); // the spin reaches the angle next frame
        expect_particles(z, want, {1, 1, 0.5, 0.5}, {1, 0.955, 0.475, 0.48});
    }
}

TEST(ZarvikStep, AngleGrowsWithoutWrapping)
{
    Zarvik z;
    ShipBuffer ship;
    ship.make_ship(0, 0, 350);
    ship.rec().spin = 3;
    ship.rec().turn_pos = 1;
    for (int i = 0; i < 100; ++i) z.api.rs_inv_lib(&ship.rec());
    // Each step clamps the spin to 3, damps it to 2.97, turns the ship and then adds 0.08 from the
    // jet, giving 3.05. The angle thus gains 2.97 a step: 350 + 100 * 2.97 = 647, with no return
    // to 0 at 360.
    EXPECT_NEAR(ship.rec().angle, 647, 0.01);
    EXPECT_NEAR(ship.rec().spin, 3.05, 1e-5);
}

TEST(ZarvikStep, DeadShipIgnoresItsInputsButRecharges)
{
    Zarvik z;
    ASSERT_TRUE(z.synced);
    ShipBuffer ship;
    ship.make_ship(0, 0, 10);
    TShipRec &r = ship.rec();
    r.alive = 0;
    r.hull = 50;
    r.energy = 10;
    r.vx = 1;
    r.spin = 2;
    r.thrust = r.turn_pos = r.turn_neg = 1;
    z.api.rs_inv_lib(&r); // frame time still 0: the timer stands
    EXPECT_EQ(r.alive, 0);
    EXPECT_EQ(r.hull, 50.0f);
    EXPECT_EQ(r.energy, float(10 + 0.35L));
    EXPECT_FLOAT_EQ(r.vx, 0.98f);
    EXPECT_EQ(r.vy, 0.0f);
    EXPECT_FLOAT_EQ(r.spin, 1.98f);
    EXPECT_FLOAT_EQ(r.angle, 11.98f);
    // Passing 0 ms keeps the frame time at zero, so the steps that follow do not advance the
    // respawn timer either.
    EXPECT_TRUE(reset_and_read(z, 0).empty());
    for (int i = 0; i < 5; ++i) z.api.rs_inv_lib(&r);
    // Six steps have run by now, the first one above and five in the loop: 10 + 2.1 = 12.1.
    EXPECT_NEAR(r.energy, 10 + 6 * 0.35, 1e-4);
    EXPECT_TRUE(reset_and_read(z, 0).empty());

    // Nothing was drawn from the generator: the next spawn is as predicted.
    ShipBuffer other;
    other.make_ship(0, 0, 0);
    const Spawn want = predict_spawn(z.rng, 0, 0, 3);
    z.api.in_fig_lib(&other.rec());
    EXPECT_EQ(other.rec().x, want.x);
    EXPECT_EQ(other.rec().angle, want.angle);
}

//----------------------------------------------------------------------------
// Death and respawn
//----------------------------------------------------------------------------

TEST(ZarvikDeath, NoRespawnBeforeTheFirstFrameTime)
{
    Zarvik z;
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ship.rec().hull = 0;
    for (int i = 0; i < 300; ++i) {
        z.api.rs_inv_lib(&ship.rec());
        ASSERT_EQ(ship.rec().alive, 0) << "step " << i;
        ASSERT_EQ(ship.rec().hull, 1.0f) << "step " << i;
    }
    z.api.reset_lib(16);
    z.api.rs_inv_lib(&ship.rec());
    // The first reset_lib sets the timer going: 16 ms adds 16 / 16.667 = 0.96, so the hull reads
    // 1.96 after one step.
    EXPECT_EQ(ship.rec().hull, float(1 + 16 / 16.666666666666666666L));
}

TEST(ZarvikDeath, RespawnsInTheStepTheFrameTimeGivesInABurstOf121)
{
    struct Case {
        int32_t ms;
        int respawn_step; // counted from the step that finds the hull at 0
    };
    // The timer starts at 1 and the ship returns in the step that takes it past 100. At 16 ms a
    // step adds 0.96: step 103 gives 99.88 and step 104 gives 100.84. At 17 ms a step adds 1.02:
    // step 97 gives 99.94 and step 98 gives 100.96.
    for (const Case c : {Case{16, 104}, Case{17, 98}}) {
        SCOPED_TRACE(std::to_string(c.ms) + " ms");
        Zarvik z;
        ASSERT_TRUE(z.synced);
        ShipBuffer ship;
        ship.make_ship(50, -40, 10);
        TShipRec &r = ship.rec();
        r.vx = 0.5f;
        r.vy = 0.25f;
        r.spin = 1;
        r.hull = 0;
        r.weapon = 2;
        // The frame time has to be set before the first step, because the step that kills the ship
        // already adds to the timer.
        z.api.reset_lib(c.ms);
        TShipRec wreck = r;
        int step = 0;
        // The limit ends the test if the ship never comes back.
        while (step < 300) {
            // The record is copied before each step, so after the loop wreck holds the state just
            // ahead of the respawn, from which the drift is worked out.
            wreck = r;
            z.api.rs_inv_lib(&r);
            ++step;
            // Leaving before the draw below keeps the burst undrawn, so expect_particles sees it
            // at its emission point.
            if (r.alive) break;
            ASSERT_LE(r.hull, 100.0f);
            ASSERT_TRUE(reset_and_read(z, c.ms).empty()) << "a wreck emits nothing";
        }
        EXPECT_EQ(step, c.respawn_step);

        // Respawned near where the wreck drifted in this step, keeping its drift.
        const float vx = float(wreck.vx * 0.98L), vy = float(wreck.vy * 0.98L);
        const Spawn want = predict_spawn(z.rng, float(wreck.x + ld(vx)), float(wreck.y + ld(vy)), 3);
        EXPECT_EQ(r.x, want.x);
        EXPECT_EQ(r.y, want.y);
        EXPECT_EQ(r.weapon, want.weapon);
        EXPECT_EQ(r.angle, want.angle);
        EXPECT_EQ(r.vx, vx);
        EXPECT_EQ(r.vy, vy);
        EXPECT_EQ(r.hull, 100.0f);
        EXPECT_EQ(r.energy, 100.0f);
        EXPECT_EQ(r.alive, 1);

        std::vector<Expected> burst;
        for (int i = 0; i < 121; ++i) {
            // Burst draws follow the four spawn draws, three per particle. The direction is taken
            // relative to the new angle, and the particles start from the new position, not from
            // the wreck's.
            const ld a = z.rng.draw(360); // direction, speed, size
            const ld s = z.rng.draw(10) / 10 + 0.1L;
            const ld size = z.rng.draw(5) + 3;
            burst.push_back({r.x, r.y, vx - s * cos_deg(a - r.angle), vy - s * sin_deg(a - r.angle), size});
        }
        expect_particles(z, burst, {0.5, 1, 1, 0.7}, {0.5, 0.97, 0.98, 0.692});
        ship.expect_unused_untouched();
    }
}

TEST(ZarvikDamage, ContactTakes0_666FromTheSecondRecordOnly)
{
    Zarvik z;
    ShipBuffer ship;
    ship.make_ship(5, 6, 7);
    ship.rec().hull = 0.5f;
    auto before = ship.snapshot();
    // The first argument is an arbitrary number, 12345 here and -1 further down; the damage has to
    // be the same 0.666 for both.
    z.api.on_cdh_lib(12345, &ship.rec());
    // 0.5 - 0.666 leaves about -0.166 with the ship still alive: contact only lowers the hull, and
    // the next step turns that into a death.
    EXPECT_EQ(ship.rec().hull, float(0.5f - 0.666L));
    EXPECT_EQ(ship.rec().alive, 1);
    auto after = ship.snapshot();
    // Bytes 32 to 35 of the record hold the hull. Copying the old ones back lets a single
    // comparison cover the rest; the range must follow if the record's layout changes.
    for (size_t i = 32; i < 36; ++i) after[i] = before[i];
    EXPECT_EQ(after, before) << "only the hull may change";

    // The next step kills it and already counts the first frame.
    z.api.reset_lib(16);
    z.api.rs_inv_lib(&ship.rec());
    EXPECT_EQ(ship.rec().alive, 0);
    EXPECT_EQ(ship.rec().hull, float(1 + 16 / 16.666666666666666666L));

    // A wreck's timer is set back.
    ship.rec().hull = 50;
    z.api.on_cdh_lib(-1, &ship.rec());
    EXPECT_FLOAT_EQ(ship.rec().hull, 49.334f);
    EXPECT_EQ(ship.rec().alive, 0);
    ship.expect_unused_untouched();
}

//----------------------------------------------------------------------------
// Drawing
//----------------------------------------------------------------------------

TEST(ZarvikDraw, ExactStreamForALivingShipAndNothingForADeadOne)
{
    Zarvik z;
    const auto names = glrec::only(z.load_calls, "glGenTextures");
    ASSERT_EQ(names.size(), 1u);
    // Argument 1 of glGenTextures is recorded as the name it produced, which the bind in the
    // stream below must use.
    const double texture = names[0].args[1];
    ASSERT_NE(texture, 0);

    ShipBuffer ship;
    ship.make_ship(12.5f, -7.25f, 33.5f);
    const auto before = ship.snapshot();
    glrec::start();
    z.api.dr_fig_lib(&ship.rec());
    const auto calls = glrec::stop();
    const std::vector<std::pair<std::string, std::vector<double>>> want{
        {"glBindTexture", {GL_TEXTURE_2D, texture}},
        {"glPushMatrix", {}},
        {"glTranslatef", {12.5, -7.25, 0}},
        {"glRotatef", {33.5, 0, 0, 1}},
        {"glBegin", {GL_QUADS}},
        {"glTexCoord2f", {0, 1}},
        {"glVertex2f", {-16, 16}},
        {"glTexCoord2f", {1, 1}},
        {"glVertex2f", {16, 16}},
        {"glTexCoord2f", {1, 0}},
        {"glVertex2f", {16, -16}},
        {"glTexCoord2f", {0, 0}},
        {"glVertex2f", {-16, -16}},
        {"glEnd", {}},
        {"glPopMatrix", {}},
    };
    ASSERT_EQ(calls.size(), want.size()) << glrec::describe(calls);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(calls[i].name, want[i].first) << i;
        EXPECT_EQ(calls[i].args, want[i].second) << calls[i].name;
    }
    EXPECT_EQ(ship.snapshot(), before);

    ship.rec().alive = 0;
    glrec::start();
    z.api.dr_fig_lib(&ship.rec());
    z.api.clear_lib();
    EXPECT_TRUE(glrec::stop().empty());
    // Setting alive back undoes the test's own change, so the comparison shows that neither call
    // altered the record.
    ship.rec().alive = 1;
    EXPECT_EQ(ship.snapshot(), before);
}

TEST(ZarvikDraw, ShipTextureShowsAtTheShipsPositionAndHeading)
{
    Zarvik z;
    ShipBuffer ship;
    ship.make_ship(40, -30, 90); // nose up: the ship's left lies towards -x

    // The half-blue background reads back as about 128, which is what the transparent corner and
    // the point beside the quad expect.
    glClearColor(0, 0, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The draw stream sets neither texturing nor blending, so the caller has to. White as the
    // current colour leaves the texels unchanged under the default modulating texture environment.
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    z.api.dr_fig_lib(&ship.rec());
    glFinish();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int w = viewport[2], h = viewport[3];
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);

    // Points in the ship's own frame (x along the nose, y to its left), at
    // texel centres of the mip level a 32-pixel quad shows.
    struct Probe {
        const char *what;
        double lx, ly;
        int r, g, b;
    };
    // The quad reaches 16 units from the centre, so dividing by 16 gives the picture's
    // coordinates. The canopy probe lands at (0.41, 0.03), inside the ellipse make_textures
    // centres on (0.42, 0), and the left tip at (-0.59, 0.72). The two tips differ in colour, so a
    // mirrored picture fails.
    const Probe probes[] = {
        {"hull", -3.5, 0.5, 255, 128, 0},
        {"wing", -5.5, 5.5, 255, 128, 0},
        {"canopy", 6.5, 0.5, 0, 224, 255},
        {"left wing tip", -9.5, 11.5, 255, 0, 64},
        {"right wing tip", -9.5, -11.5, 0, 255, 64},
        {"transparent corner", -14.5, 14.5, 0, 0, 128},
        {"beside the quad", -20.5, 0.5, 0, 0, 128},
    };
    for (const Probe &p : probes) {
        SCOPED_TRACE(p.what);
        const double wx = 40 - p.ly, wy = -30 + p.lx; // turned by 90 degrees
        // The world origin is taken as the middle of the viewport, with one unit per pixel. The
        // canopy probe lies at (39.5, -23.5); in a 200 by 200 viewport that is column 139, row 76.
        // Rows count from the bottom, as glReadPixels delivers them.
        const int col = int(std::floor(wx + w / 2.0)), row = int(std::floor(wy + h / 2.0));
        const uint8_t *px = &pixels[(size_t(row) * size_t(w) + size_t(col)) * 4];
        EXPECT_NEAR(px[0], p.r, 8);
        EXPECT_NEAR(px[1], p.g, 8);
        EXPECT_NEAR(px[2], p.b, 8);
    }
}
