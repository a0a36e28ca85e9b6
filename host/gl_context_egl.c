/* gl_context_egl.c - the hosts' context on Linux: Mesa's EGL surfaceless
 * platform, a pbuffer, desktop OpenGL. */
#include "gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h> /* EGL_PLATFORM_SURFACELESS_MESA */
#include <GL/gl.h>      /* the projection */

#include <stdio.h> /* the failure line */

#include "driver_allocations.h"  /* DRIVER_ALLOCATIONS_BEGIN, _END */
#include "gl_world_projection.h" /* gl_world_projection */

/*----------------------------------------------------------------------------
 * Functions
 *--------------------------------------------------------------------------*/
static int fail(const char *what)
{
    fprintf(stderr, "gl_context: %s (EGL error 0x%x)\n", what, (unsigned)eglGetError());
    return -1;
}

static int create(int width, int height)
{
    PFNEGLGETPLATFORMDISPLAYEXTPROC get_platform_display =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!get_platform_display) return fail("no eglGetPlatformDisplayEXT");
    EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
    if (display == EGL_NO_DISPLAY) return fail("no surfaceless display");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return fail("eglInitialize");
    const EGLint config_attribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8,
                                     EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 16,
                                     EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, config_attribs, &config, 1, &count) || count < 1)
        return fail("no pbuffer config");
    if (!eglBindAPI(EGL_OPENGL_API)) return fail("eglBindAPI(EGL_OPENGL_API)");
    const EGLint surface_attribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attribs);
    if (surface == EGL_NO_SURFACE) return fail("eglCreatePbufferSurface");
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, NULL);
    if (context == EGL_NO_CONTEXT) return fail("eglCreateContext");
    if (!eglMakeCurrent(display, surface, surface, context)) return fail("eglMakeCurrent");

    gl_world_projection(width, height);
    return 0; /* current until the process ends, as a host's is */
}

int gl_context_create(int width, int height)
{
    /* Mesa keeps what it allocates while the display initialises; that is
     * the driver's, not a leak of the host or the plug-ins it loads. */
    DRIVER_ALLOCATIONS_BEGIN();
    const int made = create(width, height);
    DRIVER_ALLOCATIONS_END();
    return made;
}
