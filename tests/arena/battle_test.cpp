// battle_test.cpp - runs a headless battle with a fixed opening and checks
// what came out: the arena ended cleanly, every weapon fired and struck,
// ships died and came back, shots and particles stayed bounded, no plug-in
// touched the host's bytes of a record, and the last picture shows ships
// where the summary says they are (pixels of the ship texture's colours).
// A second battle of 64 ships checks that the camera shows some of them.
//
// usage: arena_battle <arena> <plug-in folder> <work folder> [gtest flags]
#include "check_run.h"     // run, read_png
#include "plugin_roster.h" // the four weapons
#include "ship_colours.h"  // the texture's colours, found in a picture

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
// Ring opening, weapon i mod 4 for ship i, a fixed seed (headless, it fixes
// the ship plug-in's draws too): the same battle on every run of a build.
// With 12 ships every weapon fires and strikes, and 600 frames give the
// deaths and respawns.
static constexpr int battle_frames = 600;
static constexpr int battle_ships = 12;

// Most shots a weapon can have in flight with the host's pacing: a gun
// fires at most once per reload and a shot lives a fixed number of steps; a
// ship throws one burst per 60 frames and fragments live at most 37 steps.
struct ShotBound {
    const char *weapon;
    int per_ship;
};
static constexpr ShotBound shot_bounds[] = {
    {"Tormak", 144 / 6 + 1},  // rockets: 144 steps, reload 6
    {"Quenral", 46},          // one burst of 46 fragments at a time
    {"Velstra", 102 / 5 + 1}, // bolts: 102 steps, reload 5
    {"Drusk", 102 / 5 + 1},   // bullets: 102 steps, reload 5
};
// A particle system addresses its particles with 16 bits.
static constexpr int particle_limit = 65536;


//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
// The key=value lines of a summary.txt; empty when it cannot be read.
static std::map<std::string, std::string> read_summary(const std::string &path)
{
    std::map<std::string, std::string> kv;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return kv;
}

// The figure at `key`, NaN when it is missing.
static double number(const std::map<std::string, std::string> &kv, const std::string &key)
{
    const auto it = kv.find(key);
    return it == kv.end() ? NAN : std::atof(it->second.c_str());
}

// Pixels of ship colour within `radius` of (cx, cy).
static int ship_pixels(const Picture &img, double cx, double cy, int radius, const std::vector<Rgb> &palette)
{
    int n = 0;
    for (int y = static_cast<int>(cy) - radius; y <= static_cast<int>(cy) + radius; ++y)
        for (int x = static_cast<int>(cx) - radius; x <= static_cast<int>(cx) + radius; ++x)
            if (x >= 0 && y >= 0 && x < img.width && y < img.height && texture_coloured(pixel(img, x, y), palette)) ++n;
    return n;
}

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
// The command line's three folders and program.
static std::string arena_program, plugin_folder, work_folder;

//----------------------------------------------------------------------------
// The battle of 12 ships, played once for every case
//----------------------------------------------------------------------------
struct BattleRun {
    int exit_code = -1;
    std::string summary_path;
    std::map<std::string, std::string> summary;
    Picture last;               // the last picture, as written
    std::vector<Rgb> palette;   // the ship texture's colours
    double pixels_per_unit = 0; // of the last picture
};

class HeadlessBattle : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        battle = new BattleRun;
        battle->summary_path = work_folder + "/summary.txt";
        std::remove(battle->summary_path.c_str());
        battle->exit_code = run({arena_program, "--headless",
                                 "--plugins",   plugin_folder,
                                 "--frames",    std::to_string(battle_frames),
                                 "--ships",     std::to_string(battle_ships),
                                 "--seed",      "7",
                                 "--layout",    "ring",
                                 "--loadout",   "cycle",
                                 "--size",      "640x480",
                                 "--sheet",     "8",
                                 "--out",       work_folder});
        const auto &kv = battle->summary = read_summary(battle->summary_path);
        battle->last = read_png(kv.count("picture.final") ? kv.at("picture.final") : "");
        battle->palette = texture_colours(plugin_folder + "/zarvik.tga");
        battle->pixels_per_unit = number(kv, "picture.pixels_per_unit");
    }
    static void TearDownTestSuite()
    {
        delete battle;
        battle = nullptr;
    }
    // Every case reads the summary; without it there is nothing to check.
    void SetUp() override
    {
        ASSERT_FALSE(battle->summary.empty())
            << "the arena (exit code " << battle->exit_code << ") wrote no " << battle->summary_path;
    }

    // The battle's figure at `key`, NaN when it is missing.
    static double figure(const std::string &key) { return number(battle->summary, key); }

    static BattleRun *battle;
};
BattleRun *HeadlessBattle::battle = nullptr;

