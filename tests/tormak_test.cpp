// Tormak through its real library: start-up and its texture, the spread and
// recoil, the flight and its end, the bursts of a hit, the smoke trails and
// the exact draw stream, and the same numbers per load. The gate, muzzles,
// hits, draw state and a start-up without Rocket.tga it shares with the other
// plug-ins are tested over the weapon table (weapons_test.cpp).
//
// Rockets are seen through the draw stream (glTranslatef gives x and y,
// glRotatef the heading, the alpha of glColor4f is life / 20), particles
// through the particle batch of the next draw.
#include "gl_recorder.h"    // glrec: rockets show only in the draw stream
#include "particle_batch.h" // Particle, read_particles: the smoke and bursts
#include "plugin_host.h"    // WeaponFixture, ShipBuffer
#include "replay.h"         // Lcg: the spreads, smoke and bursts the generator decides

#include <GL/gl.h> // the texture parameters of the load
#include <gtest/gtest.h>

#include <algorithm> // std::min, std::max
#include <array>     // a particle's colour
#include <cmath>     // cosl, sinl: headings in the plug-in's precision
#include <cstdio>    // snprintf: the expected quad
#include <fstream>   // the header of Rocket.tga

namespace {

struct DrawnRocket {
    float x, y, angle, alpha;
};

// One dr_fig_lib call, taken apart: the particle batch, then one quad per
// rocket. Any call out of place is a failure.
struct Frame {
    std::vector<GlCall> calls;
    std::vector<Particle> particles;
    std::vector<DrawnRocket> rockets;
};

Frame draw(WeaponFixture &t)
{
    Frame f;
    glrec::start();
    t.api.dr_fig_lib();
    f.calls = glrec::stop();
    const auto &c = f.calls;
    size_t i = 0;
    auto expect = [&](const char *name) {
        if (i >= c.size() || c[i].name != name) {
            ADD_FAILURE() << "expected " << name << " at call " << i << " in " << glrec::describe(c);
            return false;
        }
        ++i;
        return true;
    };
    if (!expect("glDisable") || !expect("glDepthMask") || !expect("glBegin")) return f;
    i = read_particles(c, i, f.particles);
    if (!expect("glEnd") || !expect("glDepthMask") || !expect("glEnable") || !expect("glBindTexture")) return f;
    while (i + 14 < c.size() && c[i].name == "glColor4f") {
        f.rockets.push_back(
            {float(c[i + 2].args[0]), float(c[i + 2].args[1]), float(c[i + 3].args[0]), float(c[i + 0].args[3])});
        i += 15;
    }
    EXPECT_EQ(i, c.size()) << "unexpected calls after the rockets: " << glrec::describe(c);
    return f;
}

long double radians(long double degrees) { return degrees * 3.14159265358979323846264338327950288L / 180.0L; }

void fire(WeaponFixture &t, ShipBuffer &ship)
{
    ship.rec().reload = 0;
    ASSERT_EQ(t.api.wp_add_new(&ship.rec()), 1);
}

constexpr double kCos30 = 0.86602540378443864676;
const float kMuzzleX = float(24 * kCos30); // muzzle of a ship at the origin, heading 0

} // namespace

TEST(TormakStartUp, LoadsRocketTgaWithItsFilters)
{
    // The picture the build placed beside the plug-in: its header decides
    // the size and format handed to the mipmap builder.
    std::ifstream file("Rocket.tga", std::ios::binary);
    ASSERT_TRUE(file) << "Rocket.tga missing from the working directory";
    unsigned char header[18];
    ASSERT_TRUE(file.read(reinterpret_cast<char *>(header), sizeof header));
    const double width = header[12] | header[13] << 8, height = header[14] | header[15] << 8;
    ASSERT_EQ(header[16], 32) << "the rocket picture carries alpha";

    glrec::start();
    WeaponFixture t{"Tormak"};
    const auto load = glrec::stop();
    const auto gen = glrec::only(load, "glGenTextures");
    ASSERT_EQ(gen.size(), 1u) << glrec::describe(load);
    const double texture = gen[0].args[1];
    EXPECT_NE(texture, 0);
    const auto params = glrec::only(load, "glTexParameteri");
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, 9728}));
    EXPECT_EQ(params[1].args, (std::vector<double>{GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 9987}));
    const auto mip = glrec::only(load, "gluBuild2DMipmaps");
    ASSERT_EQ(mip.size(), 1u);
    EXPECT_EQ(mip[0].args, (std::vector<double>{GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE}));
    EXPECT_EQ(t.api.get_wpcol(), 0);
}

