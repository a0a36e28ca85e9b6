// Drusk through its real library: firing gate, muzzles, recoil, trajectory,
// hits, counting and the exact draw stream.
#include "gl_recorder.h"
#include "plugin_host.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A bullet as the draw stream shows it: the head is (x, y), the tail lies
// two frames' travel behind, the head's alpha is life / 50.
struct DrawnBullet {
    float x, y, vx, vy, alpha;
};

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

TEST(DruskFiring, GateIsATableOfRefusals)
{
    struct Case {
        const char *what;
        float energy;
        int32_t reload;
        uint8_t alive;
        bool fires;
    };
    const Case cases[] = {
        {"energy exactly 4", 4.0f, 0, 1, false}, {"energy 4.5", 4.5f, 0, 1, true},
        {"reload 1", 100, 1, 1, false},          {"reload 0", 100, 0, 1, true},
        {"reload -1", 100, -1, 1, true},         {"dead ship", 100, 0, 0, false},
    };
    for (const Case &c : cases) {
        WeaponFixture d{"Drusk"};
        ShipBuffer ship;
        ship.make_ship(0, 0, 0);
        ship.rec().energy = c.energy;
        ship.rec().reload = c.reload;
        ship.rec().alive = c.alive;
        const auto before = ship.snapshot();
        const uint8_t fired = d.api.wp_add_new(&ship.rec());
        EXPECT_EQ(fired, c.fires ? 1 : 0) << c.what;
        EXPECT_EQ(d.api.get_wpcol(), c.fires ? 1 : 0) << c.what;
        if (!c.fires) {
            EXPECT_EQ(ship.snapshot(), before) << c.what << ": a refusal changed the record";
        }
        ship.expect_unused_untouched();
    }
}

