// Drusk through its real library: where a bullet starts and with what, its
// trajectory and end, the sweep's removals and the exact draw stream. The
// gate, muzzles, hits and draw state it shares with the other weapons are
// tested over the weapon table (weapons_test.cpp).
#include "gl_recorder.h" // glrec: bullets show only in the draw stream
#include "plugin_host.h" // WeaponFixture, ShipBuffer

#include <gtest/gtest.h>

#include <string> // the names of a stream
#include <vector> // the bullets a draw shows

namespace {

// A bullet as the draw stream shows it: the head is (x, y), the tail lies
// two frames' travel behind, the head's alpha is life / 50.
struct DrawnBullet {
    float x, y, vx, vy, alpha;
};

// Every bullet, from two draws: one for the vertices, one for the colours.
std::vector<DrawnBullet> draw_bullets(WeaponFixture &d)
{
    glrec::start();
    d.api.dr_fig_lib();
    const auto vertices = glrec::only(glrec::stop(), "glVertex2f");
    glrec::start();
    d.api.dr_fig_lib();
    const auto colours = glrec::only(glrec::stop(), "glColor4f");
    std::vector<DrawnBullet> out;
    for (size_t i = 0; i + 1 < vertices.size(); i += 2) {
        const float x = float(vertices[i + 1].args[0]), y = float(vertices[i + 1].args[1]);
        out.push_back({x, y, float((x - vertices[i].args[0]) / 2), float((y - vertices[i].args[1]) / 2),
                       float(colours[i + 1].args[3])});
    }
    return out;
}

constexpr double kCos30 = 0.86602540378443864676;

} // namespace

TEST(DruskFiring, BulletStartsWithTheShipsVelocityBeforeRecoil)
{
    WeaponFixture d{"Drusk"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ship.rec().vx = 3;
    ship.rec().vy = -2;
    ASSERT_EQ(d.api.wp_add_new(&ship.rec()), 1);
    const auto bullets = draw_bullets(d);
    ASSERT_EQ(bullets.size(), 1u);
    EXPECT_FLOAT_EQ(bullets[0].vx, 3);
    EXPECT_FLOAT_EQ(bullets[0].vy, -2);
    EXPECT_FLOAT_EQ(bullets[0].x, float(24 * kCos30));
    EXPECT_FLOAT_EQ(bullets[0].y, -12);
    EXPECT_FLOAT_EQ(bullets[0].alpha, 2.0f); // life 100 / 50, passed above 1
}

TEST(DruskFlight, TrajectoryFromRestAndRemovalAtThe102ndSweep)
{
    WeaponFixture d{"Drusk"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ASSERT_EQ(d.api.wp_add_new(&ship.rec()), 1);
    const float start = draw_bullets(d)[0].x;
    float previous = start;
    const double first_moves[] = {0.0, 2.2095, 4.19805};
    for (int sweep = 1; sweep <= 101; ++sweep) {
        d.api.rs_inv_lib();
        ASSERT_EQ(d.api.get_wpcol(), 1) << "removed early, at sweep " << sweep;
        const float x = draw_bullets(d)[0].x;
        if (sweep <= 3) {
            EXPECT_NEAR(x - previous, first_moves[sweep - 1], 1e-4) << "sweep " << sweep;
        }
        previous = x;
    }
    EXPECT_NEAR(previous - start, 2010.65, 0.01);
    EXPECT_FLOAT_EQ(draw_bullets(d)[0].alpha, -1.0f / 50); // life -1, still drawn
    d.api.rs_inv_lib();
    EXPECT_EQ(d.api.get_wpcol(), 0);
}

TEST(DruskSweep, DeadAliveDeadLeavesTheLiveOneMovedOnce)
{
    WeaponFixture d{"Drusk"};
    ShipBuffer ship, target;
    ship.make_ship(0, 0, 0);
    ship.rec().vx = 10;
    for (int i = 0; i < 3; ++i) { // A (y -12), B (y +12), C (y -12)
        ship.rec().reload = 0;
        ship.rec().x = 0;
        ship.rec().vx = 10;
        ASSERT_EQ(d.api.wp_add_new(&ship.rec()), 1);
    }
    target.make_ship(float(24 * kCos30), -25, 0);
    d.api.cd_wep_tst(&target.rec()); // strikes A and C, 13 away; B is 37 away
    EXPECT_FLOAT_EQ(target.rec().hull, 90);
    d.api.rs_inv_lib();
    ASSERT_EQ(d.api.get_wpcol(), 1);
    const auto left = draw_bullets(d);
    EXPECT_FLOAT_EQ(left[0].y, 12);
    EXPECT_FLOAT_EQ(left[0].x, float(24 * kCos30) + 9.0f); // 10 x 0.9, one move
}

TEST(DruskDrawing, ExactStreamOfOneBullet)
{
    WeaponFixture d{"Drusk"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ship.rec().vx = 1;
    ASSERT_EQ(d.api.wp_add_new(&ship.rec()), 1);
    d.api.rs_inv_lib(); // life 99, vx 0.9 + 2.455
    glrec::start();
    d.api.dr_fig_lib();
    const auto calls = glrec::stop();
    ASSERT_EQ(calls.size(), 7u) << glrec::describe(calls);
    const float x = float(calls[5].args[0]), vx = float(0.9f + 2.455L);
    EXPECT_EQ(glrec::names(calls), (std::vector<std::string>{"glDisable", "glBegin", "glColor4f", "glVertex2f",
                                                             "glColor4f", "glVertex2f", "glEnd"}));
    EXPECT_EQ(calls[2].args, (std::vector<double>{1, 0, 0, 0}));
    EXPECT_EQ(calls[4].args, (std::vector<double>{1, 1, 1, double(float(99.0L / 50))}));
    EXPECT_FLOAT_EQ(x, float(24 * kCos30) + 0.9f);
    EXPECT_FLOAT_EQ(float(calls[3].args[0]), float(x - 2.0L * vx));
    EXPECT_FLOAT_EQ(float(calls[3].args[1]), -12);
}
