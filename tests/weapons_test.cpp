// What the weapons share, tested once over the weapon table: the firing gate
// and the muzzles of the three guns, the hit test's edge, dead targets, an
// empty list, several shots and struck shots, the GL state a draw leaves,
// reset and clear doing nothing; and a start-up without its texture.
#include "gl_recorder.h"    // glrec: the draw streams
#include "particle_batch.h" // read_particles: the batch a draw opens with
#include "plugin_host.h"    // WeaponFixture, ShipBuffer, capture_stderr
#include "weapon_table.h"   // kWeapons: every weapon's constants and readers

#include <GL/gl.h>       // glIsEnabled and friends: the state a draw leaves
#include <gtest/gtest.h> // TEST_P over the table

#include <cctype>     // isdigit: the error address
#include <cmath>      // cos, sin: the muzzle bearings
#include <cstdlib>    // mkdtemp: a folder without the texture
#include <cstdio>     // snprintf: the bound texture in an expected stream
#include <filesystem> // the working directory and the texture beside the plug-in
#include <ostream>    // PrintTo
#include <string>     // expected streams and error text
#include <vector>     // the gun rows

// A row is shown by its weapon's name in gtest's messages.
void PrintTo(const WeaponRow &row, std::ostream *out) { *out << row.rules.name; }

namespace {

//----------------------------------------------------------------------------
// Helpers
//----------------------------------------------------------------------------

// A test instance is named by its weapon.
std::string row_name(const testing::TestParamInfo<WeaponRow> &info) { return info.param.rules.name; }

// The rows of the weapons that fire through the shared gate.
std::vector<WeaponRow> gun_rows()
{
    std::vector<WeaponRow> out;
    for (const WeaponRow &row : kWeapons)
        if (is_gun(row)) out.push_back(row);
    return out;
}

// How many particles the batch that opens one draw holds (after glDisable,
// glDepthMask and glBegin). Later calls, a rocket's quad among them, are
// not particles.
size_t drawn_particles(WeaponFixture &w)
{
    glrec::start();
    w.api.dr_fig_lib();
    const auto calls = glrec::stop();
    if (calls.size() < 3 || calls[2].name != "glBegin") {
        ADD_FAILURE() << "the draw does not open with a particle batch: " << glrec::describe(calls);
        return 0;
    }
    std::vector<Particle> batch;
    read_particles(calls, 3, batch);
    return batch.size();
}

// A stream as text, a bound texture by its target only: the driver numbers
// a texture afresh at every load.
std::string stream_text(std::vector<GlCall> calls)
{
    for (GlCall &c : calls)
        if (c.name == "glBindTexture") c.args.resize(1);
    return glrec::describe(calls);
}

// A shot seen where it should be: as an f32 where the reader sees the
// shot's own fields, else within the row's tolerance.
void expect_seen_at(const WeaponRow &row, const ShotPoint &seen, double x, double y)
{
    if (row.shot_tolerance == 0) {
        EXPECT_FLOAT_EQ(float(seen.x), float(x));
        EXPECT_FLOAT_EQ(float(seen.y), float(y));
    } else {
        EXPECT_NEAR(seen.x, x, row.shot_tolerance);
        EXPECT_NEAR(seen.y, y, row.shot_tolerance);
    }
}

// The host's usual shooter: at the origin, heading 0.
void make_shooter(ShipBuffer &ship, int32_t id = 7) { ship.make_ship(0, 0, 0, id); }

// Every weapon; the three guns.
class AnyWeapon : public testing::TestWithParam<WeaponRow> {};
class AnyGun : public testing::TestWithParam<WeaponRow> {};

} // namespace

//----------------------------------------------------------------------------
// Firing (guns)
//----------------------------------------------------------------------------

