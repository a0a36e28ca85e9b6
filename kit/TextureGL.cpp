// TextureGL.cpp - reading an uncompressed true-colour TGA file into a
// mip-mapped texture.
//
// Accepted: image type 2, no colour map, 24 or 32 bits per pixel. Every
// header field is checked before it is trusted: nothing is read or written
// outside the pixel buffer, whatever the file says.
#include "TextureGL.h"
#include "rt_array.h" // rt_alloc_zeroed: the pixel buffer
#include "rt_error.h" // rt_fatal
#include "rt_os.h"    // rt_open_read: the system's open and its error number

#include <GL/gl.h>
#include <GL/glu.h> // gluBuild2DMipmaps

#include <cstdint> // INT32_MAX
#include <cstdio>  // the file

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------
namespace {

constexpr size_t tga_header_size = 18;
constexpr uint8_t tga_descriptor_top_down = 0x20;
constexpr uint8_t tga_descriptor_right_left = 0x10;

// Closes the file however LoadTGA is left (a fatal error in start-up
// unwinds through here).
struct TgaFile {
    std::FILE *file;
    ~TgaFile()
    {
        if (file) std::fclose(file);
    }
};

// Frees the pixel buffer however LoadTGA is left.
struct PixelBuffer {
    uint8_t *data;
    ~PixelBuffer() { rt_release(data); }
};

// Exchanges two pixels of `bytes_per_pixel` bytes.
void swap_pixels(uint8_t *a, uint8_t *b, size_t bytes_per_pixel)
{
    for (size_t k = 0; k < bytes_per_pixel; ++k) {
        const uint8_t t = a[k];
        a[k] = b[k];
        b[k] = t;
    }
}

// Puts the rows bottom-up and the pixels left-to-right, as OpenGL reads
// them, for a file whose descriptor says it is stored otherwise.
void orient_pixels(uint8_t *data, size_t width, size_t height, size_t bpp, uint8_t descriptor)
{
    const size_t row = width * bpp;
    if (descriptor & tga_descriptor_top_down) {
        for (size_t top = 0, bottom = height ? height - 1 : 0; top < bottom; ++top, --bottom)
            for (size_t k = 0; k < row; ++k) {
                const uint8_t t = data[top * row + k];
                data[top * row + k] = data[bottom * row + k];
                data[bottom * row + k] = t;
            }
    }
    if (descriptor & tga_descriptor_right_left) {
        for (size_t y = 0; y < height; ++y)
            for (size_t l = 0, r = width ? width - 1 : 0; l < r; ++l, --r)
                swap_pixels(data + y * row + l * bpp, data + y * row + r * bpp, bpp);
    }
}

} // namespace

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
void TTextureGL::LoadTGA(const char *FileName, int32_t MagFilter, int32_t MinFilter)
{
    // Read-only: the file is never written, and a texture in a read-only
    // place must load.
    int open_error = 0;
    TgaFile tga{rt_open_read(FileName, open_error)};
    if (!tga.file) rt_fatal(open_error);

    uint8_t header[tga_header_size];
    if (std::fread(header, 1, sizeof header, tga.file) != sizeof header) rt_fatal(100);

    if (header[2] != 2 || header[1] != 0) return; // not uncompressed true colour
    const uint16_t width = static_cast<uint16_t>(header[12] | header[13] << 8);
    const uint16_t height = static_cast<uint16_t>(header[14] | header[15] << 8);
    const uint8_t depth = header[16];
    const uint8_t descriptor = header[17];
    const size_t bytes_per_pixel = depth / 8;

    // Width x height x bytes per pixel, in 64 bits: a block past the signed
    // 32-bit range is not a texture we make.
    const uint64_t block = uint64_t(width) * height * bytes_per_pixel;
    if (block > uint64_t(INT32_MAX)) return;

    // The pixels follow the image-ID field, whose length is header byte 0.
    if (std::fseek(tga.file, long(tga_header_size + header[0]), SEEK_SET) != 0) return;

    // Zero-filled: what a short file does not supply stays black.
    PixelBuffer pixels{static_cast<uint8_t *>(rt_alloc_zeroed(size_t(block)))};
    if (block) (void)std::fread(pixels.data, 1, size_t(block), tga.file); // a short read is no error

    if (depth != 24 && depth != 32) return; // read, but makes no texture

    orient_pixels(pixels.data, width, height, bytes_per_pixel, descriptor);
    const size_t count = size_t(width) * height;
    for (size_t i = 0; i < count; ++i) { // blue-green-red(-alpha) to red-green-blue(-alpha)
        uint8_t *p = pixels.data + i * bytes_per_pixel;
        const uint8_t t = p[0];
        p[0] = p[2];
        p[2] = t;
    }
    MakeTexture(pixels.data, width, height, MagFilter, MinFilter, depth == 24 ? GL_RGB : GL_RGBA);
}

void TTextureGL::MakeTexture(const uint8_t *Data, uint16_t Width_, uint16_t Height_, int32_t MagFilter,
                             int32_t MinFilter, int32_t Format)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    TexID = name;
    glBindTexture(GL_TEXTURE_2D, TexID);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, MagFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, MinFilter);
    Width = Width_;
    Height = Height_;
    // Rows are packed tightly: a 24-bit row need not be a multiple of 4
    // bytes. The caller's alignment is put back afterwards.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, Format, Width, Height, static_cast<GLenum>(Format), GL_UNSIGNED_BYTE, Data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void TTextureGL::Bind() { glBindTexture(GL_TEXTURE_2D, TexID); }