TEST(TormakFiring, RecoilIsPointThreeAgainstEveryHeading)
{
    // Single-precision 0.3: its rounding shows in the stored velocity.
    WeaponFixture t{"Tormak"};
    ShipBuffer ship;
    for (int angle = 0; angle < 360; angle += 5) {
        ship.make_ship(0, 0, float(angle));
        ship.rec().vx = 0.5f;
        ship.rec().vy = -0.25f;
        fire(t, ship);
        const long double back = radians(angle + 180.0L);
        ASSERT_EQ(ship.rec().vx, float(0.5f + 0.3f * cosl(back))) << "heading " << angle;
        ASSERT_EQ(ship.rec().vy, float(-0.25f + 0.3f * sinl(back))) << "heading " << angle;
    }
}

TEST(TormakFiring, SpreadFollowsTheGeneratorWithinMinusFiveToFour)
{
    WeaponFixture t{"Tormak"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 400); // headings are not wrapped
    constexpr int kShots = 200;
    for (int i = 0; i < kShots; ++i) {
        ship.rec().energy = 100;
        fire(t, ship);
    }
    const auto rockets = draw(t).rockets;
    ASSERT_EQ(rockets.size(), size_t(kShots));
    Lcg gen;
    float lowest = 1e9f, highest = -1e9f;
    for (int i = 0; i < kShots; ++i) {
        const float spread = rockets[i].angle - 400;
        EXPECT_EQ(spread, float(int(gen.next(10)) - 5)) << "shot " << i;
        lowest = std::min(lowest, spread);
        highest = std::max(highest, spread);
    }
    EXPECT_EQ(lowest, -5);
    EXPECT_EQ(highest, 4);
}

TEST(TormakFlight, ExactPathFadeAndRemovalAtThe144thStep)
{
    // Rockets of every heading and launch velocity, fired in one frame, so
    // single-precision roundings of the drag and thrust show in the bits.
    WeaponFixture t{"Tormak"};
    constexpr int kRockets = 24;
    for (int k = 0; k < kRockets; ++k) {
        ShipBuffer ship;
        ship.make_ship(0, 0, float(k * 15 + 7));
        ship.rec().vx = float(k % 5) - 2.5f;
        ship.rec().vy = float(k % 3) * 1.25f;
        fire(t, ship);
    }
    Frame f = draw(t);
    ASSERT_EQ(f.rockets.size(), size_t(kRockets));
    EXPECT_EQ(f.rockets[0].angle, 2.0f) << "7 plus the first spread of a fresh load, -5";
    EXPECT_EQ(f.particles.size(), 0u);

    // The path in single-precision steps: drag 0.999, then the position,
    // then the thrust 0.205, which moves the rocket from the next step on.
    struct Model {
        float x, y, vx, vy;
        long double heading;
    };
    std::vector<Model> model;
    for (int k = 0; k < kRockets; ++k) {
        EXPECT_EQ(f.rockets[k].alpha, 5.0f); // life 100 / 20, passed above 1
        model.push_back(
            {f.rockets[k].x, f.rockets[k].y, float(k % 5) - 2.5f, float(k % 3) * 1.25f, radians(f.rockets[k].angle)});
    }
    float life = 100;
    bool saw_half = false;
    for (int step = 1; step <= 143; ++step) {
        t.api.rs_inv_lib();
        ASSERT_EQ(t.api.get_wpcol(), kRockets) << "removed early, at step " << step;
        life = float(life - 0.7f);
        f = draw(t);
        ASSERT_EQ(f.rockets.size(), size_t(kRockets));
        for (int k = 0; k < kRockets; ++k) {
            Model &m = model[k];
            m.vx = float(m.vx * 0.999f);
            m.x = float(m.x + (long double)m.vx);
            m.vy = float(m.vy * 0.999f);
            m.y = float(m.y + (long double)m.vy);
            m.vx = float(m.vx + 0.205f * cosl(m.heading));
            m.vy = float(m.vy + 0.205f * sinl(m.heading));
            ASSERT_EQ(f.rockets[k].x, m.x) << "rocket " << k << ", step " << step;
            ASSERT_EQ(f.rockets[k].y, m.y) << "rocket " << k << ", step " << step;
            ASSERT_EQ(f.rockets[k].alpha, float(life / 20.0L)) << "rocket " << k << ", step " << step;
        }
        if (std::fabs(life - 10) < 0.35f) {
            EXPECT_NEAR(f.rockets[0].alpha, 0.5f, 0.02f) << "life " << life;
            saw_half = true;
        }
        // Three smoke particles per rocket and draw, each gone at its 34th update.
        ASSERT_EQ(f.particles.size(), size_t(3 * kRockets * std::min(step, 33))) << "step " << step;
    }
    EXPECT_TRUE(saw_half);
    EXPECT_LT(life, 0) << "life runs out on the 143rd move";
    EXPECT_LT(f.rockets[0].alpha, 0);
    t.api.rs_inv_lib();
    EXPECT_EQ(t.api.get_wpcol(), 0);
    EXPECT_EQ(draw(t).rockets.size(), 0u);
}