// A refusal changes nothing; a shot pays, reloads, switches the muzzle and
// recoils, and the next call is refused.
TEST_P(AnyGun, GateIsATableOfRefusals)
{
    const WeaponRow &row = GetParam();
    const ProbeGunRules &gun = row.rules.gun;
    const float least = float(gun.energy_min);
    struct Case {
        const char *what;
        float energy;
        int32_t reload;
        uint8_t alive;
        bool fires;
    };
    const Case cases[] = {
        {"energy exactly the minimum", least, 0, 1, false},
        {"energy half above the minimum", least + 0.5f, 0, 1, true},
        {"reload 1", 100, 1, 1, false},
        {"reload 0", 100, 0, 1, true},
        {"reload -1", 100, -1, 1, true},
        {"reload -3", 100, -3, 1, true},
        {"dead ship", 100, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WeaponFixture w{row.rules.name};
        ShipBuffer ship;
        make_shooter(ship);
        ship.rec().energy = c.energy;
        ship.rec().reload = c.reload;
        ship.rec().alive = c.alive;
        const auto before = ship.snapshot();
        EXPECT_EQ(w.api.wp_add_new(&ship.rec()), c.fires ? 1 : 0);
        EXPECT_EQ(w.api.get_wpcol(), c.fires ? 1 : 0);
        if (c.fires) {
            EXPECT_EQ(ship.rec().energy, float(c.energy - gun.energy_cost));
            EXPECT_EQ(ship.rec().reload, gun.reload_frames);
            EXPECT_EQ(ship.rec().gun_side, 1);
            EXPECT_FLOAT_EQ(ship.rec().vx, float(-gun.recoil)); // backwards along heading 0
            EXPECT_NEAR(ship.rec().vy, 0.0f, 1e-7);
            // The next call is refused until the host lowers reload.
            const auto fired = ship.snapshot();
            EXPECT_EQ(w.api.wp_add_new(&ship.rec()), 0);
            EXPECT_EQ(w.api.get_wpcol(), 1);
            EXPECT_EQ(ship.snapshot(), fired) << "a refusal changed the record";
        } else {
            EXPECT_EQ(ship.snapshot(), before) << "a refusal changed the record";
        }
        ship.expect_unused_untouched();
    }
}

// Consecutive shots leave 24 from the centre, 30 degrees either side of the
// heading, in turn.
TEST_P(AnyGun, MuzzlesAlternate24UnitsFromTheCentre)
{
    const WeaponRow &row = GetParam();
    const struct {
        float x, y, heading;
    } ships[] = {{0, 0, 0}, {100, 50, 40}};
    for (const auto &s : ships) {
        SCOPED_TRACE("heading " + std::to_string(int(s.heading)));
        WeaponFixture w{row.rules.name};
        ShipBuffer ship;
        ship.make_ship(s.x, s.y, s.heading);
        // Every shot reloads in full, whatever reload the host left.
        const int32_t host_reloads[] = {0, -2, 0};
        for (size_t k = 0; k < 3; ++k) {
            ship.rec().reload = host_reloads[k];
            ASSERT_EQ(w.api.wp_add_new(&ship.rec()), 1) << "shot " << k;
            EXPECT_EQ(ship.rec().reload, row.rules.gun.reload_frames) << "shot " << k;
            EXPECT_EQ(ship.rec().gun_side, k % 2 == 0 ? 1 : 0) << "shot " << k;
        }
        EXPECT_EQ(ship.rec().energy, float(100 - 3 * row.rules.gun.energy_cost));
        // gun_side was 0: the first shot leaves from heading + 150 behind the
        // centre, i.e. 24 out at bearing heading - 30; then heading + 30.
        const auto shots = row.shots(w, s.heading);
        ASSERT_EQ(shots.size(), 3u);
        const double bearings[] = {s.heading - 30.0, s.heading + 30.0, s.heading - 30.0};
        for (size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE("shot " + std::to_string(k));
            const double b = bearings[k] * M_PI / 180;
            expect_seen_at(row, shots[k], s.x + 24 * std::cos(b), s.y + 24 * std::sin(b));
        }
        ship.expect_unused_untouched();
    }
}

//----------------------------------------------------------------------------
// Hits
//----------------------------------------------------------------------------

// Radius + margin misses, just inside hits; the shot carries the shooter's
// velocity from before the recoil into the knock-back.
TEST_P(AnyWeapon, HitNeedsADistanceBelowRadiusPlusMargin)
{
    const WeaponRow &row = GetParam();
    const ProbeHitRules &hit = row.rules.hit;
    for (const float radius : {14.0f, 20.0f}) {
        for (const bool inside : {false, true}) {
            const long double reach = radius + hit.hit_margin;
            const float gap = float(inside ? reach - 0.01L : reach);
            SCOPED_TRACE(testing::Message() << "radius " << radius << ", distance " << gap);
            WeaponFixture w{row.rules.name};
            ShipBuffer shooter, target;
            make_shooter(shooter);
            shooter.rec().vx = 3;
            shooter.rec().vy = -2;
            ASSERT_EQ(w.api.wp_add_new(&shooter.rec()), 1);
            if (is_gun(row)) {
                EXPECT_FLOAT_EQ(shooter.rec().vx, float(3 - row.rules.gun.recoil));
                EXPECT_NEAR(shooter.rec().vy, -2.0f, 1e-6);
            }
            target.make_ship(row.start_x, row.start_y + gap, 90, 3);
            target.rec().radius = radius;
            const auto before = target.snapshot();
            const int32_t result = w.api.cd_wep_tst(&target.rec());
            if (inside) {
                EXPECT_EQ(result, row.reports_owner ? 7 : 1);
                EXPECT_EQ(target.rec().hull, float(100 - row.shots_per_fire * hit.damage));
                EXPECT_EQ(target.rec().vx, hit.knock_back ? float(3 / hit.knock_div) : 0.0f);
                EXPECT_EQ(target.rec().vy, hit.knock_back ? float(-2 / hit.knock_div) : 0.0f);
            } else {
                EXPECT_EQ(result, -1);
                EXPECT_EQ(target.snapshot(), before);
            }
            if (row.particles) {
                const int32_t effect = inside ? row.shots_per_fire * row.hit_particles : 0;
                EXPECT_EQ(drawn_particles(w), size_t(row.fire_particles + effect));
            }
            target.expect_unused_untouched();
        }
    }
}

// Nothing to strike, or a dead ship on the shot: -1 and no change.
TEST_P(AnyWeapon, DeadTargetAndEmptyListChangeNothing)
{
    const WeaponRow &row = GetParam();
    WeaponFixture w{row.rules.name};
    ShipBuffer target;
    target.make_ship(row.start_x, row.start_y, 0, 3); // where the shot will be
    auto before = target.snapshot();
    EXPECT_EQ(w.api.cd_wep_tst(&target.rec()), -1) << "empty list";
    EXPECT_EQ(target.snapshot(), before);

    ShipBuffer shooter;
    make_shooter(shooter);
    ASSERT_EQ(w.api.wp_add_new(&shooter.rec()), 1);
    target.rec().alive = 0;
    before = target.snapshot();
    EXPECT_EQ(w.api.cd_wep_tst(&target.rec()), -1) << "dead target";
    EXPECT_EQ(target.snapshot(), before);
    if (row.particles) {
        EXPECT_EQ(drawn_particles(w), size_t(row.fire_particles)) << "no hit effect without a hit";
    }
    target.expect_unused_untouched();
}

// Both shots strike in one call; struck shots still count, are still drawn
// and still strike, the same ship or another, until the sweep.
TEST_P(AnyGun, TwoShotsInOneCallAndTheLaterOwner)
{
    const WeaponRow &row = GetParam();
    const ProbeHitRules &hit = row.rules.hit;
    WeaponFixture w{row.rules.name};
    ShipBuffer a, b, target, second;
    a.make_ship(0, 0, 0, 11);
    a.rec().vx = 2;
    b.make_ship(0, 0, 0, 22);
    b.rec().gun_side = 1; // leaves from the other muzzle, (24 cos 30, +12)
    b.rec().vy = 4;
    ASSERT_EQ(w.api.wp_add_new(&a.rec()), 1);
    ASSERT_EQ(w.api.wp_add_new(&b.rec()), 1);
    target.make_ship(kMuzzleX, 0, 0, 33);
    target.rec().vx = 1;
    EXPECT_EQ(w.api.cd_wep_tst(&target.rec()), 22);
    EXPECT_EQ(target.rec().hull, float(100 - 2 * hit.damage));
    EXPECT_EQ(target.rec().vx, float(1 + 2 / hit.knock_div));
    EXPECT_EQ(target.rec().vy, float(4 / hit.knock_div));
    EXPECT_EQ(w.api.get_wpcol(), 2);
    if (row.particles) {
        EXPECT_EQ(drawn_particles(w), size_t(2 * row.fire_particles + 2 * row.hit_particles));
    }
    EXPECT_EQ(row.shots(w, 0).size(), 2u) << "struck shots are drawn until the sweep";

    second.make_ship(kMuzzleX, 0, 0, 44);
    EXPECT_EQ(w.api.cd_wep_tst(&second.rec()), 22);
    EXPECT_EQ(second.rec().hull, float(100 - 2 * hit.damage));
    EXPECT_EQ(w.api.cd_wep_tst(&target.rec()), 22);
    EXPECT_EQ(target.rec().hull, float(100 - 4 * hit.damage));
    second.rec().alive = 0;
    const auto before = second.snapshot();
    EXPECT_EQ(w.api.cd_wep_tst(&second.rec()), -1) << "a dead ship is never struck";
    EXPECT_EQ(second.snapshot(), before);

    w.api.rs_inv_lib();
    EXPECT_EQ(w.api.get_wpcol(), 0);
    EXPECT_EQ(w.api.cd_wep_tst(&target.rec()), -1) << "empty list";
    target.expect_unused_untouched();
}

// A struck shot strikes every ship in range, the one that fired it too.
TEST_P(AnyGun, StruckShotStrikesEveryShipInRangeUntilTheSweep)
{
    const WeaponRow &row = GetParam();
    const float hull_after = float(100 - row.rules.hit.damage);
    WeaponFixture w{row.rules.name};
    ShipBuffer shooter, first, second;
    make_shooter(shooter);
    ASSERT_EQ(w.api.wp_add_new(&shooter.rec()), 1); // shot at (24 cos 30, -12)
    first.make_ship(kMuzzleX, -12, 0, 1);
    second.make_ship(kMuzzleX + 10, -12, 0, 2);
    EXPECT_EQ(w.api.cd_wep_tst(&first.rec()), 7);
    EXPECT_EQ(w.api.cd_wep_tst(&second.rec()), 7);
    EXPECT_EQ(first.rec().hull, hull_after);
    EXPECT_EQ(second.rec().hull, hull_after);
    shooter.rec().x = kMuzzleX;
    shooter.rec().y = -20;
    EXPECT_EQ(w.api.cd_wep_tst(&shooter.rec()), 7) << "its own shot";
    EXPECT_EQ(shooter.rec().hull, hull_after);
    if (row.particles) {
        EXPECT_EQ(drawn_particles(w), size_t(row.fire_particles + 3 * row.hit_particles));
    }
    EXPECT_EQ(row.shots(w, 0).size(), 1u) << "a struck shot is drawn until the sweep";
    w.api.rs_inv_lib();
    EXPECT_EQ(w.api.get_wpcol(), 0);
    EXPECT_EQ(w.api.cd_wep_tst(&first.rec()), -1);
}

//----------------------------------------------------------------------------
// Drawing
//----------------------------------------------------------------------------

// Texturing as the weapon leaves it whatever it was, depth writes back on,
// the start-up texture bound; with nothing fired, the stream exactly.
TEST_P(AnyWeapon, DrawLeavesTheSameStateWithAndWithoutShots)
{
    const WeaponRow &row = GetParam();
    glrec::start();
    WeaponFixture w{row.rules.name};
    const auto gen = glrec::only(glrec::stop(), "glGenTextures");
    ASSERT_EQ(gen.size(), row.texture ? 1u : 0u);
    std::string empty = row.empty_draw;
    GLint texture = 0;
    if (row.texture) {
        texture = GLint(gen[0].args[1]);
        EXPECT_NE(texture, 0);
        char bind[64];
        std::snprintf(bind, sizeof bind, "glBindTexture(3553,%d) ", texture);
        empty += bind;
    }
    for (const bool fired : {false, true}) {
        SCOPED_TRACE(fired ? "one shot fired" : "nothing fired");
        if (fired) {
            ShipBuffer ship;
            make_shooter(ship);
            ASSERT_EQ(w.api.wp_add_new(&ship.rec()), 1);
        }
        if (row.texturing_after)
            glDisable(GL_TEXTURE_2D);
        else
            glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glrec::start();
        w.api.dr_fig_lib();
        const auto calls = glrec::stop();
        if (!fired) {
            EXPECT_EQ(glrec::describe(calls), empty);
        }
        EXPECT_EQ(bool(glIsEnabled(GL_TEXTURE_2D)), row.texturing_after);
        GLboolean depth_writes = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
        EXPECT_EQ(depth_writes, GL_TRUE);
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, texture);
    }
    glDisable(GL_TEXTURE_2D);
}

