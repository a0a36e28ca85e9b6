// font_test.cpp - the HUD's block font as data: every glyph a full cell of
// blocks, and the glyphs whose shape is easy to get wrong drawn as they
// should look (a tilde that read as a slash once).
#include "font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Whether the glyph of `c` has a block at column `x`, row `y`.
static bool block(char c, int x, int y) { return font_glyph(c)[y * font_columns + x] == '#'; }

// The mean row of the blocks in column `x` of the glyph of `c`; -1 if none.
static double column_height(char c, int x)
{
    int n = 0, sum = 0;
    for (int y = 0; y < font_rows; ++y)
        if (block(c, x, y)) ++n, sum += y;
    return n ? static_cast<double>(sum) / n : -1.0;
}

TEST(Font, EveryGlyphIsAFullCellOfBlocks)
{
    for (int c = 33; c < 127; ++c) {
        const char *g = font_glyph(static_cast<char>(c));
        if (!g) continue;
        ASSERT_EQ(std::strlen(g), static_cast<size_t>(font_columns * font_rows)) << static_cast<char>(c);
        EXPECT_EQ(std::strspn(g, "#."), std::strlen(g)) << static_cast<char>(c);
        EXPECT_NE(std::strchr(g, '#'), nullptr) << static_cast<char>(c) << " draws nothing";
    }
}

// The tilde of "PARTICLES ~2743": a wave across the whole cell, centred on
// the middle row as '-' is, its left end low and its right end high.
TEST(Font, TildeIsAWaveOnTheMiddleRow)
{
    ASSERT_NE(font_glyph('~'), nullptr);
    const int middle = font_rows / 2;
    for (int x = 0; x < font_columns; ++x) {
        EXPECT_TRUE(block('~', x, middle)) << "column " << x;
        EXPECT_TRUE(block('-', x, middle)) << "column " << x;
    }
    EXPECT_GT(column_height('~', 0), middle);
    EXPECT_EQ(column_height('~', 1), middle);
    EXPECT_LT(column_height('~', font_columns - 1), middle);
    for (int x = 0; x < font_columns; ++x) EXPECT_FALSE(block('~', x, 0) || block('~', x, font_rows - 1));
}
