// Quenral through its real library: the burst needs no gate and costs
// nothing, follows the generator from load, strikes with every fragment and
// colours its sparks with whatever the last burst or draw call set. Fragments
// show only as particles: a draw call's batch gives each particle's centre,
// size and colour. The hit edge, dead targets, an empty list, the draw state
// and reset and clear it shares with the other weapons are tested over the
// weapon table (weapons_test.cpp).
#include "gl_recorder.h"    // glrec: the draw stream
#include "particle_batch.h" // Particle, draw_batch: fragments show only as particles
#include "plugin_host.h"    // WeaponFixture, ShipBuffer
#include "replay.h"         // Lcg: every burst follows the generator from load

#include <gtest/gtest.h>

#include <cmath>  // cos, sin: fragment and spark directions
#include <string> // what a colour check names

namespace {

double rad(double degrees) { return degrees * M_PI / 180; }

// One burst as the generator decides it: per fragment a direction and a
// speed index, then per flash particle the same.
struct Burst {
    uint32_t fragment_angle[46], fragment_speed[46];
    uint32_t flash_angle[101], flash_speed[101];
    explicit Burst(Lcg &lcg)
    {
        for (int i = 0; i < 46; ++i) {
            fragment_angle[i] = lcg.next(360);
            fragment_speed[i] = lcg.next(40);
        }
        for (int i = 0; i < 101; ++i) {
            flash_angle[i] = lcg.next(360);
            flash_speed[i] = lcg.next(30);
        }
    }
    double speed(int i) const { return double(float(fragment_speed[i] / 10.0 + 2.0)); }
};

void expect_colour(const Particle &p, const float (&rgba)[4], const std::string &what)
{
    EXPECT_EQ(p.r, rgba[0]) << what;
    EXPECT_EQ(p.g, rgba[1]) << what;
    EXPECT_EQ(p.b, rgba[2]) << what;
    EXPECT_EQ(p.a, rgba[3]) << what;
}

} // namespace

TEST(QuenralBurst, DeadEmptyReloadingShipStillThrowsAndIsUnchanged)
{
    WeaponFixture q{"Quenral"};
    ShipBuffer ship;
    ship.make_ship(5, 6, 70);
    ship.rec().alive = 0;
    ship.rec().energy = 0;
    ship.rec().reload = 9;
    ship.rec().vx = 1;
    const auto before = ship.snapshot();
    EXPECT_EQ(q.api.get_wpcol(), 0);
    EXPECT_EQ(q.api.wp_add_new(&ship.rec()), 1);
    EXPECT_EQ(q.api.get_wpcol(), 46);
    EXPECT_EQ(q.api.wp_add_new(&ship.rec()), 1);
    EXPECT_EQ(q.api.get_wpcol(), 92);
    EXPECT_EQ(ship.snapshot(), before);
    ship.expect_unused_untouched();
    // 101 flash particles per burst, all at the ship's centre.
    const auto batch = draw_batch(q.api);
    ASSERT_EQ(batch.size(), 202u);
    for (const Particle &p : batch) {
        EXPECT_NEAR(p.x, 5, 1e-5);
        EXPECT_NEAR(p.y, 6, 1e-5);
    }
}