TEST(DruskFiring, ShotPaysReloadsAndRecoils)
{
    WeaponFixture d{"Drusk"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ship.rec().energy = 4.5f;
    ASSERT_EQ(d.api.wp_add_new(&ship.rec()), 1);
    EXPECT_FLOAT_EQ(ship.rec().energy, 1.5f);
    EXPECT_EQ(ship.rec().reload, 5);
    EXPECT_EQ(ship.rec().gun_side, 1);
    EXPECT_FLOAT_EQ(ship.rec().vx, -0.1f); // recoil backwards along heading 0
    EXPECT_NEAR(ship.rec().vy, 0.0f, 1e-7);
    // The second call in a row is refused until the host lowers reload.
    EXPECT_EQ(d.api.wp_add_new(&ship.rec()), 0);
    EXPECT_EQ(d.api.get_wpcol(), 1);
    ship.expect_unused_untouched();
}

TEST(DruskFiring, MuzzlesAlternate24UnitsFromTheCentre)
{
    WeaponFixture d{"Drusk"};
    ShipBuffer ship;
    ship.make_ship(100, 50, 40);
    const uint8_t side_before = ship.rec().gun_side;
    ASSERT_EQ(d.api.wp_add_new(&ship.rec()), 1);
    ship.rec().reload = 0;
    ASSERT_EQ(d.api.wp_add_new(&ship.rec()), 1);
    EXPECT_EQ(ship.rec().gun_side, side_before);
    const auto bullets = draw_bullets(d);
    ASSERT_EQ(bullets.size(), 2u);
    const double bearings[] = {40 - 30, 40 + 30}; // first from heading - 30, then + 30
    for (int i = 0; i < 2; ++i) {
        const double dx = bullets[i].x - 100, dy = bullets[i].y - 50;
        EXPECT_NEAR(std::hypot(dx, dy), 24.0, 1e-4);
        EXPECT_NEAR(std::atan2(dy, dx) * 180 / M_PI, bearings[i], 1e-3);
    }
}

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

TEST(DruskHits, DistanceSeventeenMissesAndSixteenPointNineNineHits)
{
    for (const float gap : {17.0f, 16.99f}) {
        WeaponFixture d{"Drusk"};
        ShipBuffer shooter, target;
        shooter.make_ship(0, 0, 0);
        ASSERT_EQ(d.api.wp_add_new(&shooter.rec()), 1); // bullet at (24 cos 30, -12)
        target.make_ship(float(24 * kCos30), -12 + gap, 90, 3);
        const auto before = target.snapshot();
        const int32_t owner = d.api.cd_wep_tst(&target.rec());
        if (gap == 17.0f) {
            EXPECT_EQ(owner, -1);
            EXPECT_EQ(target.snapshot(), before);
        } else {
            EXPECT_EQ(owner, 7);
            EXPECT_FLOAT_EQ(target.rec().hull, 95);
        }
        target.expect_unused_untouched();
    }
}

TEST(DruskHits, DamageKnockBackAndTheLaterOwner)
{
    WeaponFixture d{"Drusk"};
    ShipBuffer a, b, target;
    a.make_ship(0, 0, 0, 11);
    a.rec().vx = 2;
    b.make_ship(0, 0, 0, 22);
    b.rec().gun_side = 1; // leaves from the other muzzle, (24 cos 30, +12)
    b.rec().vy = 4;
    ASSERT_EQ(d.api.wp_add_new(&a.rec()), 1);
    ASSERT_EQ(d.api.wp_add_new(&b.rec()), 1);
    target.make_ship(float(24 * kCos30), 0, 0, 33);
    target.rec().vx = 1;
    EXPECT_EQ(d.api.cd_wep_tst(&target.rec()), 22);
    EXPECT_FLOAT_EQ(target.rec().hull, 90);
    EXPECT_FLOAT_EQ(target.rec().vx, 1 + 2.0f / 20);
    EXPECT_FLOAT_EQ(target.rec().vy, 4.0f / 20);
    // Struck bullets are counted, drawn and still strike until the sweep.
    EXPECT_EQ(d.api.get_wpcol(), 2);
    EXPECT_EQ(draw_bullets(d).size(), 2u);
    EXPECT_EQ(d.api.cd_wep_tst(&target.rec()), 22);
    EXPECT_FLOAT_EQ(target.rec().hull, 80);
    d.api.rs_inv_lib();
    EXPECT_EQ(d.api.get_wpcol(), 0);
    target.expect_unused_untouched();
}

TEST(DruskHits, DeadTargetAndEmptyListChangeNothing)
{
    WeaponFixture d{"Drusk"};
    ShipBuffer target;
    target.make_ship(0, 0, 0);
    EXPECT_EQ(d.api.cd_wep_tst(&target.rec()), -1); // empty list
    ShipBuffer shooter;
    shooter.make_ship(0, 0, 0);
    ASSERT_EQ(d.api.wp_add_new(&shooter.rec()), 1);
    target.make_ship(float(24 * kCos30), -12, 0);
    target.rec().alive = 0;
    const auto before = target.snapshot();
    EXPECT_EQ(d.api.cd_wep_tst(&target.rec()), -1);
    EXPECT_EQ(target.snapshot(), before);
}

TEST(DruskHits, ShipCanBeStruckByItsOwnBullet)
{
    WeaponFixture d{"Drusk"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ASSERT_EQ(d.api.wp_add_new(&ship.rec()), 1);
    ship.rec().x = float(24 * kCos30);
    ship.rec().y = -12;
    EXPECT_EQ(d.api.cd_wep_tst(&ship.rec()), 7);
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

TEST(DruskDrawing, ExactStreamAndTexturingLeftOff)
{
    WeaponFixture d{"Drusk"};
    glEnable(GL_TEXTURE_2D);
    glrec::start();
    d.api.dr_fig_lib();
    auto calls = glrec::stop();
    EXPECT_EQ(glrec::describe(calls), "glDisable(3553) glBegin(1) glEnd() ");
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ship.rec().vx = 1;
    ASSERT_EQ(d.api.wp_add_new(&ship.rec()), 1);
    d.api.rs_inv_lib(); // life 99, vx 0.9 + 2.455
    glrec::start();
    d.api.dr_fig_lib();
    calls = glrec::stop();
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

TEST(DruskExports, ResetAndClearChangeNothing)
{
    WeaponFixture d{"Drusk"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    ASSERT_EQ(d.api.wp_add_new(&ship.rec()), 1);
    const auto before_draw = draw_bullets(d);
    const auto before = ship.snapshot();
    d.api.reset_lib();
    d.api.clear_lib();
    EXPECT_EQ(d.api.get_wpcol(), 1);
    EXPECT_EQ(ship.snapshot(), before);
    EXPECT_EQ(draw_bullets(d)[0].x, before_draw[0].x);
}
