// picture.h - frames read back from OpenGL, written as PNG files, and a
// contact sheet of small frames across a battle.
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

// A grid of `columns` x `rows` thumbnails of `thumb_w` x `thumb_h` pixels.
Picture sheet_create(int columns, int rows, int thumb_w, int thumb_h);

// Puts `frame`, shrunk by averaging, into cell `index` (row by row).
void sheet_place(Picture &sheet, int columns, int index, const Picture &frame, int thumb_w, int thumb_h);
