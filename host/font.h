// font.h - the arena's built-in 3 x 5 block font, shared by the HUD (drawn
// with OpenGL) and the contact sheet's captions (drawn into pictures): no
// font files, no extra library.
#pragma once

// Glyph cells: 3 blocks wide, 5 high; a character advances by 4 blocks.
constexpr int font_columns = 3;
constexpr int font_rows = 5;
constexpr int font_advance = 4;

// The 15 cells of `c`, rows top to bottom, '#' a block; null when the font
// has no glyph for it (a space, for instance). Lower case draws as upper.
const char *font_glyph(char c);
