// rt_box_x11.cpp - the error box on Linux: a small X11 window with the text
// and an OK button. libX11 is opened with dlopen when an error happens, so
// no plug-in links it and a host without a display never loads it.
#include "rt_os.h"

#include <cstdlib> // getenv: no display, no box
#include <cstring> // strlen of the text drawn
#include <dlfcn.h> // dlopen, dlsym of libX11

#include <X11/Xlib.h> // types only: libX11 is opened when an error happens

//----------------------------------------------------------------------------
// Xlib, bound at run time
//----------------------------------------------------------------------------

// The Xlib entry points the box uses, looked up at the moment of the error so
// that no plug-in links X11.
struct XlibCalls {
    Display *(*XOpenDisplay)(const char *);
    int (*XCloseDisplay)(Display *);
    int (*XDefaultScreen)(Display *);
    Window (*XRootWindow)(Display *, int);
    unsigned long (*XBlackPixel)(Display *, int);
    unsigned long (*XWhitePixel)(Display *, int);
    Window (*XCreateSimpleWindow)(Display *, Window, int, int, unsigned, unsigned, unsigned, unsigned long,
                                  unsigned long);
    int (*XStoreName)(Display *, Window, const char *);
    int (*XSelectInput)(Display *, Window, long);
    int (*XMapWindow)(Display *, Window);
    int (*XNextEvent)(Display *, XEvent *);
    GC (*XDefaultGC)(Display *, int);
    int (*XDrawString)(Display *, Drawable, GC, int, int, const char *, int);
    int (*XDrawRectangle)(Display *, Drawable, GC, int, int, unsigned, unsigned);
    Atom (*XInternAtom)(Display *, const char *, Bool);
    Status (*XSetWMProtocols)(Display *, Window, Atom *, int);
    int (*XDestroyWindow)(Display *, Window);
};

template <typename F> static bool bind_x(void *lib, F &slot, const char *name)
{
    void *sym = dlsym(lib, name);
    slot = reinterpret_cast<F>(sym);
    return sym != nullptr;
}

static bool load_xlib(void *lib, XlibCalls &x)
{
    return bind_x(lib, x.XOpenDisplay, "XOpenDisplay") && bind_x(lib, x.XCloseDisplay, "XCloseDisplay") &&
           bind_x(lib, x.XDefaultScreen, "XDefaultScreen") && bind_x(lib, x.XRootWindow, "XRootWindow") &&
           bind_x(lib, x.XBlackPixel, "XBlackPixel") && bind_x(lib, x.XWhitePixel, "XWhitePixel") &&
           bind_x(lib, x.XCreateSimpleWindow, "XCreateSimpleWindow") && bind_x(lib, x.XStoreName, "XStoreName") &&
           bind_x(lib, x.XSelectInput, "XSelectInput") && bind_x(lib, x.XMapWindow, "XMapWindow") &&
           bind_x(lib, x.XNextEvent, "XNextEvent") && bind_x(lib, x.XDefaultGC, "XDefaultGC") &&
           bind_x(lib, x.XDrawString, "XDrawString") && bind_x(lib, x.XDrawRectangle, "XDrawRectangle") &&
           bind_x(lib, x.XInternAtom, "XInternAtom") && bind_x(lib, x.XSetWMProtocols, "XSetWMProtocols") &&
           bind_x(lib, x.XDestroyWindow, "XDestroyWindow");
}

//----------------------------------------------------------------------------
// The box
//----------------------------------------------------------------------------

// A window with no owner, caption "Error", the text and an OK button; returns
// when OK is clicked, Enter or Escape is pressed, or the window is closed.
// Without a display or libX11 the box is skipped: standard error has the text.
void rt_error_box(const char *text)
{
    const char *display_name = std::getenv("DISPLAY");
    if (!display_name || !*display_name) return;
    void *lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    XlibCalls x;
    Display *display = load_xlib(lib, x) ? x.XOpenDisplay(nullptr) : nullptr;
    if (!display) {
        dlclose(lib);
        return;
    }
    const int screen = x.XDefaultScreen(display);
    const int width = 260, height = 100;
    const int button_x = 100, button_y = 60, button_w = 60, button_h = 24;
    Window window = x.XCreateSimpleWindow(display, x.XRootWindow(display, screen), 0, 0, width, height, 1,
                                          x.XBlackPixel(display, screen), x.XWhitePixel(display, screen));
    x.XStoreName(display, window, "Error");
    x.XSelectInput(display, window, ExposureMask | ButtonPressMask | KeyPressMask);
    Atom close_atom = x.XInternAtom(display, "WM_DELETE_WINDOW", False);
    x.XSetWMProtocols(display, window, &close_atom, 1);
    x.XMapWindow(display, window);
    GC gc = x.XDefaultGC(display, screen);
    for (;;) {
        XEvent event;
        x.XNextEvent(display, &event);
        if (event.type == Expose) {
            x.XDrawString(display, window, gc, 20, 30, text, static_cast<int>(std::strlen(text)));
            x.XDrawRectangle(display, window, gc, button_x, button_y, button_w, button_h);
            x.XDrawString(display, window, gc, button_x + 23, button_y + 16, "OK", 2);
        } else if (event.type == ButtonPress) {
            const XButtonEvent &b = event.xbutton;
            if (b.x >= button_x && b.x < button_x + button_w && b.y >= button_y && b.y < button_y + button_h) break;
        } else if (event.type == KeyPress) {
            const unsigned key = event.xkey.keycode;
            if (key == 36 || key == 9 || key == 104) break; // Return, Escape, keypad Enter
        } else if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == close_atom) {
            break;
        }
    }
    x.XDestroyWindow(display, window);
    x.XCloseDisplay(display);
    dlclose(lib);
}