TEST_F(HeadlessBattle, EndsWithExitCodeZeroAfterEveryFrame)
{
    EXPECT_EQ(battle->exit_code, 0);
    EXPECT_EQ(figure("frames"), battle_frames) << "every frame ran";
}

TEST_F(HeadlessBattle, EveryWeaponFiresAndStrikesAShip)
{
    for (int place = 0; place < PLUGIN_ROSTER_WEAPONS; ++place) {
        const char *w = plugin_roster_weapon(place)->name;
        const std::string k = std::string("weapon.") + w;
        EXPECT_GE(figure(k + ".fired"), 1) << w << " fired";
        EXPECT_GE(figure(k + ".hits"), 1) << w << " struck a ship";
    }
}

TEST_F(HeadlessBattle, ShipsDieAndRespawn)
{
    EXPECT_GE(figure("deaths"), 1);
    EXPECT_GE(figure("respawns"), 1);
}

TEST_F(HeadlessBattle, NoPluginTouchesTheHostsBytesOfARecord) { EXPECT_EQ(figure("record_faults"), 0); }

TEST_F(HeadlessBattle, ShotsAndParticlesStayBounded)
{
    for (const ShotBound &b : shot_bounds) {
        const std::string k = std::string("weapon.") + b.weapon;
        EXPECT_LE(figure(k + ".peak_shots"), b.per_ship * battle_ships) << b.weapon << " shots in flight";
        EXPECT_LT(figure(k + ".peak_particles"), particle_limit) << b.weapon << " particles";
    }
    EXPECT_LT(figure("ship_particles.peak"), particle_limit) << "ship particles";
}

TEST_F(HeadlessBattle, WritesTheLastPictureAtItsSize)
{
    EXPECT_EQ(battle->last.width, figure("picture.width"));
    EXPECT_EQ(battle->last.height, figure("picture.height"));
}

TEST_F(HeadlessBattle, ShipTextureHasOpaqueTexels) { EXPECT_FALSE(battle->palette.empty()) << "zarvik.tga"; }

// The camera zooms out no farther than ships 14 pixels across.
TEST_F(HeadlessBattle, DrawsShipsAtLeast14PixelsAcross) { EXPECT_GE(battle->pixels_per_unit * 32.0, 13.99); }

// The cases on the last picture's pixels need the picture and the texture.
class HeadlessBattlePicture : public HeadlessBattle {
protected:
    void SetUp() override
    {
        HeadlessBattle::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_GT(battle->last.width, 0) << "no last picture to look at";
        ASSERT_FALSE(battle->palette.empty()) << "no ship texture colours to look for";
    }
    // Where the summary says ship i is in the picture.
    static std::pair<double, double> place(int i)
    {
        const std::string k = "ship." + std::to_string(i);
        return {figure(k + ".px"), figure(k + ".py")};
    }
};

TEST_F(HeadlessBattlePicture, LivingShipsShowTheTextureColoursWhereTheyAre)
{
    // The middle of the 32-unit ship quad, whatever its heading.
    const int radius = std::max(1, static_cast<int>(std::lround(9.0 * battle->pixels_per_unit)));
    int shown = 0, visible = 0;
    for (int i = 0; i < battle_ships; ++i) {
        const std::string k = "ship." + std::to_string(i);
        if (figure(k + ".alive") != 1 || figure(k + ".in_picture") != 1) continue;
        ++visible;
        const auto [px, py] = place(i);
        if (ship_pixels(battle->last, px, py, radius, battle->palette) > 0) ++shown;
    }
    EXPECT_GE(visible, 1) << "living ships in the last picture";
    EXPECT_GE(shown * 2, visible) << shown << " of " << visible << " living ships show the texture's colours";
}

