/* gl_context_egl.c - the hosts' context on Linux: Mesa's EGL surfaceless
 * platform, a pbuffer, desktop OpenGL. No display server is needed. */
#include "gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h> /* EGL_PLATFORM_SURFACELESS_MESA */
#include <GL/gl.h>      /* the projection */

#include <stdio.h> /* the failure line or text */

#include "driver_allocations.h"  /* DRIVER_ALLOCATIONS_BEGIN, _END */
#include "gl_world_projection.h" /* gl_world_projection */

/*----------------------------------------------------------------------------
 * Functions
 *--------------------------------------------------------------------------*/
static int fail(const GlContextOptions *options, const char *what)
{
    const unsigned code = (unsigned)eglGetError();
    if (options->error && options->error_size > 0)
        snprintf(options->error, options->error_size, "%s (EGL error 0x%x)", what, code);
    else
        fprintf(stderr, "gl_context: %s (EGL error 0x%x)\n", what, code);
    return -1;
}

static int create(int width, int height, const GlContextOptions *options)
{
    PFNEGLGETPLATFORMDISPLAYEXTPROC get_platform_display =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    if (!get_platform_display) return fail(options, "EGL has no eglGetPlatformDisplayEXT");
    EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL);
    if (display == EGL_NO_DISPLAY) return fail(options, "no EGL surfaceless platform");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return fail(options, "eglInitialize failed");
    /* The depth pair only when a depth buffer is asked for: the driver's
     * choice of configuration is then the same as with no mention of it. */
    EGLint config_attribs[] = {
        EGL_SURFACE_TYPE,    EGL_PBUFFER_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,  EGL_NONE,     0, EGL_NONE};
    if (options->depth_bits > 0) {
        config_attribs[12] = EGL_DEPTH_SIZE;
        config_attribs[13] = options->depth_bits;
    }
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display, config_attribs, &config, 1, &count) || count < 1)
        return fail(options, "no EGL pbuffer configuration for desktop OpenGL");
    if (!eglBindAPI(EGL_OPENGL_API)) return fail(options, "EGL cannot bind desktop OpenGL");
    const EGLint surface_attribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attribs);
    if (surface == EGL_NO_SURFACE) return fail(options, "eglCreatePbufferSurface failed");
    /* No version asked: the driver's compatibility profile runs OpenGL 1.x. */
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, NULL);
    if (context == EGL_NO_CONTEXT) return fail(options, "eglCreateContext failed");
    if (!eglMakeCurrent(display, surface, surface, context)) return fail(options, "eglMakeCurrent failed");

    if (options->world_projection) gl_world_projection(width, height);
    return 0; /* current until the process ends, as a host's is */
}

int gl_context_create_with(int width, int height, const GlContextOptions *options)
{
    /* Mesa keeps what it allocates while the display initialises; that is
     * the driver's, not a leak of the host or the plug-ins it loads. */
    DRIVER_ALLOCATIONS_BEGIN();
    const int made = create(width, height, options);
    DRIVER_ALLOCATIONS_END();
    return made;
}

int gl_context_create(int width, int height)
{
    const GlContextOptions options = {16, 1, NULL, 0};
    return gl_context_create_with(width, height, &options);
}
