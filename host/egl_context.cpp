// egl_context.cpp - the headless OpenGL context of the tests and plugin-check.
#include "egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h> // EGL_PLATFORM_SURFACELESS_MESA
#include <GL/gl.h>      // the projection

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h> // the driver's own start-up allocations
#define DRIVER_ALLOCATIONS_BEGIN() __lsan_disable()
#define DRIVER_ALLOCATIONS_END() __lsan_enable()
#else
#define DRIVER_ALLOCATIONS_BEGIN()
#define DRIVER_ALLOCATIONS_END()
#endif

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static EGLDisplay display = EGL_NO_DISPLAY;
static EGLContext context = EGL_NO_CONTEXT;
static EGLSurface surface = EGL_NO_SURFACE;
// Size of the last context made current: both stay 0 until a create succeeds, and destroying the
// context leaves them as they are.
static int surface_width = 0;
static int surface_height = 0;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
static bool fail(const char *what)
{
    // eglGetError reports on the latest EGL call of this thread and then resets the code, so no
    // other EGL call may come between a failure and this line.
    std::fprintf(stderr, "egl_context: %s (EGL error 0x%x)\n", what, eglGetError());
    return false;
}

static bool create(int width, int height);

bool egl_context_create(int width, int height)
{
    // Mesa keeps what it allocates while the display initialises; that is
    // the driver's, not a leak of the plug-ins under test.
    DRIVER_ALLOCATIONS_BEGIN();
    // The result is held in a variable so that tracking is switched on again after a failure as
    // well as a success.
    const bool made = create(width, height);
    DRIVER_ALLOCATIONS_END();
    return made;
}

static bool create(int width, int height)
{
    // An extension entry point, so it is looked up at run time; the surfaceless platform needs
    // neither a window system nor a window.
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display) return fail("no eglGetPlatformDisplayEXT");
    display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return fail("no surfaceless display");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return fail("eglInitialize");
    const EGLint config_attribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                     EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 16,
                                     EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches and then sets count to 0, hence the
    // second test.
    if (!eglChooseConfig(display, config_attribs, &config, 1, &count) || count < 1)
        return fail("no pbuffer config");
    // Must precede eglCreateContext, which makes a context for the bound API; EGL starts out with
    // OpenGL ES bound.
    if (!eglBindAPI(EGL_OPENGL_API)) return fail("eglBindAPI(EGL_OPENGL_API)");
    const EGLint surface_attribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface = eglCreatePbufferSurface(display, config, surface_attribs);
    if (surface == EGL_NO_SURFACE) return fail("eglCreatePbufferSurface");
    context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) return fail("eglCreateContext");
    if (!eglMakeCurrent(display, surface, surface, context)) return fail("eglMakeCurrent");
    surface_width = width;
    surface_height = height;

    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One world unit per pixel with the origin in the middle and y upwards: 800 x 600 spans x -400
    // to 400 and y -300 to 300.
    glOrtho(-width / 2.0, width / 2.0, -height / 2.0, height / 2.0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    return true;
}

// Also clears up after a create that stopped halfway, since that leaves the handles it got in the
// module state. A second call returns at once.
void egl_context_destroy()
{
    if (display == EGL_NO_DISPLAY) return;
    // Released first because EGL puts off destroying a context or surface while it is current.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    eglTerminate(display);
    display = EGL_NO_DISPLAY;
    context = EGL_NO_CONTEXT;
    surface = EGL_NO_SURFACE;
}

int egl_context_width() { return surface_width; }
int egl_context_height() { return surface_height; }
