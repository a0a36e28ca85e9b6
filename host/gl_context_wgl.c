/* gl_context_wgl.c - the hosts' context on Windows: WGL on a window that is
 * never shown (under Wine: GLX on the X display, Mesa llvmpipe). */
#include "gl_context.h"

#include <windows.h> /* the window, the pixel format, WGL */
#include <GL/gl.h>   /* the projection */

#include <stdio.h> /* the failure line */

#include "gl_world_projection.h" /* gl_world_projection */

/*----------------------------------------------------------------------------
 * Functions
 *--------------------------------------------------------------------------*/
static int fail(const char *what)
{
    fprintf(stderr, "gl_context: %s (system error %lu)\n", what, (unsigned long)GetLastError());
    return -1;
}

int gl_context_create(int width, int height)
{
    WNDCLASSA window_class;
    ZeroMemory(&window_class, sizeof window_class);
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.hInstance = GetModuleHandleA(NULL);
    window_class.lpszClassName = "PluginTestHostGL";
    if (!RegisterClassA(&window_class)) return fail("RegisterClass");
    /* Not WS_VISIBLE: the window is never shown. */
    HWND window = CreateWindowExA(0, window_class.lpszClassName, "plug-in test host", WS_OVERLAPPEDWINDOW, 0, 0,
                                  width, height, NULL, NULL, window_class.hInstance, NULL);
    if (!window) return fail("CreateWindowEx");
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR format;
    ZeroMemory(&format, sizeof format);
    format.nSize = sizeof format;
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cDepthBits = 16;
    format.iLayerType = PFD_MAIN_PLANE;
    const int chosen = ChoosePixelFormat(dc, &format);
    if (!chosen || !SetPixelFormat(dc, chosen, &format)) return fail("no pixel format");
    HGLRC context = wglCreateContext(dc);
    if (!context) return fail("wglCreateContext");
    if (!wglMakeCurrent(dc, context)) return fail("wglMakeCurrent");

    gl_world_projection(width, height);
    return 0; /* current until the process ends, as a host's is */
}