TEST(TormakSmoke, ThreeParticlesPerRocketPerDrawFlyingBackwards)
{
    WeaponFixture t{"Tormak"};
    ShipBuffer a, b;
    a.make_ship(0, 0, 0, 1);
    b.make_ship(0, 100, 90, 2);
    fire(t, a);
    fire(t, b);
    Lcg gen;
    const long double headings[] = {int(gen.next(10)) - 5.0L, 90 + int(gen.next(10)) - 5.0L};

    const Frame first = draw(t); // emits the smoke this test follows
    ASSERT_EQ(first.rockets.size(), 2u);
    EXPECT_EQ(first.rockets[0].angle, float(headings[0]));
    EXPECT_EQ(first.rockets[1].angle, float(headings[1]));
    const Frame second = draw(t);
    ASSERT_EQ(second.particles.size(), 6u) << "three per rocket, in rocket order";
    for (size_t k = 0; k < 6; ++k) {
        const DrawnRocket &r = first.rockets[k / 3];
        const Particle &p = second.particles[k];
        EXPECT_EQ(p.left, r.x - 2.5f) << "particle " << k;
        EXPECT_EQ(p.bottom, r.y - 2.5f) << "particle " << k;
        EXPECT_EQ(p.right, r.x + 2.5f) << "particle " << k;
        EXPECT_EQ(p.top, r.y + 2.5f) << "particle " << k;
        EXPECT_EQ(p.colour(), (std::array<double, 4>{1, 1, 0.5f, 0.5f}));
    }

    // One step moves each by its ejection velocity: 0.8 backwards, turned
    // by U(50) - 25 degrees (the rockets are at rest), and fades it.
    t.api.rs_inv_lib();
    const Frame third = draw(t);
    ASSERT_EQ(third.particles.size(), 12u);
    for (size_t k = 0; k < 6; ++k) {
        const Particle &before = second.particles[k], &after = third.particles[k];
        const long double turn = int(gen.next(50)) - 25;
        const long double a = radians(headings[k / 3] + turn);
        // The centres as the plug-in keeps them, in single precision.
        EXPECT_NEAR(float(after.x) - float(before.x), -0.8 * cosl(a), 2e-5) << "particle " << k;
        EXPECT_NEAR(float(after.y) - float(before.y), -0.8 * sinl(a), 2e-5) << "particle " << k;
        EXPECT_EQ(after.colour(), (std::array<double, 4>{1, 1 - 0.06f, 0.5f - 0.06f, 0.5f - 0.015f}));
    }
}