//----------------------------------------------------------------------------
// Exports that do nothing
//----------------------------------------------------------------------------

// Reset and clear make no GL call and change neither the record nor the
// list: a fresh load that calls them draws and strikes as one that does not.
TEST_P(AnyWeapon, ResetAndClearChangeNothing)
{
    const WeaponRow &row = GetParam();
    auto frame = [&row](WeaponFixture &w, bool reset_and_clear) {
        ShipBuffer ship, target;
        make_shooter(ship);
        EXPECT_EQ(w.api.wp_add_new(&ship.rec()), 1);
        glrec::start();
        w.api.dr_fig_lib();
        std::string seen = stream_text(glrec::stop());
        if (reset_and_clear) {
            const auto before = ship.snapshot();
            glrec::start();
            w.api.reset_lib();
            w.api.clear_lib();
            EXPECT_EQ(glrec::describe(glrec::stop()), "") << "reset or clear drew";
            EXPECT_EQ(w.api.get_wpcol(), row.shots_per_fire);
            EXPECT_EQ(ship.snapshot(), before);
        }
        target.make_ship(row.start_x, row.start_y, 0, 3);
        const int32_t result = w.api.cd_wep_tst(&target.rec());
        seen += "hit " + std::to_string(result) + ", hull " + std::to_string(target.rec().hull) + " ";
        w.api.rs_inv_lib();
        glrec::start();
        w.api.dr_fig_lib();
        return seen + stream_text(glrec::stop());
    };
    WeaponFixture w{row.rules.name};
    const std::string plain = frame(w, false);
    w.reload();
    EXPECT_EQ(frame(w, true), plain);
}

