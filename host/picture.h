// picture.h - frames read back from OpenGL, PNG files written and read, and
// a contact sheet of frames across a battle, each with a caption below it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// RGB, 8 bits a channel, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// The current frame buffer of the current context.
Picture picture_read_frame(int width, int height);

// Writes `pic` as a PNG file; false with a message in `error`.
bool picture_write_png(const std::string &path, const Picture &pic, std::string &error);

// The PNG file at `path`, as RGB whatever its own format; no pixels (and a
// message in `error`) when it cannot be read.
Picture picture_read_png(const std::string &path, std::string &error);

// Height in pixels of the caption band below each thumbnail of a sheet.
constexpr int sheet_caption_h = 18;

// A grid of `columns` x `rows` cells, each a thumbnail of `thumb_w` x
// `thumb_h` pixels over its caption band.
Picture sheet_create(int columns, int rows, int thumb_w, int thumb_h);

// Puts `frame`, shrunk by averaging, into cell `index` (row by row), with
// `caption` in the band below it.
void sheet_place(Picture &sheet, int columns, int index, const Picture &frame, int thumb_w, int thumb_h,
                 const char *caption);
