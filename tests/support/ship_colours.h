// ship_colours.h - what the picture tests share for finding a ship in a
// frame: the colours of its texture's opaque texels, a pixel of a host
// picture, and whether a colour is near one of the texture's.
#pragma once

#include "picture.h" // Picture: RGB, rows top to bottom

#include <algorithm> // any_of
#include <cstdint>   // the file's bytes
#include <cstdlib>   // abs
#include <fstream>   // the texture file
#include <string>
#include <vector>

struct Rgb {
    int r, g, b;
};

// How far a drawn pixel may lie from a texel's colour and still count as
// the texture's: blending and filtering move it a little.
inline constexpr int ship_colour_tolerance = 40;

// The colours of the opaque texels of an uncompressed 24/32-bit TGA file;
// none when it is not one.
inline std::vector<Rgb> texture_colours(const std::string &path)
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
        const bool seen = std::any_of(colours.begin(), colours.end(),
                                      [&](const Rgb &k) { return k.r == c.r && k.g == c.g && k.b == c.b; });
        if (!seen) colours.push_back(c);
    }
    return colours;
}

// The colour of pixel (x, y) of `img`.
inline Rgb pixel(const Picture &img, int x, int y)
{
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 3;
    return {img.rgb[i], img.rgb[i + 1], img.rgb[i + 2]};
}

// Whether `c` is within the tolerance of one of `palette`'s colours.
inline bool texture_coloured(const Rgb &c, const std::vector<Rgb> &palette)
{
    return std::any_of(palette.begin(), palette.end(), [&](const Rgb &k) {
        return std::abs(c.r - k.r) <= ship_colour_tolerance && std::abs(c.g - k.g) <= ship_colour_tolerance &&
               std::abs(c.b - k.b) <= ship_colour_tolerance;
    });
}
