// Velstra through its real library: firing gate, muzzles, bolt flight, hits
// and the trail particles, the only thing a bolt shows of itself.
#include "gl_recorder.h"
#include "particle_batch.h" // Particle, draw_batch: what a draw shows of the trails
#include "plugin_host.h"
#include "replay.h"         // Lcg: the spreads the trail particles draw

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Where each bolt is now: one call emits a trail particle 5 behind every bolt,
// the next call draws them last in its batch.
std::vector<std::pair<double, double>> bolt_positions(WeaponFixture &v, double heading_deg)
{
    const int32_t n = v.api.get_wpcol();
    v.api.dr_fig_lib();
    const auto batch = draw_batch(v.api);
    const double h = heading_deg * M_PI / 180;
    std::vector<std::pair<double, double>> out;
    for (size_t i = batch.size() - size_t(n); i < batch.size(); ++i)
        out.push_back({batch[i].x + 5 * std::cos(h), batch[i].y + 5 * std::sin(h)});
    return out;
}

constexpr double kCos30 = 0.86602540378443864676;

} // namespace

TEST(VelstraFiring, GateAndTheCostOfAShot)
{
    struct Case {
        const char *what;
        float energy;
        int32_t reload;
        uint8_t alive;
        bool fires;
    };
    const Case cases[] = {
        {"energy exactly 5", 5.0f, 0, 1, false}, {"energy 5.5", 5.5f, 0, 1, true},
        {"reload 1", 100, 1, 1, false},          {"reload 0", 100, 0, 1, true},
        {"reload -3", 100, -3, 1, true},         {"dead ship", 100, 0, 0, false},
    };
    for (const Case &c : cases) {
        WeaponFixture v{"Velstra"};
        ShipBuffer ship;
        ship.make_ship(0, 0, 0);
        ship.rec().energy = c.energy;
        ship.rec().reload = c.reload;
        ship.rec().alive = c.alive;
        const auto before = ship.snapshot();
        EXPECT_EQ(v.api.wp_add_new(&ship.rec()), c.fires ? 1 : 0) << c.what;
        EXPECT_EQ(v.api.get_wpcol(), c.fires ? 1 : 0) << c.what;
        if (c.fires) {
            EXPECT_FLOAT_EQ(ship.rec().energy, c.energy - 5) << c.what;
            EXPECT_EQ(ship.rec().reload, 5) << c.what;
            EXPECT_EQ(ship.rec().gun_side, 1) << c.what;
            EXPECT_FLOAT_EQ(ship.rec().vx, -0.1f) << c.what; // recoil backwards along heading 0
        } else {
            EXPECT_EQ(ship.snapshot(), before) << c.what << ": a refusal changed the record";
        }
        ship.expect_unused_untouched();
    }
}

TEST(VelstraFiring, EveryShotReloadsFiveAndTheMuzzlesAlternate)
{
    WeaponFixture v{"Velstra"};
    ShipBuffer ship;
    ship.make_ship(100, 50, 40);
    const int32_t host_reloads[] = {0, -2, 0};
    for (const int32_t reload : host_reloads) {
        ship.rec().reload = reload;
        ASSERT_EQ(v.api.wp_add_new(&ship.rec()), 1);
        EXPECT_EQ(ship.rec().reload, 5);
    }
    EXPECT_FLOAT_EQ(ship.rec().energy, 85);
    // gun_side was 0: the first bolt leaves from angle + gun_angle, i.e. 24
    // from the centre at bearing 40 + 150 + 180 = 40 - 30; then 40 + 30.
    const auto bolts = bolt_positions(v, 40);
    ASSERT_EQ(bolts.size(), 3u);
    const double bearings[] = {10, 70, 10};
    for (int i = 0; i < 3; ++i) {
        const double dx = bolts[i].first - 100, dy = bolts[i].second - 50;
        EXPECT_NEAR(std::hypot(dx, dy), 24.0, 1e-3) << "bolt " << i;
        EXPECT_NEAR(std::atan2(dy, dx) * 180 / M_PI, bearings[i], 1e-2) << "bolt " << i;
    }
    ship.expect_unused_untouched();
}

