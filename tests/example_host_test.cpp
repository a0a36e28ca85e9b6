// example_host_test.cpp - the example host of docs/writing-a-host.md run as
// its readers run it, and its last frame looked at: every living ship shows
// its texture's colours where the host says it is, not a plain square in
// whatever colour the plug-ins left current (what a host that sets no
// drawing state before each phase draws from the second frame on).
//
// usage: example_host_test <example_host> <plug-in folder> <work folder> [gtest flags]
#include "ship_colours.h" // the texture's colours, found in a picture

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
// Enough frames for every weapon to have fired and the plug-ins to have
// left their colours and texturing behind many times over.
static constexpr int frames = 120;
// The middle of the 32-unit ship quad, whatever its heading: the box
// 2 * 9 + 1 pixels wide around the centre lies inside it.
static constexpr int box_radius = 9;
static constexpr int box_pixels = (2 * box_radius + 1) * (2 * box_radius + 1);
// A near-white pixel: the colour an untextured quad takes after the
// weapons' particles (white tails, flashes).
static constexpr int white_floor = 200;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// A binary PPM (P6, 255) as the example host writes it; empty when it is not one.
static Picture read_ppm(const std::string &path)
{
    Picture pic;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> pic.width >> pic.height >> maxval) || magic != "P6" || maxval != 255) return {};
    in.get(); // the one white-space byte before the pixels
    pic.rgb.resize(static_cast<size_t>(pic.width) * static_cast<size_t>(pic.height) * 3);
    if (!in.read(reinterpret_cast<char *>(pic.rgb.data()), static_cast<std::streamsize>(pic.rgb.size()))) return {};
    return pic;
}

// A ship as the host's report line gives it: "ship N: alive x=... y=...".
struct ShipLine {
    int id = 0;
    bool alive = false;
    double x = 0, y = 0;
};

static std::vector<ShipLine> read_ships(const std::string &path)
{
    std::vector<ShipLine> ships;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        ShipLine s;
        char state[8] = {};
        if (std::sscanf(line.c_str(), "ship %d: %7s x=%lf y=%lf", &s.id, state, &s.x, &s.y) != 4) continue;
        s.alive = std::string(state) == "alive";
        ships.push_back(s);
    }
    return ships;
}

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static std::string host_program, plugin_folder, work_folder;

//----------------------------------------------------------------------------
// The host's run, once for every case
//----------------------------------------------------------------------------
struct HostRun {
    int exit_code = -1;
    std::vector<ShipLine> ships;
    Picture last;
    std::vector<Rgb> palette;
};
static HostRun *host_run = nullptr;

class ExampleHost : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        host_run = new HostRun;
        const std::string picture = work_folder + "/last.ppm", report = work_folder + "/report.txt";
        std::remove(picture.c_str());
        const std::string command = "mkdir -p '" + work_folder + "' && '" + host_program + "' '" + plugin_folder +
                                    "' " + std::to_string(frames) + " '" + picture + "' > '" + report + "'";
        host_run->exit_code = std::system(command.c_str());
        host_run->ships = read_ships(report);
        host_run->last = read_ppm(picture);
        host_run->palette = texture_colours(plugin_folder + "/zarvik.tga");
    }
    static void TearDownTestSuite()
    {
        delete host_run;
        host_run = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(host_run->exit_code, 0) << host_program;
        ASSERT_GT(host_run->last.width, 0) << "no last frame written";
        ASSERT_FALSE(host_run->palette.empty()) << "no ship texture colours to look for";
    }
};

TEST_F(ExampleHost, ReportsEveryShip) { EXPECT_EQ(host_run->ships.size(), 4u); }

// One world unit a pixel, the origin in the middle, y up: the ship's box,
// for every living ship whose box lies wholly inside the picture.
TEST_F(ExampleHost, LivingShipsShowTheirTextureNotASquare)
{
    const Picture &img = host_run->last;
    int looked_at = 0;
    for (const ShipLine &s : host_run->ships) {
        const int cx = static_cast<int>(s.x + img.width / 2.0), cy = static_cast<int>(img.height / 2.0 - s.y);
        if (!s.alive || cx < box_radius || cy < box_radius || cx + box_radius >= img.width ||
            cy + box_radius >= img.height)
            continue;
        ++looked_at;
        int textured = 0, white = 0;
        for (int y = cy - box_radius; y <= cy + box_radius; ++y)
            for (int x = cx - box_radius; x <= cx + box_radius; ++x) {
                const Rgb c = pixel(img, x, y);
                textured += texture_coloured(c, host_run->palette) ? 1 : 0;
                white += std::min({c.r, c.g, c.b}) >= white_floor ? 1 : 0;
            }
        // A textured ship fills about 120-190 of the 361 box pixels with its
        // colours and has a few white ones from the engine flames; a plain
        // quad has no texture colours and, after the weapons drew, is white.
        EXPECT_GE(textured * 6, box_pixels) << "ship " << s.id << " at (" << cx << ", " << cy << "): " << textured
                                            << " of " << box_pixels << " pixels in the texture's colours";
        EXPECT_LT(white * 2, box_pixels) << "ship " << s.id << " at (" << cx << ", " << cy << "): " << white << " of "
                                         << box_pixels << " pixels near white";
    }
    EXPECT_GE(looked_at, 1) << "no living ship wholly in the picture";
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 4 && !GTEST_FLAG_GET(list_tests)) {
        std::fprintf(stderr, "usage: example_host_test <example_host> <plug-in folder> <work folder> [gtest flags]\n");
        return 2;
    }
    if (argc == 4) host_program = argv[1], plugin_folder = argv[2], work_folder = argv[3];
    return RUN_ALL_TESTS();
}
