// check_battle.cpp - runs a headless battle with a fixed opening and checks
// what came out: the arena ended cleanly, every weapon fired and struck,
// ships died and came back, shots and particles stayed bounded, no plug-in
// touched the host's bytes of a record, and the last picture shows ships
// where the summary says they are (pixels of the ship texture's colours).
// A second battle of 64 ships checks that the camera shows some of them.
//
// usage: arena_check <arena> <plug-in folder> <work folder>
#include "check_run.h" // check, run, read_png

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
static const char *const weapons[] = {"Tormak", "Quenral", "Velstra", "Drusk"};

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

// A pixel shows the ship when every channel is this close to a texel colour.
static constexpr int colour_tolerance = 40;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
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

static double number(const std::map<std::string, std::string> &kv, const std::string &key)
{
    const auto it = kv.find(key);
    return it == kv.end() ? NAN : std::atof(it->second.c_str());
}

struct Rgb {
    int r, g, b;
};

// The colours of the opaque texels of an uncompressed 24/32-bit TGA file.
static std::vector<Rgb> texture_colours(const std::string &path)
{
    std::vector<Rgb> colours;
    std::ifstream in(path, std::ios::binary);
    uint8_t h[18];
    if (!in.read(reinterpret_cast<char *>(h), 18) || h[2] != 2) return colours;
    const int w = h[12] | h[13] << 8, ht = h[14] | h[15] << 8, bpp = h[16] / 8;
    if (bpp != 3 && bpp != 4) return colours;
    in.seekg(18 + h[0]);
    std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(ht) * static_cast<size_t>(bpp));
    if (!in.read(reinterpret_cast<char *>(px.data()), static_cast<std::streamsize>(px.size()))) return colours;
    for (size_t i = 0; i < px.size(); i += static_cast<size_t>(bpp)) {
        if (bpp == 4 && px[i + 3] < 128) continue;
        const Rgb c{px[i + 2], px[i + 1], px[i]};
        bool seen = false;
        for (const Rgb &k : colours) seen = seen || (k.r == c.r && k.g == c.g && k.b == c.b);
        if (!seen) colours.push_back(c);
    }
    return colours;
}

// The colour of pixel (x, y) of `img`.
static Rgb pixel(const Picture &img, int x, int y)
{
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 3;
    return {img.rgb[i], img.rgb[i + 1], img.rgb[i + 2]};
}

static bool ship_coloured(const Rgb &c, const std::vector<Rgb> &palette)
{
    for (const Rgb &k : palette)
        if (std::abs(c.r - k.r) <= colour_tolerance && std::abs(c.g - k.g) <= colour_tolerance &&
            std::abs(c.b - k.b) <= colour_tolerance)
            return true;
    return false;
}