TEST(VelstraFlight, PushStartsAfterTheFirstMoveAndTheBoltLives101Steps)
{
    WeaponFixture v{"Velstra"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 90);
    ship.rec().vx = 2; // the bolt keeps (2, 0); the ship recoils to (2, -0.1)
    ASSERT_EQ(v.api.wp_add_new(&ship.rec()), 1);
    auto previous = bolt_positions(v, 90)[0];
    const auto start = previous;
    EXPECT_NEAR(start.first, 12, 1e-4); // 24 from the centre at bearing 90 - 30
    EXPECT_NEAR(start.second, 24 * kCos30, 1e-4);
    // Drag, move, then push: the first move is 0.993 of the ship's velocity.
    const double first_moves[][2] = {{1.986, 0}, {1.9720984, 0.3525143}, {1.9582930, 0.7025623}};
    for (int step = 1; step <= 101; ++step) {
        v.api.rs_inv_lib();
        ASSERT_EQ(v.api.get_wpcol(), 1) << "removed early, at step " << step;
        if (step > 3 && step < 100) continue;
        const auto now = bolt_positions(v, 90)[0];
        if (step <= 3) {
            EXPECT_NEAR(now.first - previous.first, first_moves[step - 1][0], 2e-5) << "step " << step;
            EXPECT_NEAR(now.second - previous.second, first_moves[step - 1][1], 2e-5) << "step " << step;
        }
        if (step == 101) {
            // life 0 is still alive: the 101st step moves the bolt once more.
            EXPECT_NEAR(now.second - previous.second, 25.4131, 1e-3);
            EXPECT_NEAR(now.first - start.first, 144.156, 0.01);
            EXPECT_NEAR(now.second - start.second, 1430.90, 0.01);
        }
        previous = now;
    }
    v.api.rs_inv_lib();
    EXPECT_EQ(v.api.get_wpcol(), 0) << "the 102nd step drops the bolt";
}

TEST(VelstraHits, DistanceSeventeenMissesAndSixteenPointNineNineHits)
{
    for (const float gap : {17.0f, 16.99f}) {
        WeaponFixture v{"Velstra"};
        ShipBuffer shooter, target;
        shooter.make_ship(0, 0, 0);
        shooter.rec().vx = 4;
        ASSERT_EQ(v.api.wp_add_new(&shooter.rec()), 1); // bolt at (24 cos 30, -12)
        target.make_ship(float(24 * kCos30), -12 + gap, 90, 3);
        const auto before = target.snapshot();
        const int32_t owner = v.api.cd_wep_tst(&target.rec());
        if (gap == 17.0f) {
            EXPECT_EQ(owner, -1);
            EXPECT_EQ(target.snapshot(), before);
        } else {
            EXPECT_EQ(owner, 7);
            EXPECT_FLOAT_EQ(target.rec().hull, 80);
            EXPECT_FLOAT_EQ(target.rec().vx, 4.0f / 40);
        }
        target.expect_unused_untouched();
    }
}

TEST(VelstraHits, TwoBoltsTakeFortyAndReportTheLaterOwner)
{
    WeaponFixture v{"Velstra"};
    ShipBuffer a, b, target, second;
    a.make_ship(0, 0, 0, 11);
    a.rec().vx = 2;
    b.make_ship(0, 0, 0, 22);
    b.rec().gun_side = 1; // leaves from the other muzzle, (24 cos 30, +12)
    b.rec().vy = 4;
    ASSERT_EQ(v.api.wp_add_new(&a.rec()), 1);
    ASSERT_EQ(v.api.wp_add_new(&b.rec()), 1);
    target.make_ship(float(24 * kCos30), 0, 0, 33);
    target.rec().vx = 1;
    EXPECT_EQ(v.api.cd_wep_tst(&target.rec()), 22);
    EXPECT_FLOAT_EQ(target.rec().hull, 60);
    EXPECT_FLOAT_EQ(target.rec().vx, 1 + 2.0f / 40);
    EXPECT_FLOAT_EQ(target.rec().vy, 4.0f / 40);
    // Struck bolts still count and still strike another ship until the step.
    EXPECT_EQ(v.api.get_wpcol(), 2);
    second.make_ship(float(24 * kCos30), 0, 0, 44);
    EXPECT_EQ(v.api.cd_wep_tst(&second.rec()), 22);
    EXPECT_FLOAT_EQ(second.rec().hull, 60);
    // A dead ship is never struck.
    second.rec().alive = 0;
    const auto before = second.snapshot();
    EXPECT_EQ(v.api.cd_wep_tst(&second.rec()), -1);
    EXPECT_EQ(second.snapshot(), before);
    v.api.rs_inv_lib();
    EXPECT_EQ(v.api.get_wpcol(), 0);
    EXPECT_EQ(v.api.cd_wep_tst(&target.rec()), -1); // empty list
    target.expect_unused_untouched();
}

