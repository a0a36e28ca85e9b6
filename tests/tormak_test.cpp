// Tormak through its real library: start-up and its texture, the firing gate,
// muzzles, spread and recoil, the flight and its end, hits and their bursts,
// the smoke trails and the exact draw stream, and the same numbers per load.
//
// Rockets are seen through the draw stream (glTranslatef gives x and y,
// glRotatef the heading, the alpha of glColor4f is life / 20), particles
// through the particle batch of the next draw.
#include "gl_recorder.h"
#include "particle_batch.h" // Particle, read_particles: the smoke and bursts
#include "plugin_host.h"
#include "replay.h"         // Lcg: the spreads, smoke and bursts the generator decides

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm> // std::min, std::max
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h> // chdir, getcwd, rmdir: an empty working directory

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
        f.rockets.push_back({float(c[i + 2].args[0]), float(c[i + 2].args[1]), float(c[i + 3].args[0]),
                             float(c[i + 0].args[3])});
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

TEST(TormakStartUp, LoadsRocketTgaWithItsFiltersAndBindsItForDrawing)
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
    EXPECT_EQ(mip[0].args,
              (std::vector<double>{GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE}));
    EXPECT_EQ(t.api.get_wpcol(), 0);

    // With no rockets the draw still switches texturing around the (empty)
    // particle batch and binds the rocket texture.
    glDisable(GL_TEXTURE_2D);
    glrec::start();
    t.api.dr_fig_lib();
    const auto calls = glrec::stop();
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "glDisable(3553) glDepthMask(0) glBegin(7) glEnd() glDepthMask(1) glEnable(3553) "
                  "glBindTexture(3553,%g) ",
                  texture);
    EXPECT_EQ(glrec::describe(calls), expected);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

TEST(TormakStartUp, MissingRocketTgaFailsTheLoad)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char empty[] = "/tmp/tormak-empty-XXXXXX";
    ASSERT_NE(mkdtemp(empty), nullptr);
    ASSERT_EQ(chdir(empty), 0);
    PluginLib lib{};
    const int status = plugin_open(plugin_path("Tormak").c_str(), &lib);
    EXPECT_EQ(chdir(cwd), 0);
    rmdir(empty);
    fpu_restore_default();
    EXPECT_EQ(status, 2) << "runtime error 2, file not found";
    EXPECT_EQ(lib.handle, nullptr);
    EXPECT_FALSE(library_is_mapped(plugin_path("Tormak")));
}

TEST(TormakFiring, GateIsATableOfRefusals)
{
    struct Case {
        const char *what;
        float energy;
        int32_t reload;
        uint8_t alive;
        bool fires;
        float energy_after;
    };
    const Case cases[] = {
        {"energy exactly 10", 10.0f, 0, 1, false, 10.0f}, {"energy 10.5", 10.5f, 0, 1, true, 0.5f},
        {"reload 1", 100, 1, 1, false, 100},              {"reload 0", 100, 0, 1, true, 90},
        {"reload -1", 100, -1, 1, true, 90},              {"dead ship", 100, 0, 0, false, 100},
    };
    for (const Case &c : cases) {
        WeaponFixture t{"Tormak"};
        ShipBuffer ship;
        ship.make_ship(0, 0, 0);
        ship.rec().energy = c.energy;
        ship.rec().reload = c.reload;
        ship.rec().alive = c.alive;
        const auto before = ship.snapshot();
        EXPECT_EQ(t.api.wp_add_new(&ship.rec()), c.fires ? 1 : 0) << c.what;
        EXPECT_EQ(t.api.get_wpcol(), c.fires ? 1 : 0) << c.what;
        if (c.fires) {
            EXPECT_EQ(ship.rec().energy, c.energy_after) << c.what;
            EXPECT_EQ(ship.rec().reload, 6) << c.what;
            EXPECT_EQ(ship.rec().gun_side, 1) << c.what;
        } else {
            EXPECT_EQ(ship.snapshot(), before) << c.what << ": a refusal changed the record";
        }
        ship.expect_unused_untouched();
    }
}

TEST(TormakFiring, MuzzlesAlternateBesideTheNose)
{
    WeaponFixture t{"Tormak"};
    ShipBuffer ship;
    ship.make_ship(0, 0, 0);
    fire(t, ship);
    EXPECT_EQ(t.api.wp_add_new(&ship.rec()), 0) << "reload 6 refuses the next call";
    fire(t, ship);
    EXPECT_EQ(ship.rec().gun_side, 0);
    const auto rockets = draw(t).rockets;
    ASSERT_EQ(rockets.size(), 2u);
    EXPECT_FLOAT_EQ(rockets[0].x, kMuzzleX);
    EXPECT_FLOAT_EQ(rockets[0].y, -12);
    EXPECT_FLOAT_EQ(rockets[1].x, kMuzzleX);
    EXPECT_FLOAT_EQ(rockets[1].y, 12);
    ship.expect_unused_untouched();
}