TEST(TormakHits, BurstDrawsDirectionThenSpeedPerParticle)
{
    WeaponFixture t{"Tormak"};
    ShipBuffer shooter, target;
    shooter.make_ship(0, 0, 0);
    shooter.rec().vx = 3;
    shooter.rec().vy = -2;
    fire(t, shooter);
    Lcg gen;
    const long double heading = int(gen.next(10)) - 5;
    target.make_ship(kMuzzleX, -12, 0, 3);
    ASSERT_EQ(t.api.cd_wep_tst(&target.rec()), 7);
    t.api.rs_inv_lib(); // moves every spark once by its velocity, drops the rocket
    EXPECT_EQ(t.api.get_wpcol(), 0);
    const Frame f = draw(t);
    ASSERT_EQ(f.particles.size(), 51u);
    for (size_t k = 0; k < 51; ++k) {
        const long double turn = gen.next(360);
        const long double speed = gen.next(50) / 15.0L + 0.3L;
        const long double a = radians(heading + turn);
        const Particle &p = f.particles[k];
        EXPECT_NEAR(float(p.x), kMuzzleX + 3 - speed * cosl(a), 1e-5) << "spark " << k;
        EXPECT_NEAR(float(p.y), -12 - 2 - speed * sinl(a), 1e-5) << "spark " << k;
        EXPECT_FLOAT_EQ(float(p.right) - float(p.left), 5);
        EXPECT_EQ(p.colour(), (std::array<double, 4>{1, 1 - 0.06f, 0.5f - 0.06f, 0.5f - 0.015f}));
    }
}

TEST(TormakDrawing, ExactQuadPerRocket)
{
    WeaponFixture t{"Tormak"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    fire(t, ship);
    const Frame f = draw(t);
    ASSERT_EQ(f.calls.size(), 22u) << glrec::describe(f.calls);
    const std::vector<GlCall> quad(f.calls.begin() + 7, f.calls.end());
    const float x = f.rockets[0].x;
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "glColor4f(1,1,1,5) glPushMatrix() glTranslatef(%g,-12,0) glRotatef(-5,0,0,1) glBegin(7) "
                  "glTexCoord2f(0,1) glVertex2f(-1,10) glTexCoord2f(1,1) glVertex2f(19,10) "
                  "glTexCoord2f(1,0) glVertex2f(19,-10) glTexCoord2f(0,0) glVertex2f(-1,-10) glEnd() "
                  "glPopMatrix() ",
                  x);
    EXPECT_EQ(glrec::describe(quad), expected);
}

TEST(TormakDeterminism, EveryLoadRepeatsTheSameNumbers)
{
    // Spreads, smoke and a burst: every argument the draws pass to OpenGL,
    // apart from the texture name, which each load gets afresh.
    auto run = [](WeaponFixture &t) {
        std::vector<double> out;
        int hits = 0;
        ShipBuffer a, b, target;
        a.make_ship(5, 5, 33, 1);
        b.make_ship(-40, 20, 200, 2);
        for (int i = 0; i < 4; ++i) {
            fire(t, a);
            fire(t, b);
        }
        for (int frame = 0; frame < 3; ++frame) {
            t.api.rs_inv_lib();
            // On the nose of ship a, within reach of both its muzzles.
            const double nose = 33 * M_PI / 180;
            target.make_ship(float(5 + 20 * std::cos(nose)), float(5 + 20 * std::sin(nose)), 0, 3);
            hits += t.api.cd_wep_tst(&target.rec()) == 1;
            for (const GlCall &c : draw(t).calls)
                if (c.name != "glBindTexture") out.insert(out.end(), c.args.begin(), c.args.end());
        }
        EXPECT_EQ(hits, 1) << "the burst is part of the sequence";
        return out;
    };
    WeaponFixture t{"Tormak"};
    const auto first = run(t);
    ASSERT_GT(first.size(), 500u);
    for (int load = 0; load < 2; ++load) {
        t.reload();
        EXPECT_EQ(run(t), first) << "load " << load + 2;
    }
}