TEST(VelstraTrail, PositionVelocityColourAndLifeOfTheTrailParticles)
{
    WeaponFixture v{"Velstra"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 30);
    ship.rec().vx = 1;
    ship.rec().vy = -2;
    ASSERT_EQ(v.api.wp_add_new(&ship.rec()), 1); // bolt at (24, 0): bearing 30 + 150 + 180
    // Four draws emit four trail particles at the same bolt; the fourth draw
    // shows the first three. The spreads are the generator's first draws.
    Lcg lcg;
    int32_t spread[4];
    for (int32_t &r : spread) r = int32_t(lcg.next(20)) - 10;
    ASSERT_EQ(spread[2], 7); // the first spread that differs from its neighbours
    v.api.dr_fig_lib();
    v.api.dr_fig_lib();
    v.api.dr_fig_lib();
    const auto emitted = draw_batch(v.api);
    ASSERT_EQ(emitted.size(), 3u);
    const double h = 30 * M_PI / 180;
    for (const Particle &p : emitted) {
        EXPECT_NEAR(p.x, 24 - 5 * std::cos(h), 1e-5);
        EXPECT_NEAR(p.y, -5 * std::sin(h), 1e-5);
        EXPECT_NEAR(p.size, 6, 1e-5);
        EXPECT_EQ(p.r, 0.5f);
        EXPECT_EQ(p.g, 1.0f);
        EXPECT_EQ(p.b, 0.5f);
        EXPECT_EQ(p.a, 0.5f);
    }
    // Drop the bolt, so only these four particles remain.
    ShipBuffer target;
    target.make_ship(24, 0, 0, 3);
    ASSERT_EQ(v.api.cd_wep_tst(&target.rec()), 7);
    v.api.rs_inv_lib();
    ASSERT_EQ(v.api.get_wpcol(), 0);
    // One update: moved by the emitted velocity, the bolt's velocity minus
    // 1.5 along heading + r, one r for both components.
    auto moved = draw_batch(v.api);
    ASSERT_EQ(moved.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        const double e = (30 + spread[i]) * M_PI / 180;
        EXPECT_NEAR(moved[i].x - emitted[i].x, 1 - 1.5 * std::cos(e), 1e-5) << "particle " << i;
        EXPECT_NEAR(moved[i].y - emitted[i].y, -2 - 1.5 * std::sin(e), 1e-5) << "particle " << i;
    }
    EXPECT_EQ(moved[0].r, 0.5f);
    EXPECT_EQ(moved[0].g, 1.0f - 0.03f);
    EXPECT_EQ(moved[0].b, 0.5f - 0.02f);
    EXPECT_EQ(moved[0].a, 0.5f - 0.015f);
    // Damped by 0.98 after each update it survives.
    v.api.rs_inv_lib();
    const auto second = draw_batch(v.api);
    EXPECT_NEAR(second[2].x - moved[2].x, 0.98 * (moved[2].x - emitted[2].x), 1e-5);
    // Alpha 0.5 falling by 0.015: alive after 33 updates, gone at the 34th.
    for (int update = 3; update <= 33; ++update) v.api.rs_inv_lib();
    const auto last = draw_batch(v.api);
    ASSERT_EQ(last.size(), 4u);
    EXPECT_GE(last[0].a, 0);
    EXPECT_LT(last[0].a, 0.015);
    v.api.rs_inv_lib();
    EXPECT_TRUE(draw_batch(v.api).empty());
}

TEST(VelstraDrawing, OnlyTheParticleBatchAndTexturingLeftOn)
{
    WeaponFixture v{"Velstra"};
    glDisable(GL_TEXTURE_2D);
    glrec::start();
    v.api.dr_fig_lib();
    auto calls = glrec::stop();
    EXPECT_EQ(glrec::describe(calls),
              "glDisable(3553) glDepthMask(0) glBegin(7) glEnd() glDepthMask(1) glEnable(3553) ");
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));

    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ASSERT_EQ(v.api.wp_add_new(&ship.rec()), 1);
    v.api.dr_fig_lib(); // emits the bolt's first trail particle
    glrec::start();
    v.api.dr_fig_lib();
    calls = glrec::stop();
    EXPECT_EQ(glrec::names(calls),
              (std::vector<std::string>{"glDisable", "glDepthMask", "glBegin", "glColor4f", "glVertex2f", "glVertex2f",
                                        "glVertex2f", "glVertex2f", "glEnd", "glDepthMask", "glEnable"}));
}

TEST(VelstraExports, ResetAndClearChangeNothing)
{
    WeaponFixture v{"Velstra"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ASSERT_EQ(v.api.wp_add_new(&ship.rec()), 1);
    const auto before = ship.snapshot();
    v.api.reset_lib();
    v.api.clear_lib();
    EXPECT_EQ(v.api.get_wpcol(), 1);
    EXPECT_EQ(ship.snapshot(), before);
}