TEST(TormakFiring, VelocityIsTheShipsBeforeRecoil)
{
    WeaponFixture t{"Tormak"};
    ShipBuffer ship, target;
    ship.make_ship(0, 0, 0);
    ship.rec().vx = 3;
    ship.rec().vy = -2;
    fire(t, ship);
    // Recoil 0.3 backwards along heading 0.
    EXPECT_FLOAT_EQ(ship.rec().vx, 2.7f);
    EXPECT_NEAR(ship.rec().vy, -2.0f, 1e-6);
    // The rocket carries (3, -2): a quarter of it knocks a target at rest.
    target.make_ship(kMuzzleX, -12, 0, 3);
    EXPECT_EQ(t.api.cd_wep_tst(&target.rec()), 7);
    EXPECT_EQ(target.rec().vx, 0.75f);
    EXPECT_EQ(target.rec().vy, -0.5f);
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
        model.push_back({f.rockets[k].x, f.rockets[k].y, float(k % 5) - 2.5f, float(k % 3) * 1.25f,
                         radians(f.rockets[k].angle)});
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

TEST(TormakHits, DistanceBelowRadiusPlusFiveStrikes)
{
    struct Case {
        float radius, gap;
        bool hits;
    };
    const Case cases[] = {{14, 19.0f, false}, {14, 18.99f, true}, {20, 25.0f, false}, {20, 24.99f, true}};
    for (const Case &c : cases) {
        WeaponFixture t{"Tormak"};
        ShipBuffer shooter, target;
        shooter.make_ship(0, 0, 0);
        fire(t, shooter); // rocket at (24 cos 30, -12)
        target.make_ship(kMuzzleX, -12 + c.gap, 90, 3);
        target.rec().radius = c.radius;
        const auto before = target.snapshot();
        const int32_t owner = t.api.cd_wep_tst(&target.rec());
        const size_t burst = draw(t).particles.size();
        if (c.hits) {
            EXPECT_EQ(owner, 7) << c.radius << " / " << c.gap;
            EXPECT_EQ(target.rec().hull, 55);
            EXPECT_EQ(burst, 51u);
        } else {
            EXPECT_EQ(owner, -1) << c.radius << " / " << c.gap;
            EXPECT_EQ(target.snapshot(), before);
            EXPECT_EQ(burst, 0u);
        }
        target.expect_unused_untouched();
    }
}

TEST(TormakHits, DeadTargetAndEmptyListChangeNothing)
{
    WeaponFixture t{"Tormak"};
    ShipBuffer target;
    target.make_ship(kMuzzleX, -12, 0);
    auto before = target.snapshot();
    EXPECT_EQ(t.api.cd_wep_tst(&target.rec()), -1);
    EXPECT_EQ(target.snapshot(), before);

    ShipBuffer shooter;
    shooter.make_ship(0, 0, 0);
    fire(t, shooter);
    target.rec().alive = 0;
    before = target.snapshot();
    EXPECT_EQ(t.api.cd_wep_tst(&target.rec()), -1);
    EXPECT_EQ(target.snapshot(), before);
    EXPECT_EQ(draw(t).particles.size(), 0u) << "no burst without a hit";
}

TEST(TormakHits, TwoRocketsInOneCallAndTheLaterOwner)
{
    WeaponFixture t{"Tormak"};
    ShipBuffer a, b, target;
    a.make_ship(0, 0, 0, 11);
    a.rec().vx = 2;
    b.make_ship(0, 0, 0, 22);
    b.rec().gun_side = 1; // leaves from the other muzzle, (24 cos 30, +12)
    b.rec().vy = 4;
    fire(t, a);
    fire(t, b);
    target.make_ship(kMuzzleX, 0, 0, 33);
    target.rec().vx = 1;
    EXPECT_EQ(t.api.cd_wep_tst(&target.rec()), 22);
    EXPECT_EQ(target.rec().hull, 10);
    EXPECT_EQ(target.rec().vx, 1 + 2.0f / 4);
    EXPECT_EQ(target.rec().vy, 4.0f / 4);
    EXPECT_EQ(draw(t).particles.size(), 102u);
    EXPECT_EQ(t.api.get_wpcol(), 2) << "struck rockets stay until the next step";
    target.expect_unused_untouched();
}

TEST(TormakHits, StruckRocketStrikesEveryShipInRangeUntilTheNextStep)
{
    WeaponFixture t{"Tormak"};
    ShipBuffer shooter, first, second;
    shooter.make_ship(0, 0, 0, 7);
    fire(t, shooter);
    first.make_ship(kMuzzleX, -12, 0, 1);
    second.make_ship(kMuzzleX + 10, -12, 0, 2);
    EXPECT_EQ(t.api.cd_wep_tst(&first.rec()), 7);
    EXPECT_EQ(t.api.cd_wep_tst(&second.rec()), 7);
    EXPECT_EQ(first.rec().hull, 55);
    EXPECT_EQ(second.rec().hull, 55);
    // Its own rocket strikes the ship that fired it, too.
    shooter.rec().x = kMuzzleX;
    shooter.rec().y = -20;
    EXPECT_EQ(t.api.cd_wep_tst(&shooter.rec()), 7);
    EXPECT_EQ(shooter.rec().hull, 55);
    const Frame f = draw(t);
    EXPECT_EQ(f.particles.size(), 153u);
    EXPECT_EQ(f.rockets.size(), 1u) << "a struck rocket is drawn until the next step";
    t.api.rs_inv_lib();
    EXPECT_EQ(t.api.get_wpcol(), 0);
    EXPECT_EQ(t.api.cd_wep_tst(&first.rec()), -1);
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
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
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