// The same colours are rare away from the ships: the case above would
// otherwise pass on any picture.
TEST_F(HeadlessBattlePicture, ShipColoursAreRareAwayFromTheShips)
{
    const Picture &img = battle->last;
    int away = 0, away_coloured = 0;
    for (int y = img.height / 3; y < img.height; y += 7) {
        for (int x = 3; x < img.width; x += 11) {
            bool far = true;
            for (int i = 0; i < battle_ships; ++i) {
                const auto [px, py] = place(i);
                far = far && std::hypot(x - px, y - py) > 40.0 * battle->pixels_per_unit + 12.0;
            }
            if (!far) continue;
            ++away;
            away_coloured += texture_coloured(pixel(img, x, y), battle->palette) ? 1 : 0;
        }
    }
    ASSERT_GT(away, 0) << "no sample away from the ships";
    EXPECT_LT(away_coloured * 20, away) << away_coloured << " of " << away << " samples away have ship colours";
}

//----------------------------------------------------------------------------
// A crowd spread wider than the camera can show
//----------------------------------------------------------------------------
// The camera follows one group instead of settling between groups, on
// empty space.
TEST(CrowdedBattle, LastPictureShowsAGroupOfLivingShips)
{
    const std::string crowd = work_folder + "/crowd";
    std::remove((crowd + "/summary.txt").c_str());
    const int rc = run({arena_program, "--headless", "--plugins", plugin_folder, "--frames", "300", "--ships", "64",
                        "--seed", "4", "--sheet", "1", "--out", crowd});
    EXPECT_EQ(rc, 0);
    const auto kv = read_summary(crowd + "/summary.txt");
    int seen = 0;
    for (int i = 0; i < 64; ++i) {
        const std::string k = "ship." + std::to_string(i);
        seen += number(kv, k + ".alive") == 1 && number(kv, k + ".in_picture") == 1 ? 1 : 0;
    }
    EXPECT_GE(seen, 3) << "living ships of 64 in the last picture";
}

//----------------------------------------------------------------------------
// A new player's start
//----------------------------------------------------------------------------
// A player who touches no key, alone with one pilot: the pilot leaves it be
// for its first 10 s (no shot at all: it has no other enemy), then takes it
// on and kills it.
TEST(IdlePlayer, IsLeftAloneForTenSecondsThenFought)
{
    const std::string out = work_folder + "/idle";
    for (const char *seed : {"1", "3"}) {
        struct Case {
            int frames;
            bool fought;
        };
        for (const Case &c : {Case{590, false}, Case{1500, true}}) {
            std::remove((out + "/summary.txt").c_str());
            const int rc =
                run({arena_program, "--headless", "--idle-player", "--plugins", plugin_folder, "--ships", "2", "--seed",
                     seed, "--frames", std::to_string(c.frames), "--sheet", "1", "--out", out});
            ASSERT_EQ(rc, 0) << "seed " << seed;
            const auto kv = read_summary(out + "/summary.txt");
            double fired = 0;
            for (int place = 0; place < PLUGIN_ROSTER_WEAPONS; ++place)
                fired += number(kv, std::string("weapon.") + plugin_roster_weapon(place)->name + ".fired");
            const double deaths = number(kv, "ship.0.deaths");
            EXPECT_EQ(fired > 0, c.fought) << "seed " << seed << ", " << c.frames << " frames: " << fired << " fired";
            EXPECT_EQ(deaths > 0, c.fought)
                << "seed " << seed << ", " << c.frames << " frames: " << deaths << " deaths of the player";
        }
    }
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 4 && !GTEST_FLAG_GET(list_tests)) {
        std::fprintf(stderr, "usage: arena_battle <arena> <plug-in folder> <work folder> [gtest flags]\n");
        return 2;
    }
    if (argc == 4) arena_program = argv[1], plugin_folder = argv[2], work_folder = argv[3];
    return RUN_ALL_TESTS();
}
