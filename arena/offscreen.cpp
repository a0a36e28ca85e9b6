// offscreen.cpp - EGL surfaceless context with a pbuffer to draw into, so the
// headless arena needs no display server at all.
#include "offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h> // EGL_PLATFORM_SURFACELESS_MESA

#include <cstdio> // snprintf of the EGL error

#include "driver_allocations.h" // DRIVER_ALLOCATIONS_BEGIN, _END

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static EGLDisplay display = EGL_NO_DISPLAY;
static EGLContext context = EGL_NO_CONTEXT;
static EGLSurface surface = EGL_NO_SURFACE;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
static bool fail(const char *what, std::string &error)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s (EGL error 0x%x)", what, static_cast<unsigned>(eglGetError()));
    error = text;
    return false;
}

static bool create_context(int width, int height, std::string &error)
{
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display) return fail("EGL has no eglGetPlatformDisplayEXT", error);
    display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return fail("no EGL surfaceless platform", error);
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return fail("eglInitialize failed", error);
    const EGLint config_attribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                     EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, config_attribs, &config, 1, &count) || count < 1)
        return fail("no EGL pbuffer configuration for desktop OpenGL", error);
    if (!eglBindAPI(EGL_OPENGL_API)) return fail("EGL cannot bind desktop OpenGL", error);
    const EGLint surface_attribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surface_attribs);
    if (surface == EGL_NO_SURFACE) return fail("eglCreatePbufferSurface failed", error);
    // No version asked: the driver's compatibility profile runs OpenGL 1.x.
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) return fail("eglCreateContext failed", error);
    if (!eglMakeCurrent(display, surface, surface, context)) return fail("eglMakeCurrent failed", error);
    return true;
}

bool offscreen_create(int width, int height, std::string &error)
{
    // Mesa keeps some of what it allocates while the display initialises:
    // that is the driver's, not the arena's.
    DRIVER_ALLOCATIONS_BEGIN();
    const bool ok = create_context(width, height, error);
    DRIVER_ALLOCATIONS_END();
    return ok;
}
