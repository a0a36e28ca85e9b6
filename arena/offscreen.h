// offscreen.h - the headless arena's OpenGL context: desktop OpenGL
// (compatibility) through EGL's surfaceless platform, drawing into a pbuffer.
#pragma once

#include <string>

// Creates the context and makes it current; false with a message in `error`.
// The context lives until the process ends.
bool offscreen_create(int width, int height, std::string &error);
