// gl_stubs.cpp - the OpenGL and GLU entry points the TGA reader calls, for
// the fuzz build. They keep the little state GL would (texture names, the
// unpack alignment) and check their arguments; gluBuild2DMipmaps reads
// every byte of the image exactly as GL would unpack it, so a buffer that
// is too small for what the reader announces is caught by AddressSanitizer.
#include "gl_stubs.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib> // abort

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static GLuint next_name = 1;
static GLint unpack_alignment = 4;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
int gl_stub_unpack_alignment() { return unpack_alignment; }

void gl_stub_reset() { unpack_alignment = 4; }

extern "C" {
void glGenTextures(GLsizei n, GLuint *textures)
{
    for (GLsizei i = 0; i < n; ++i) textures[i] = next_name++;
}

void glBindTexture(GLenum target, GLuint)
{
    if (target != GL_TEXTURE_2D) std::abort();
}

void glTexParameteri(GLenum target, GLenum pname, GLint)
{
    if (target != GL_TEXTURE_2D || (pname != GL_TEXTURE_MAG_FILTER && pname != GL_TEXTURE_MIN_FILTER)) std::abort();
}

void glGetIntegerv(GLenum pname, GLint *data) { *data = pname == GL_UNPACK_ALIGNMENT ? unpack_alignment : 0; }

void glPixelStorei(GLenum pname, GLint param)
{
    if (pname != GL_UNPACK_ALIGNMENT || (param != 1 && param != 2 && param != 4 && param != 8)) std::abort();
    unpack_alignment = param;
}

GLint gluBuild2DMipmaps(GLenum target, GLint internal_format, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const void *data)
{
    if (target != GL_TEXTURE_2D || type != GL_UNSIGNED_BYTE || GLenum(internal_format) != format) std::abort();
    if (format != GL_RGB && format != GL_RGBA) std::abort();
    if (width < 1 || height < 1) return GLU_INVALID_VALUE;
    const size_t pixel = format == GL_RGB ? 3 : 4;
    const size_t row = size_t(width) * pixel;
    const size_t stride = (row + size_t(unpack_alignment) - 1) / size_t(unpack_alignment) * size_t(unpack_alignment);
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    volatile unsigned sum = 0;
    for (size_t y = 0; y < size_t(height); ++y)
        for (size_t x = 0; x < row; ++x) sum = sum + bytes[y * stride + x];
    return 0;
}
} // extern "C"
