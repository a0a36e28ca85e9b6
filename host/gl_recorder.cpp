// gl_recorder.cpp - the recording GL entry points (see gl_recorder.h).
#include "gl_recorder.h"

#include <GL/gl.h>  // signatures of the entry points we stand in for
#include <GL/glu.h> // gluBuild2DMipmaps
#include <dlfcn.h>  // RTLD_NEXT: the real entry point behind ours

#include <cstdio>
#include <cstdlib>
#include <sstream>

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static std::vector<GlCall> recorded;
// Off until glrec::start(); the entry points forward to the real library either way, so only the
// list depends on this flag.
static bool recording = false;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
static void record(const char *name, std::vector<double> args)
{
    // Calls made while recording is off leave no trace in the list, though they still reach the
    // driver. Appending keeps the order in which the calls were made.
    if (recording) recorded.push_back(GlCall{name, std::move(args)});
}

// Aborts rather than returning null, because REAL calls through the result at once and keeps it
// for the rest of the run.
static void *real_entry(const char *name)
{
    // RTLD_NEXT starts the search after the object holding this code. A default lookup could find
    // our own exported function, which would then forward to itself without end.
    void *fn = dlsym(RTLD_NEXT, name);
    if (!fn) {
        std::fprintf(stderr, "gl_recorder: no real %s\n", name);
        std::abort();
    }
    return fn;
}

// The real function behind the recorder's `fn`, looked up once.
#define REAL(fn)                                                                                                       \
    (reinterpret_cast<decltype(&(fn))>([] {                                                                            \
        static void *p = real_entry(#fn);                                                                              \
        return p;                                                                                                      \
    }()))

namespace glrec {
void start()
{
    // Also gives the list a known empty state after stop(), which moves its contents out.
    recorded.clear();
    recording = true;
}

std::vector<GlCall> stop()
{
    recording = false;
    // A static is not moved implicitly on return, so without std::move the whole list would be
    // copied. The list is left valid but with unspecified contents; start() resets it.
    return std::move(recorded);
}

// Refers to the live list, not a snapshot: a further recorded call may reallocate it and
// invalidate iterators or references into it.
const std::vector<GlCall> &calls() { return recorded; }

// The matches are copies in their original order, so they outlive a later start().
std::vector<GlCall> only(const std::vector<GlCall> &calls, const std::string &name)
{
    std::vector<GlCall> out;
    for (const GlCall &c : calls)
        if (c.name == name) out.push_back(c);
    return out;
}

std::string describe(const std::vector<GlCall> &calls)
{
    std::ostringstream out;
    for (const GlCall &c : calls) {
        out << c.name << '(';
        // Default stream formatting keeps six significant digits: 0.1f, widened to a double just
        // above 0.1, prints as 0.1, and 1000000 prints as 1e+06.
        for (size_t i = 0; i < c.args.size(); ++i) out << (i ? "," : "") << c.args[i];
        out << ") ";
    }
    return out.str();
}

std::vector<std::string> names(const std::vector<GlCall> &calls)
{
    std::vector<std::string> out;
    out.reserve(calls.size());
    for (const GlCall &c : calls) out.push_back(c.name);
    return out;
}
} // namespace glrec

//----------------------------------------------------------------------------
// The entry points
//----------------------------------------------------------------------------
extern "C" {
void glBegin(GLenum mode)
{
    // A double holds every 32-bit integer exactly, so enums and names survive the conversion. The
    // cast is required, since braces reject an integer variable narrowed to double.
    record("glBegin", {double(mode)});
    REAL(glBegin)(mode);
}
void glEnd(void)
{
    record("glEnd", {});
    REAL(glEnd)();
}
void glVertex2f(GLfloat x, GLfloat y)
{
    // Float to double is exact and not narrowing, so floats need no cast.
    record("glVertex2f", {x, y});
    REAL(glVertex2f)(x, y);
}
void glTexCoord2f(GLfloat s, GLfloat t)
{
    record("glTexCoord2f", {s, t});
    REAL(glTexCoord2f)(s, t);
}
void glColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    record("glColor4f", {r, g, b, a});
    REAL(glColor4f)(r, g, b, a);
}
void glEnable(GLenum cap)
{
    record("glEnable", {double(cap)});
    REAL(glEnable)(cap);
}
void glDisable(GLenum cap)
{
    record("glDisable", {double(cap)});
    REAL(glDisable)(cap);
}
void glDepthMask(GLboolean flag)
{
    record("glDepthMask", {double(flag)});
    REAL(glDepthMask)(flag);
}
void glBindTexture(GLenum target, GLuint texture)
{
    record("glBindTexture", {double(target), double(texture)});
    REAL(glBindTexture)(target, texture);
}
void glGenTextures(GLsizei n, GLuint *textures)
{
    // Forwarded before recording, unlike the others, because the names exist only once the driver
    // has written them.
    REAL(glGenTextures)(n, textures);
    // Keeps the count and the first name alone: three textures named 5, 6 and 7 give
    // glGenTextures(3,5). With n at zero or below the array is not read and 0 stands in.
    record("glGenTextures", {double(n), n > 0 ? double(textures[0]) : 0.0});
}
void glTexParameteri(GLenum target, GLenum pname, GLint param)
{
    record("glTexParameteri", {double(target), double(pname), double(param)});
    REAL(glTexParameteri)(target, pname, param);
}
void glPixelStorei(GLenum pname, GLint param)
{
    record("glPixelStorei", {double(pname), double(param)});
    REAL(glPixelStorei)(pname, param);
}
void glGetIntegerv(GLenum pname, GLint *data)
{
    // Only the query is kept; `data` is output and not yet filled here.
    record("glGetIntegerv", {double(pname)});
    REAL(glGetIntegerv)(pname, data);
}
void glPushMatrix(void)
{
    record("glPushMatrix", {});
    REAL(glPushMatrix)();
}
void glPopMatrix(void)
{
    record("glPopMatrix", {});
    REAL(glPopMatrix)();
}
void glTranslatef(GLfloat x, GLfloat y, GLfloat z)
{
    record("glTranslatef", {x, y, z});
    REAL(glTranslatef)(x, y, z);
}
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    record("glRotatef", {angle, x, y, z});
    REAL(glRotatef)(angle, x, y, z);
}
GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                        const void *data)
{
    // The pixel pointer is left out of the record; the size and formats describe the upload.
    record("gluBuild2DMipmaps",
           {double(target), double(internalFormat), double(width), double(height), double(format), double(type)});
    return REAL(gluBuild2DMipmaps)(target, internalFormat, width, height, format, type, data);
}
} // extern "C"
