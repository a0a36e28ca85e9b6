// gl_null.cpp - the arena's own definitions of the GL and GLU entry points
// the plug-ins import (and of glBlendFunc, which the battle sets around
// them): forwarded to the next definition (libGL's, libGLU's), or empty.
//
// Empty, every call returns before touching a driver; a query answers what a
// fresh context would (an unpack alignment of 4), so the caller's variable is
// set. tests/arena/check_tournament.sh checks that every GL name a plug-in
// imports is defined here, or the plug-in would reach the driver directly.
#include "gl_null.h"

#include <GL/glu.h> // gluBuild2DMipmaps' signature
#include <dlfcn.h>  // dlsym(RTLD_NEXT): the definition behind ours

#include <cstdio>  // the message of a missing definition
#include <cstdlib> // abort
#include <cstring> // memcpy of a symbol's address into a function pointer

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static bool empty = false;
static GLuint next_name = 1; // texture names handed out while empty
static GlTextureNote texture_note = nullptr;

//----------------------------------------------------------------------------
// The definitions behind ours
//----------------------------------------------------------------------------
static void *next_definition(const char *name)
{
    void *fn = dlsym(RTLD_NEXT, name);
    if (!fn) {
        std::fprintf(stderr, "arena: no %s in the OpenGL libraries\n", name);
        std::abort();
    }
    return fn;
}

// The driver's `fn`, looked up at its first use.
#define DRIVER(fn)                                                                                                     \
    ([] {                                                                                                              \
        static decltype(&(fn)) p = [] {                                                                                \
            decltype(&(fn)) f = nullptr;                                                                               \
            void *sym = next_definition(#fn);                                                                          \
            std::memcpy(&f, &sym, sizeof f);                                                                           \
            return f;                                                                                                  \
        }();                                                                                                           \
        return p;                                                                                                      \
    }())

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
void gl_null_set(bool on) { empty = on; }

bool gl_null_on() { return empty; }

void gl_null_note_textures(GlTextureNote note) { texture_note = note; }

//----------------------------------------------------------------------------
// The entry points
//----------------------------------------------------------------------------
// glGenTextures: the driver's names, or fresh ones counted up while the
// entry points are empty; then told, with the calling code's address, to
// whoever notes whose code asked.
extern "C" __attribute__((visibility("default"))) void glGenTextures(GLsizei n, GLuint *names)
{
    if (!empty)
        DRIVER(glGenTextures)(n, names);
    else
        for (GLsizei i = 0; i < n; ++i) names[i] = next_name++;
    if (texture_note) texture_note(n, names, __builtin_return_address(0));
}

// One forwarding definition: `name(params)` calls the driver with `args`.
#define GL_ENTRY(name, params, args)                                                                                   \
    __attribute__((visibility("default"))) void name params                                                            \
    {                                                                                                                  \
        if (!empty) DRIVER(name) args; /* NOLINT(bugprone-macro-parentheses): a list of arguments */                   \
    }

extern "C" {
GL_ENTRY(glBegin, (GLenum mode), (mode))
GL_ENTRY(glEnd, (void), ())
GL_ENTRY(glVertex2f, (GLfloat x, GLfloat y), (x, y))
GL_ENTRY(glTexCoord2f, (GLfloat s, GLfloat t), (s, t))
GL_ENTRY(glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
GL_ENTRY(glEnable, (GLenum cap), (cap))
GL_ENTRY(glDisable, (GLenum cap), (cap))
GL_ENTRY(glDepthMask, (GLboolean flag), (flag))
GL_ENTRY(glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))
GL_ENTRY(glBindTexture, (GLenum target, GLuint texture), (target, texture))
GL_ENTRY(glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))
GL_ENTRY(glPixelStorei, (GLenum pname, GLint param), (pname, param))
GL_ENTRY(glPushMatrix, (void), ())
GL_ENTRY(glPopMatrix, (void), ())
GL_ENTRY(glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
GL_ENTRY(glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z))

__attribute__((visibility("default"))) void glGetIntegerv(GLenum pname, GLint *data)
{
    if (!empty) {
        DRIVER(glGetIntegerv)(pname, data);
        return;
    }
    *data = pname == GL_UNPACK_ALIGNMENT || pname == GL_PACK_ALIGNMENT ? 4 : 0;
}

__attribute__((visibility("default"))) GLint gluBuild2DMipmaps(GLenum target, GLint internal_format, GLsizei width,
                                                               GLsizei height, GLenum format, GLenum type,
                                                               const void *data)
{
    if (empty) return 0;
    return DRIVER(gluBuild2DMipmaps)(target, internal_format, width, height, format, type, data);
}
} // extern "C"
