// picture.cpp - frame read-back, PNG files written and read (libpng's
// simplified interface) and the contact sheet.
#include "picture.h"

#include "font.h" // captions in the HUD's block font

#include <GL/gl.h> // glReadPixels
#include <png.h>   // png_image: the simplified interface

#include <algorithm> // min, copy_n
#include <utility>   // move: the pixels read into the picture

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
Picture picture_read_frame(int width, int height)
{
    Picture pic;
    pic.width = width;
    pic.height = height;
    // Widened to size_t before multiplying, so a large frame does not overflow int.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Rows are packed without padding, as the buffer size and the row arithmetic below assume.
    // Under an alignment of 8, a width of 3 would take 16 bytes a row instead of 12 and overrun
    // the buffer. The setting stays in the context afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // OpenGL's rows run bottom to top; pictures run top to bottom.
    pic.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        // For a height of 4, picture row 0 comes from OpenGL row 3 and row 3 from row 0.
        const uint8_t *src = &rgba[static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4];
        uint8_t *dst = &pic.rgb[static_cast<size_t>(y) * static_cast<size_t>(width) * 3];
        for (int x = 0; x < width; ++x) {
            // The fourth source byte, alpha, is dropped, hence the steps of 3 and 4.
            dst[3 * x + 0] = src[4 * x + 0];
            dst[3 * x + 1] = src[4 * x + 1];
            dst[3 * x + 2] = src[4 * x + 2];
        }
    }
    return pic;
}

bool picture_write_png(const std::string &path, const Picture &pic, std::string &error)
{
    // libpng requires the structure zeroed before use, with the version set.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(pic.width);
    image.height = static_cast<png_uint_32>(pic.height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 means tightly packed rows, which is how Picture stores them; the last
    // argument is a colour map, which RGB does not use.
    if (!png_image_write_to_file(&image, path.c_str(), 0, pic.rgb.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        return false;
    }
    return true;
}

Picture picture_read_png(const std::string &path, std::string &error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Reads only the header, which fills in the width and height needed to size the buffer.
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        return Picture{};
    }
    // Must come between the two read calls: it replaces the file's own format with the one wanted,
    // and both PNG_IMAGE_SIZE and the conversion in the finishing call go by it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // With no background colour given, libpng blends transparent pixels onto what the buffer
    // already holds; the vector starts at zero, so that is black.
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        return Picture{};
    }
    Picture pic;
    pic.width = static_cast<int>(image.width);
    pic.height = static_cast<int>(image.height);
    pic.rgb = std::move(rgb);
    return pic;
}

Picture sheet_create(int columns, int rows, int thumb_w, int thumb_h)
{
    Picture sheet;
    sheet.width = columns * thumb_w;
    // Two rows of 120-pixel thumbnails take 2 * (120 + 18) = 276 pixels. Cells that are not filled
    // later stay black.
    sheet.height = rows * (thumb_h + sheet_caption_h);
    sheet.rgb.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height) * 3, 0);
    return sheet;
}

// Writes `text` in the block font into `pic`, top left at (x, y), `scale`
// pixels a block; what falls outside is cut off.
static void picture_text(Picture &pic, int x, int y, const char *text, int scale, uint8_t r, uint8_t g, uint8_t b)
{
    // The pen moves on in the loop header, so a character without a glyph still leaves a blank of
    // full width.
    for (int pen = x; *text; ++text, pen += font_advance * scale) {
        const char *rows = font_glyph(*text);
        if (!rows) continue;
        // The glyph is one string, row after row: i % font_columns is the block's column and i /
        // font_columns its row.
        for (int i = 0; i < font_columns * font_rows; ++i) {
            if (rows[i] != '#') continue;
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    const int px = pen + (i % font_columns) * scale + dx, py = y + (i / font_columns) * scale + dy;
                    // Tested for each pixel, so a glyph crossing the border is drawn in part and
                    // nothing is written outside the buffer.
                    if (px < 0 || py < 0 || px >= pic.width || py >= pic.height) continue;
                    uint8_t *p =
                        &pic.rgb[(static_cast<size_t>(py) * static_cast<size_t>(pic.width) + static_cast<size_t>(px)) *
                                 3];
                    p[0] = r, p[1] = g, p[2] = b;
                }
            }
        }
    }
}

void sheet_place(Picture &sheet, int columns, int index, const Picture &frame, int thumb_w, int thumb_h,
                 const char *caption)
{
    const int cell_h = thumb_h + sheet_caption_h;
    // With 4 columns of 160x120 thumbnails, index 5 is column 1 of row 1: ox = 160, oy = 138.
    const int ox = (index % columns) * thumb_w, oy = (index / columns) * cell_h;
    // An index past the last row is ignored, leaving the sheet unchanged.
    if (oy + cell_h > sheet.height) return;
    // The caption band: dark grey, the text in the HUD's light grey, cut
    // off at the cell's edge.
    Picture band;
    band.width = thumb_w;
    band.height = sheet_caption_h;
    band.rgb.assign(static_cast<size_t>(thumb_w) * sheet_caption_h * 3, 24);
    // Drawn into a separate picture one cell wide, so that a long caption is clipped there instead
    // of running into the next cell. The y offset centres the doubled glyph height in the band.
    picture_text(band, 6, (sheet_caption_h - font_rows * 2) / 2, caption, 2, 205, 205, 230);
    // Copied row by row, because a sheet row spans all the columns while a band row spans one
    // cell.
    for (int y = 0; y < sheet_caption_h; ++y)
        std::copy_n(&band.rgb[static_cast<size_t>(y) * static_cast<size_t>(thumb_w) * 3], thumb_w * 3,
                    &sheet.rgb[(static_cast<size_t>(oy + thumb_h + y) * static_cast<size_t>(sheet.width) +
                                static_cast<size_t>(ox)) *
                               3]);
    for (int ty = 0; ty < thumb_h; ++ty) {
        // The source rows averaged into this thumbnail row: from 480 to 120, ty = 1 covers rows 4
        // to 7. The max keeps at least one row when the frame is smaller than the thumbnail, so n
        // below is never zero and source pixels repeat.
        const int y0 = ty * frame.height / thumb_h, y1 = std::max(y0 + 1, (ty + 1) * frame.height / thumb_h);
        for (int tx = 0; tx < thumb_w; ++tx) {
            const int x0 = tx * frame.width / thumb_w, x1 = std::max(x0 + 1, (tx + 1) * frame.width / thumb_w);
            // n counts source pixels, not channels, so it divides each of the three sums.
            unsigned sum[3] = {0, 0, 0}, n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x, ++n)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += frame.rgb[(static_cast<size_t>(y) * static_cast<size_t>(frame.width) +
                                             static_cast<size_t>(x)) *
                                                3 +
                                            static_cast<size_t>(c)];
            uint8_t *dst = &sheet.rgb[(static_cast<size_t>(oy + ty) * static_cast<size_t>(sheet.width) +
                                       static_cast<size_t>(ox + tx)) *
                                      3];
            // A one-pixel dark frame between the cells.
            const bool edge = tx == 0 || ty == 0;
            // The line runs along the top and left of each cell, replacing the averaged pixels
            // there. The division rounds down: a sum of 101 over 4 pixels gives 25.
            for (int c = 0; c < 3; ++c) dst[c] = edge ? 40 : static_cast<uint8_t>(sum[c] / n);
        }
    }
}
