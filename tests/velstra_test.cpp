// Velstra through its real library: the bolt's flight, the trail particles
// (the only thing a bolt shows of itself) and the draw stream of a bolt. The
// gate, muzzles, hits and draw state it shares with the other weapons are
// tested over the weapon table (weapons_test.cpp).
#include "gl_recorder.h"    // glrec: the draw stream
#include "particle_batch.h" // Particle, draw_batch: what a draw shows of the trails
#include "plugin_host.h"    // WeaponFixture, ShipBuffer
#include "replay.h"         // Lcg: the spreads the trail particles draw
#include "weapon_table.h"   // velstra_shots: where the trails show the bolts

#include <gtest/gtest.h>

#include <cmath>  // cos, sin: trail directions
#include <string> // the names of a stream
#include <vector> // the particles a draw shows

namespace {

constexpr double kCos30 = 0.86602540378443864676;

} // namespace

TEST(VelstraFlight, PushStartsAfterTheFirstMoveAndTheBoltLives101Steps)
{
    WeaponFixture v{"Velstra"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 90);
    ship.rec().vx = 2; // the bolt keeps (2, 0); the ship recoils to (2, -0.1)
    ASSERT_EQ(v.api.wp_add_new(&ship.rec()), 1);
    auto previous = velstra_shots(v, 90)[0];
    const auto start = previous;
    EXPECT_NEAR(start.x, 12, 1e-4); // 24 from the centre at bearing 90 - 30
    EXPECT_NEAR(start.y, 24 * kCos30, 1e-4);
    // Drag, move, then push: the first move is 0.993 of the ship's velocity.
    const double first_moves[][2] = {{1.986, 0}, {1.9720984, 0.3525143}, {1.9582930, 0.7025623}};
    for (int step = 1; step <= 101; ++step) {
        v.api.rs_inv_lib();
        ASSERT_EQ(v.api.get_wpcol(), 1) << "removed early, at step " << step;
        if (step > 3 && step < 100) continue;
        const auto now = velstra_shots(v, 90)[0];
        if (step <= 3) {
            EXPECT_NEAR(now.x - previous.x, first_moves[step - 1][0], 2e-5) << "step " << step;
            EXPECT_NEAR(now.y - previous.y, first_moves[step - 1][1], 2e-5) << "step " << step;
        }
        if (step == 101) {
            // life 0 is still alive: the 101st step moves the bolt once more.
            EXPECT_NEAR(now.y - previous.y, 25.4131, 1e-3);
            EXPECT_NEAR(now.x - start.x, 144.156, 0.01);
            EXPECT_NEAR(now.y - start.y, 1430.90, 0.01);
        }
        previous = now;
    }
    v.api.rs_inv_lib();
    EXPECT_EQ(v.api.get_wpcol(), 0) << "the 102nd step drops the bolt";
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

TEST(VelstraDrawing, ABoltShowsOnlyAsItsTrailParticle)
{
    WeaponFixture v{"Velstra"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ASSERT_EQ(v.api.wp_add_new(&ship.rec()), 1);
    v.api.dr_fig_lib(); // emits the bolt's first trail particle
    glrec::start();
    v.api.dr_fig_lib();
    const auto calls = glrec::stop();
    EXPECT_EQ(glrec::names(calls),
              (std::vector<std::string>{"glDisable", "glDepthMask", "glBegin", "glColor4f", "glVertex2f", "glVertex2f",
                                        "glVertex2f", "glVertex2f", "glEnd", "glDepthMask", "glEnable"}));
}
