// egl_context.h - a real headless OpenGL context for a host: Mesa's EGL
// surfaceless platform, desktop OpenGL (compatibility), a small pbuffer.
#pragma once

// Creates the context and makes it current on this thread; false (with a
// message on standard error) when the platform has none. Also sets up a
// pixel-for-pixel world projection: x, y in [-size/2, size/2).
bool egl_context_create(int width, int height);

// Destroys the context.
void egl_context_destroy();

int egl_context_width();
int egl_context_height();
