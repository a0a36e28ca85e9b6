// TextureGL.h - TTextureGL, a mip-mapped texture from an uncompressed
// true-colour TGA file.
#pragma once

#include <cstdint> // field widths

class TTextureGL {
public:
    uint32_t TexID = 0; // 0 until made; stays 0 for a rejected file
    uint16_t Width = 0;
    uint16_t Height = 0;

    // Reads `FileName` (24- or 32-bit uncompressed true colour) and makes the
    // texture with the given filters. A file that cannot be opened or a short
    // header is a fatal runtime error; other kinds of file make no texture.
    void LoadTGA(const char *FileName, int32_t MagFilter, int32_t MinFilter);
    // Uploads `Data` (red-green-blue(-alpha) rows) as a mipmap chain.
    void MakeTexture(const uint8_t *Data, uint16_t Width, uint16_t Height, int32_t MagFilter, int32_t MinFilter,
                     int32_t Format);
    // Binds the texture to GL_TEXTURE_2D (does not enable texturing).
    void Bind();
};
