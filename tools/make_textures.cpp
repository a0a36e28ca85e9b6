// make_textures.cpp - draws the two pictures the plug-ins load at start-up:
// "zarvik.tga" (the ship) and "Rocket.tga" (the rocket), into the folder
// named on the command line.
//
// Both are uncompressed 32-bit TGA files with alpha, stored bottom row first
// (descriptor 8: eight alpha bits, bottom-left origin), so the first row of
// the file is texture row t = 0. Each picture points along +x of the image:
// the plug-ins draw it with s = 1 at the nose, and for the ship t = 1 is its
// left (+y) side. Everything outside the shape is fully transparent.
//
// Colours, kept few and saturated so a read-back pixel tells which part of
// which picture it is:
//   ship:   hull orange (255,128,0), rim dark orange (160,64,0),
//           canopy cyan (0,224,255), engine red (255,32,32),
//           left wing-tip light red (255,0,64), right wing-tip light green
//           (0,255,64) - port and starboard, so the orientation shows;
//   rocket: body light grey (224,224,232), nose red (255,0,0),
//           fins blue (32,64,255), flame yellow (255,224,0).
#include <cmath>   // shape tests
#include <cstdint> // pixel bytes
#include <cstdio>  // the files
#include <string>  // paths
#include <vector>  // the image

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------
struct Rgba {
    uint8_t r, g, b, a;
};

static constexpr Rgba clear{0, 0, 0, 0};

// Width x height pixels, row 0 at the bottom (t = 0).
struct Image {
    int width, height;
    std::vector<Rgba> pixels;
    Image(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h), clear) {}
    Rgba &at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A picture as a function of the pixel centre in [-1, 1] x [-1, 1]:
// px from the tail (-1) to the nose (+1), py from the right (-1) to the
// left (+1) side.
using Shader = Rgba (*)(double px, double py);

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
static bool in_ellipse(double px, double py, double cx, double cy, double rx, double ry)
{
    const double dx = (px - cx) / rx, dy = (py - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// The ship: a swept delta wing on a long fuselage, canopy towards the nose,
// engine glow at the tail, a coloured light on each wing tip.
static bool ship_body(double px, double py)
{
    const double ay = std::fabs(py);
    const bool fuselage = in_ellipse(px, py, 0.0, 0.0, 0.96, 0.24);
    // Leading edge from (0.35, 0) back to (-0.65, 0.88); straight trailing edge.
    const bool wing = px >= -0.7 && px <= 0.35 && ay <= (0.35 - px) * 0.88;
    return fuselage || wing;
}

static Rgba ship_pixel(double px, double py)
{
    if (!ship_body(px, py)) return clear;
    const double ay = std::fabs(py);
    if (in_ellipse(px, py, -0.58, 0.72, 0.12, 0.12)) return {255, 0, 64, 255};  // left tip
    if (in_ellipse(px, py, -0.58, -0.72, 0.12, 0.12)) return {0, 255, 64, 255}; // right tip
    if (in_ellipse(px, py, 0.42, 0.0, 0.24, 0.11)) return {0, 224, 255, 255};   // canopy
    if (px < -0.78 && ay < 0.16) return {255, 32, 32, 255};                     // engine
    // Rim: a pixel near the outline (a step of 0.09 leaves the shape).
    const double d = 0.09;
    if (!ship_body(px + d, py) || !ship_body(px - d, py) || !ship_body(px, py + d) || !ship_body(px, py - d))
        return {160, 64, 0, 255};
    return {255, 128, 0, 255};
}

// The rocket: a slim body with a red cone at the nose, fins at the back and
// a flame behind them.
static Rgba rocket_pixel(double px, double py)
{
    const double ay = std::fabs(py);
    if (px >= 0.45 && px <= 0.95 && ay <= (0.95 - px) * 0.44) return {255, 0, 0, 255}; // nose cone
    if (px >= -0.6 && px < 0.45 && ay <= 0.22) return {224, 224, 232, 255};            // body
    if (px >= -0.75 && px < -0.2 && ay <= 0.22 + (-0.2 - px) * 1.1 && ay <= 0.62) return {32, 64, 255, 255}; // fins
    if (in_ellipse(px, py, -0.78, 0.0, 0.2, 0.14)) return {255, 224, 0, 255};                                // flame
    return clear;
}

static Image draw(int size, Shader shader)
{
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double px = (x + 0.5) / size * 2.0 - 1.0;
            const double py = (y + 0.5) / size * 2.0 - 1.0;
            img.at(x, y) = shader(px, py);
        }
    return img;
}

// Writes `img` as an uncompressed 32-bit TGA, bottom row first.
static bool write_tga(const std::string &path, const Image &img)
{
    uint8_t header[18] = {};
    header[2] = 2; // uncompressed true colour
    header[12] = uint8_t(img.width & 0xFF);
    header[13] = uint8_t(img.width >> 8);
    header[14] = uint8_t(img.height & 0xFF);
    header[15] = uint8_t(img.height >> 8);
    header[16] = 32; // bits per pixel
    header[17] = 8;  // eight alpha bits, bottom-left origin
    std::vector<uint8_t> bytes(header, header + sizeof header);
    for (const Rgba &p : img.pixels) { // blue, green, red, alpha
        bytes.push_back(p.b);
        bytes.push_back(p.g);
        bytes.push_back(p.r);
        bytes.push_back(p.a);
    }
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_textures <output folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = write_tga(dir + "/zarvik.tga", draw(64, ship_pixel));
    ok = write_tga(dir + "/Rocket.tga", draw(32, rocket_pixel)) && ok;
    if (!ok) {
        std::perror("make_textures");
        return 1;
    }
    return 0;
}