TEST(QuenralBurst, FragmentsFlashAndTrailsFollowTheGeneratorFromLoad)
{
    WeaponFixture q{"Quenral"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ship.rec().vx = 1;
    ship.rec().vy = 0.5f;
    ASSERT_EQ(q.api.wp_add_new(&ship.rec()), 1);
    Lcg lcg;
    const Burst burst(lcg);
    uint32_t trail_angle[46];
    for (uint32_t &a : trail_angle) a = lcg.next(360);
    q.api.rs_inv_lib(); // flash moved once, fragments moved once
    q.api.dr_fig_lib(); // trails emitted at the moved fragments
    const auto batch = draw_batch(q.api);
    ASSERT_EQ(batch.size(), 101u + 46u);
    const float flash_after_one[4] = {1.0f - 0.0f, 1.0f - 0.02f, 0.0f - 0.01f, 0.5f - 0.01f};
    for (int j = 0; j < 101; ++j) {
        const Particle &p = batch[size_t(j)];
        const double s = double(float(burst.flash_speed[j] / 10.0 + 0.3));
        const std::string what = "flash " + std::to_string(j);
        EXPECT_NEAR(p.x, 1 - s * std::cos(rad(burst.flash_angle[j])), 1e-5) << what;
        EXPECT_NEAR(p.y, 0.5 - s * std::sin(rad(burst.flash_angle[j])), 1e-5) << what;
        EXPECT_NEAR(p.size, 5, 1e-5) << what;
        expect_colour(p, flash_after_one, what);
    }
    // Fragment velocity: speed along the direction plus 0.6 of the ship's,
    // damped by 0.99 before the first move.
    double fragment_vx[46], fragment_vy[46];
    const float trail_colour[4] = {0.9f, 0.9f, 0.4f, 0.5f};
    for (int i = 0; i < 46; ++i) {
        const Particle &p = batch[size_t(101 + i)];
        const double a = rad(burst.fragment_angle[i]);
        fragment_vx[i] = 0.99 * (burst.speed(i) * std::cos(a) + 0.6);
        fragment_vy[i] = 0.99 * (burst.speed(i) * std::sin(a) + 0.3);
        const std::string what = "fragment " + std::to_string(i);
        EXPECT_NEAR(p.x, fragment_vx[i], 1e-5) << what;
        EXPECT_NEAR(p.y, fragment_vy[i], 1e-5) << what;
        EXPECT_NEAR(p.size, 6, 1e-5) << what;
        expect_colour(p, trail_colour, what);
    }
    // A trail leaves with half its fragment's velocity minus 0.5 along its
    // own random direction.
    q.api.rs_inv_lib();
    const auto moved = draw_batch(q.api);
    for (int i = 0; i < 46; ++i) {
        const double a = rad(trail_angle[i]);
        EXPECT_NEAR(moved[size_t(101 + i)].x - batch[size_t(101 + i)].x, 0.5 * fragment_vx[i] - 0.5 * std::cos(a), 1e-5)
            << "trail " << i;
        EXPECT_NEAR(moved[size_t(101 + i)].y - batch[size_t(101 + i)].y, 0.5 * fragment_vy[i] - 0.5 * std::sin(a), 1e-5)
            << "trail " << i;
    }
}

TEST(QuenralBurst, EveryLoadThrowsTheSameBurst)
{
    WeaponFixture q{"Quenral"};
    auto one_frame = [&q] {
        ShipBuffer ship;
        ship.make_ship(30, -40, 0);
        ship.rec().vx = 0.7f;
        q.api.wp_add_new(&ship.rec());
        q.api.rs_inv_lib();
        q.api.dr_fig_lib();
        glrec::start();
        q.api.dr_fig_lib();
        std::vector<std::vector<double>> args;
        for (const GlCall &c : glrec::stop()) args.push_back(c.args);
        return args;
    };
    const auto first = one_frame();
    ASSERT_GT(first.size(), 147u * 5);
    for (int load = 2; load <= 3; ++load) {
        q.reload();
        EXPECT_EQ(q.api.get_wpcol(), 0) << "load " << load;
        EXPECT_EQ(one_frame(), first) << "load " << load;
    }
}

TEST(QuenralHits, AShipOnTheBurstPointTakesEveryFragment)
{
    WeaponFixture q{"Quenral"};
    ShipBuffer ship;
    ship.make_ship(10, 20, 0, 7);
    ship.rec().vx = 3;
    ship.rec().vy = -1;
    ASSERT_EQ(q.api.wp_add_new(&ship.rec()), 1);
    // The thrower is not spared, and the result is 1, not its id.
    EXPECT_EQ(q.api.cd_wep_tst(&ship.rec()), 1);
    EXPECT_FLOAT_EQ(ship.rec().hull, 100 - 46 * 15);
    EXPECT_EQ(ship.rec().vx, 3); // no knock-back
    EXPECT_EQ(ship.rec().vy, -1);
    ship.expect_unused_untouched();
    // 21 sparks per fragment, after the flash: fragment 0's first spark
    // leaves with the fragment's velocity minus 0.1 .. 1.08 along its own
    // direction, drawn after the burst's draws.
    Lcg lcg;
    const Burst burst(lcg);
    const uint32_t spark_angle = lcg.next(360);
    const double spark_speed = double(float(lcg.next(50) / 50.0 + 0.1));
    const auto batch = draw_batch(q.api);
    ASSERT_EQ(batch.size(), 101u + 46u * 21u);
    for (size_t k = 101; k < batch.size(); ++k) {
        EXPECT_NEAR(batch[k].x, 10, 1e-5);
        EXPECT_NEAR(batch[k].y, 20, 1e-5);
        EXPECT_NEAR(batch[k].size, 5, 1e-5);
    }
    // Struck fragments still count and still get trails until the step.
    EXPECT_EQ(q.api.get_wpcol(), 46);
    q.api.rs_inv_lib();
    EXPECT_EQ(q.api.get_wpcol(), 0);
    const auto moved = draw_batch(q.api);
    ASSERT_EQ(moved.size(), 101u + 46u * 21u + 46u);
    const double a = rad(burst.fragment_angle[0]), e = rad(spark_angle);
    EXPECT_NEAR(moved[101].x - 10, burst.speed(0) * std::cos(a) + 0.6 * 3 - spark_speed * std::cos(e), 1e-5);
    EXPECT_NEAR(moved[101].y - 20, burst.speed(0) * std::sin(a) - 0.6 * 1 - spark_speed * std::sin(e), 1e-5);
}

TEST(QuenralFragments, LifetimesRunFrom13To36Steps)
{
    WeaponFixture q{"Quenral"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ASSERT_EQ(q.api.wp_add_new(&ship.rec()), 1);
    Lcg lcg;
    const Burst burst(lcg);
    // life = 6 s = 12 + 0.6 u for speed index u: a fragment is moved
    // floor(life) + 1 times (life 0 still flies) and dropped by the next step.
    auto moves = [](uint32_t u) { return int((120 + 6 * u) / 10 + 1); };
    ASSERT_EQ(moves(0), 13);
    ASSERT_EQ(moves(39), 36);
    int slowest = 0, fastest = 0;
    for (uint32_t u : burst.fragment_speed) {
        slowest += u == 0;
        fastest += u == 39;
    }
    ASSERT_GT(slowest, 0) << "the first burst holds no fragment of speed 2.0";
    ASSERT_GT(fastest, 0) << "the first burst holds no fragment of speed 5.9";
    for (int step = 1; step <= 37; ++step) {
        q.api.rs_inv_lib();
        int expected = 0;
        for (uint32_t u : burst.fragment_speed) expected += moves(u) >= step;
        ASSERT_EQ(q.api.get_wpcol(), expected) << "after step " << step;
    }
    EXPECT_EQ(q.api.get_wpcol(), 0);
}

TEST(QuenralSparks, TakeTheColoursOfWhicheverCallRanLast)
{
    const float flash[4] = {1.0f, 1.0f, 0.0f, 0.5f}, flash_step[4] = {0.0f, 0.02f, 0.01f, 0.01f};
    const float trail[4] = {0.9f, 0.9f, 0.4f, 0.5f}, trail_step[4] = {0.0f, 0.03f, 0.03f, 0.02f};
    struct Case {
        const char *what;
        const char *calls; // 'b' burst, 'd' draw call, before the hit test
        size_t first_spark, sparks;
        const float *colour, *step;
    };
    const Case cases[] = {
        {"burst", "b", 101, 46 * 21, flash, flash_step},
        {"burst, draw", "bd", 101 + 46, 46 * 21, trail, trail_step},
        {"burst, draw, burst", "bdb", 101 + 46 + 101, 92 * 21, flash, flash_step},
    };
    for (const Case &c : cases) {
        WeaponFixture q{"Quenral"};
        ShipBuffer ship;
        ship.make_ship(0, 0, 0);
        for (const char *call = c.calls; *call; ++call) {
            if (*call == 'b') {
                ASSERT_EQ(q.api.wp_add_new(&ship.rec()), 1);
            } else {
                q.api.dr_fig_lib();
            }
        }
        ASSERT_EQ(q.api.cd_wep_tst(&ship.rec()), 1) << c.what;
        const auto batch = draw_batch(q.api);
        ASSERT_EQ(batch.size(), c.first_spark + c.sparks) << c.what;
        q.api.rs_inv_lib();
        const auto faded = draw_batch(q.api);
        for (size_t k = c.first_spark; k < c.first_spark + c.sparks; ++k) {
            const float now[4] = {c.colour[0], c.colour[1], c.colour[2], c.colour[3]};
            const float after[4] = {c.colour[0] - c.step[0], c.colour[1] - c.step[1], c.colour[2] - c.step[2],
                                    c.colour[3] - c.step[3]};
            expect_colour(batch[k], now, c.what);
            expect_colour(faded[k], after, c.what);
            if (HasFailure()) break;
        }
    }
}

TEST(QuenralDrawing, ABurstShowsAsItsFlashInOneBatch)
{
    WeaponFixture q{"Quenral"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ASSERT_EQ(q.api.wp_add_new(&ship.rec()), 1);
    glrec::start();
    q.api.dr_fig_lib();
    const auto calls = glrec::stop();
    ASSERT_EQ(calls.size(), 3u + 101u * 5 + 3u);
    EXPECT_EQ(glrec::describe({calls.begin(), calls.begin() + 3}), "glDisable(3553) glDepthMask(0) glBegin(7) ");
    EXPECT_EQ(glrec::describe({calls.end() - 3, calls.end()}), "glEnd() glDepthMask(1) glEnable(3553) ");
}