// Pixels of ship colour within `radius` of (cx, cy).
static int ship_pixels(const Picture &img, double cx, double cy, int radius, const std::vector<Rgb> &palette)
{
    int n = 0;
    for (int y = static_cast<int>(cy) - radius; y <= static_cast<int>(cy) + radius; ++y)
        for (int x = static_cast<int>(cx) - radius; x <= static_cast<int>(cx) + radius; ++x)
            if (x >= 0 && y >= 0 && x < img.width && y < img.height && ship_coloured(pixel(img, x, y), palette)) ++n;
    return n;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: arena_check <arena> <plug-in folder> <work folder>\n");
        return 2;
    }
    const std::string arena = argv[1], plugins = argv[2], work = argv[3];
    const std::string summary_path = work + "/summary.txt";
    std::remove(summary_path.c_str());

    const int rc = run({arena, "--headless", "--plugins", plugins, "--frames", std::to_string(battle_frames),
                        "--ships", std::to_string(battle_ships), "--seed", "7", "--layout", "ring", "--loadout",
                        "cycle", "--size", "640x480", "--sheet", "8", "--out", work});
    check(rc == 0, "the arena ends with exit code 0 (got " + std::to_string(rc) + ")");
    const auto kv = read_summary(summary_path);
    check(!kv.empty(), "the arena wrote " + summary_path);
    if (kv.empty()) return 1;

    // The battle.
    check(number(kv, "frames") == battle_frames, "every frame ran");
    for (const char *w : weapons) {
        const std::string k = std::string("weapon.") + w;
        check(number(kv, k + ".fired") >= 1, std::string(w) + " fired");
        check(number(kv, k + ".hits") >= 1, std::string(w) + " struck a ship");
    }
    check(number(kv, "deaths") >= 1, "ships died");
    check(number(kv, "respawns") >= 1, "ships respawned");
    check(number(kv, "record_faults") == 0, "no plug-in touched the host's bytes of a record");

    // Bounds.
    for (const ShotBound &b : shot_bounds) {
        const std::string k = std::string("weapon.") + b.weapon;
        const double peak = number(kv, k + ".peak_shots");
        check(peak <= b.per_ship * battle_ships, std::string(b.weapon) + " shots in flight stay bounded (peak " +
                                                     std::to_string(static_cast<int>(peak)) + ")");
        const double particles = number(kv, k + ".peak_particles");
        check(particles < particle_limit, std::string(b.weapon) + " particles stay bounded (peak " +
                                              std::to_string(static_cast<int>(particles)) + ")");
    }
    check(number(kv, "ship_particles.peak") < particle_limit, "ship particles stay bounded");

    // The last picture.
    const Picture img = read_png(kv.count("picture.final") ? kv.at("picture.final") : "");
    check(img.width == number(kv, "picture.width") && img.height == number(kv, "picture.height"),
          "the last picture was written at its size");
    const std::vector<Rgb> palette = texture_colours(plugins + "/zarvik.tga");
    check(!palette.empty(), "the ship texture zarvik.tga has opaque texels");
    if (img.width == 0 || palette.empty()) return 1;
    const double ppu = number(kv, "picture.pixels_per_unit");
    // The camera zooms out no farther than ships 14 pixels across.
    check(ppu * 32.0 >= 13.99, "ships are drawn at least 14 pixels across (" + std::to_string(ppu * 32.0) + ")");
    // The middle of the 32-unit ship quad, whatever its heading.
    const int radius = std::max(1, static_cast<int>(std::lround(9.0 * ppu)));
    int shown = 0, visible = 0;
    std::vector<std::pair<double, double>> ships;
    for (int i = 0; i < battle_ships; ++i) {
        const std::string k = "ship." + std::to_string(i);
        const double px = number(kv, k + ".px"), py = number(kv, k + ".py");
        ships.push_back({px, py});
        if (number(kv, k + ".alive") != 1 || number(kv, k + ".in_picture") != 1) continue;
        ++visible;
        if (ship_pixels(img, px, py, radius, palette) > 0) ++shown;
    }
    check(visible >= 1, "living ships are in the last picture (" + std::to_string(visible) + ")");
    check(shown * 2 >= visible, std::to_string(shown) + " of " + std::to_string(visible) +
                                    " living ships show the ship texture's colours where they are");
    // And the same colours are rare away from the ships: the test would
    // otherwise pass on any picture.
    int away = 0, away_coloured = 0;
    for (int y = img.height / 3; y < img.height; y += 7) {
        for (int x = 3; x < img.width; x += 11) {
            bool far = true;
            for (const auto &s : ships) far = far && std::hypot(x - s.first, y - s.second) > 40.0 * ppu + 12.0;
            if (!far) continue;
            ++away;
            away_coloured += ship_coloured(pixel(img, x, y), palette) ? 1 : 0;
        }
    }
    check(away > 0 && away_coloured * 20 < away, "ship colours are rare away from the ships (" +
                                                     std::to_string(away_coloured) + " of " + std::to_string(away) +
                                                     " samples)");

    // A crowd spread wider than the camera can show: it follows one group
    // instead of settling between groups, on empty space.
    const std::string crowd = work + "/crowd";
    const int crowd_rc = run({arena, "--headless", "--plugins", plugins, "--frames", "300", "--ships", "64", "--seed",
                              "4", "--sheet", "1", "--out", crowd});
    const auto crowd_kv = read_summary(crowd + "/summary.txt");
    int crowd_seen = 0;
    for (int i = 0; i < 64; ++i) {
        const std::string k = "ship." + std::to_string(i);
        crowd_seen += number(crowd_kv, k + ".alive") == 1 && number(crowd_kv, k + ".in_picture") == 1 ? 1 : 0;
    }
    check(crowd_rc == 0 && crowd_seen >= 3,
          "64 ships: the last picture shows a group of living ships (" + std::to_string(crowd_seen) + ")");
    std::printf("%s\n", check_failures() ? "arena battle: FAILED" : "arena battle: passed");
    return check_failures() ? 1 : 0;
}