//----------------------------------------------------------------------------
// Start-up without the texture
//----------------------------------------------------------------------------

// A plug-in that loads a texture at start-up, and the texture's file.
struct StartUpTexture {
    const char *plugin, *texture;
};
const StartUpTexture kStartUpTextures[] = {{"Zarvik", "zarvik.tga"}, {"Tormak", "Rocket.tga"}};

void PrintTo(const StartUpTexture &c, std::ostream *out) { *out << c.plugin; }
std::string plugin_name(const testing::TestParamInfo<StartUpTexture> &info) { return info.param.plugin; }

class StartUpWithoutTexture : public testing::TestWithParam<StartUpTexture> {};

// From a folder without its texture a plug-in's start-up ends with runtime
// error 2 and its one line on standard error; the loader reports the error
// number and the library leaves the process.
TEST_P(StartUpWithoutTexture, FailsTheLoadWithError2)
{
    const StartUpTexture &c = GetParam();
    ASSERT_TRUE(std::filesystem::exists(plugin_dir() + "/" + c.texture)) << "the build places it beside the plug-in";
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::string empty = (std::filesystem::temp_directory_path() / "no-texture-XXXXXX").string();
    ASSERT_NE(mkdtemp(empty.data()), nullptr);
    std::filesystem::current_path(empty);
    PluginLib lib{};
    int status = 0;
    const std::string text = capture_stderr([&] { status = plugin_open(plugin_path(c.plugin).c_str(), &lib); });
    fpu_restore_default();
    std::filesystem::current_path(cwd);
    std::filesystem::remove(empty);

    EXPECT_EQ(status, 2) << "runtime error 2, file not found";
    EXPECT_EQ(lib.handle, nullptr);
    EXPECT_FALSE(library_is_mapped(plugin_path(c.plugin)));
    // "Error: Runtime error   2 at " then eight upper-case hex digits.
    const std::string head = "Error: Runtime error   2 at ";
    ASSERT_EQ(text.size(), head.size() + 9) << text;
    EXPECT_EQ(text.substr(0, head.size()), head);
    for (size_t i = head.size(); i < head.size() + 8; ++i)
        EXPECT_TRUE(std::isdigit(uint8_t(text[i])) || (text[i] >= 'A' && text[i] <= 'F')) << text;
    EXPECT_EQ(text.back(), '\n');
}

//----------------------------------------------------------------------------
// The rows
//----------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(Weapons, AnyWeapon, testing::ValuesIn(kWeapons), row_name);
INSTANTIATE_TEST_SUITE_P(Guns, AnyGun, testing::ValuesIn(gun_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(Plugins, StartUpWithoutTexture, testing::ValuesIn(kStartUpTextures), plugin_name);
