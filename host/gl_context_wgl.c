/* gl_context_wgl.c - the hosts' context on Windows: WGL on a window that is
 * never shown (under Wine: GLX on the X display, Mesa llvmpipe). */
#include "gl_context.h"

#include <windows.h> /* the window, the pixel format, WGL */
#include <GL/gl.h>   /* the projection */

#include <stdio.h> /* the failure line or text */

#include "gl_world_projection.h" /* gl_world_projection */

/*----------------------------------------------------------------------------
 * Functions
 *--------------------------------------------------------------------------*/
static int fail(const GlContextOptions *options, const char *what)
{
    const unsigned long code = (unsigned long)GetLastError();
    if (options->error && options->error_size > 0)
        snprintf(options->error, options->error_size, "%s (system error %lu)", what, code);
    else
        fprintf(stderr, "gl_context: %s (system error %lu)\n", what, code);
    return -1;
}

int gl_context_create_with(int width, int height, const GlContextOptions *options)
{
    WNDCLASSA window_class;
    ZeroMemory(&window_class, sizeof window_class);
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(NULL);
    window_class.lpszClassName = "PluginTestHostGL";
    if (!RegisterClassA(&window_class)) return fail(options, "RegisterClass");
    /* Not WS_VISIBLE: the window is never shown. */
    HWND window = CreateWindowExA(0, window_class.lpszClassName, "plug-in test host", WS_OVERLAPPEDWINDOW, 0, 0, width,
                                  height, NULL, NULL, window_class.hInstance, NULL);
    if (!window) return fail(options, "CreateWindowEx");
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR format;
    ZeroMemory(&format, sizeof format);
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cDepthBits = (BYTE)(options->depth_bits > 0 ? options->depth_bits : 0);
    format.iLayerType = PFD_MAIN_PLANE;
    const int chosen = ChoosePixelFormat(dc, &format);
    if (!chosen || !SetPixelFormat(dc, chosen, &format)) return fail(options, "no pixel format");
    HGLRC context = wglCreateContext(dc);
    if (!context) return fail(options, "wglCreateContext");
    if (!wglMakeCurrent(dc, context)) return fail(options, "wglMakeCurrent");

    if (options->world_projection) gl_world_projection(width, height);
    return 0; /* current until the process ends, as a host's is */
}

int gl_context_create(int width, int height)
{
    const GlContextOptions options = {16, 1, NULL, 0};
    return gl_context_create_with(width, height, &options);
}
