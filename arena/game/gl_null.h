// gl_null.h - the GL entry points the plug-ins import, provided by the arena
// itself: the driver's, or empty ones while a tournament plays without
// drawing.
//
// The arena exports these names (ENABLE_EXPORTS), so the plug-ins' calls bind
// to its definitions before libGL's and libGLU's, as the tests' recorder
// does. Switched off, each forwards to the driver; switched on, each returns
// at once. The plug-ins make the same calls either way and their numbers do
// not depend on what a call draws, so the battle is the same one.
#pragma once

#include <GL/gl.h> // GLsizei, GLuint

// From now on every entry point is empty (true) or the driver's (false, the
// start). An empty one needs no OpenGL context.
void gl_null_set(bool empty);

// Whether the entry points are empty now.
bool gl_null_on();

// Told of every glGenTextures call a plug-in makes: the names it got and
// an address in the code that asked.
using GlTextureNote = void (*)(GLsizei n, const GLuint *names, const void *caller);

// From now on glGenTextures tells `note` of each call (nullptr: nobody).
void gl_null_note_textures(GlTextureNote note);
