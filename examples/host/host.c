/* host.c - the smallest whole host: loads the ship plug-in and the four
 * weapons with the loader, plays a few hundred frames headless in an EGL
 * context, drawing under the state the plug-ins expect, and prints every
 * ship's state, kills and deaths at the end.
 *
 *   example_host <plug-in folder> [frames] [last-frame.ppm]
 *
 * With a third argument it also writes the last frame's pixels there, as a
 * binary PPM picture. The folder is also the working directory while the
 * plug-ins load: Zarvik and Tormak read their textures from the current
 * directory. */
#include <EGL/egl.h>       /* the headless context */
#include <EGL/eglext.h>    /* EGL_PLATFORM_SURFACELESS_MESA */
#include <GL/gl.h>         /* the projection and the state the plug-ins draw under */
#include <plugin_loader.h> /* plugin_open, plugin_bind_ship, plugin_bind_weapon */

#include <stdio.h>  /* the report */
#include <stdlib.h> /* atoi */
#include <string.h> /* memset */
#include <unistd.h> /* chdir */

#define SHIPS 4
#define WIDTH 800 /* the world and the picture, one unit a pixel */
#define HEIGHT 600
static const char *weapon_files[4] = {"./Tormak.so", "./Quenral.so", "./Velstra.so", "./Drusk.so"};
#define BURST_WEAPON 1    /* Quenral: its hit test returns 1, not the owner's id */
#define BURST_FRAMES 37   /* the longest a fragment flies */
#define BURST_COOLDOWN 60 /* frames between two bursts of a ship */

/* What the host keeps of a ship besides its record. */
typedef struct Book {
    int last_hitter; /* index of the ship that struck it last, or -1 */
    int thrown;      /* frame of its last burst */
    int kills, deaths;
} Book;

/* A ship died: the kill goes to the last ship that struck it, if another. */
static void on_death(Book *book, int victim)
{
    ++book[victim].deaths;
    if (book[victim].last_hitter >= 0 && book[victim].last_hitter != victim) ++book[book[victim].last_hitter].kills;
    book[victim].last_hitter = -1;
}

/* Fragments carry no owner: the host gives their hit to the other ship
 * that threw last while its fragments fly; -1 when there is none. */
static int burst_thrower(const Book *book, int victim, int f)
{
    int best = -1;
    for (int i = 0; i < SHIPS; ++i)
        if (i != victim && f - book[i].thrown < BURST_FRAMES && (best < 0 || book[i].thrown > book[best].thrown))
            best = i;
    return best;
}

/* A desktop OpenGL context on a pbuffer, current on this thread. */
static int make_context(int w, int h)
{
    PFNEGLGETPLATFORMDISPLAYEXTPROC get_display =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    EGLDisplay d = get_display ? get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL) : NULL;
    const EGLint config_attribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    const EGLint size[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
    EGLConfig config;
    EGLint n = 0;
    if (!d || !eglInitialize(d, NULL, NULL) || !eglChooseConfig(d, config_attribs, &config, 1, &n) || n < 1 ||
        !eglBindAPI(EGL_OPENGL_API))
        return -1;
    EGLSurface s = eglCreatePbufferSurface(d, config, size);
    EGLContext c = eglCreateContext(d, config, EGL_NO_CONTEXT, NULL);
    if (!eglMakeCurrent(d, s, s, c)) return -1;
    glMatrixMode(GL_PROJECTION); /* one world unit a pixel, the origin in the middle */
    glOrtho(-w / 2.0, w / 2.0, -h / 2.0, h / 2.0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    return 0;
}

/* Brings a ship that left the world back in at the other side: the world
 * is the picture, so every ship stays in sight. The position is the host's
 * to change between calls. */
static void wrap(TShipRec *r)
{
    const float half_w = WIDTH / 2.0f, half_h = HEIGHT / 2.0f;
    while (r->x >= half_w) r->x -= WIDTH;
    while (r->x < -half_w) r->x += WIDTH;
    while (r->y >= half_h) r->y -= HEIGHT;
    while (r->y < -half_h) r->y += HEIGHT;
}

/* Writes the current frame to `out` as a binary PPM, top row first. */
static int write_picture(FILE *out)
{
    static unsigned char rgb[WIDTH * HEIGHT * 3];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    fprintf(out, "P6\n%d %d\n255\n", WIDTH, HEIGHT);
    for (int y = HEIGHT - 1; y >= 0; --y) fwrite(rgb + (size_t)y * WIDTH * 3, 3, WIDTH, out);
    return fclose(out) == 0 ? 0 : -1;
}

int main(int argc, char **argv)
{
    /* The picture is opened before the move into the plug-in folder, so a
     * relative path means where the host was started. */
    FILE *picture = argc > 3 ? fopen(argv[3], "wb") : NULL;
    if (argc > 3 && !picture) return fprintf(stderr, "example_host: cannot write %s\n", argv[3]), 2;
    if (argc < 2 || chdir(argv[1]) != 0)
        return fprintf(stderr, "usage: example_host <plug-in folder> [frames] [last-frame.ppm]\n"), 2;
    const int frames = argc > 2 ? atoi(argv[2]) : 300;
    if (make_context(WIDTH, HEIGHT) != 0) return fprintf(stderr, "example_host: no EGL context\n"), 1;

    /* Load with the context current; a failed start-up binds nothing. */
    PluginLib lib;
    ShipPlugin ship;
    WeaponPlugin weapons[4];
    if (plugin_open("./Zarvik.so", &lib) != PLUGIN_LOADED || plugin_bind_ship(&lib, &ship) != 0)
        return fprintf(stderr, "example_host: Zarvik: %s\n", plugin_loader_message()), 1;
    for (int w = 0; w < 4; ++w)
        if (plugin_open(weapon_files[w], &lib) != PLUGIN_LOADED || plugin_bind_weapon(&lib, &weapons[w]) != 0)
            return fprintf(stderr, "example_host: %s: %s\n", weapon_files[w], plugin_loader_message()), 1;

    /* The host owns the records and the weapons list: its count sits in the
     * i32 before element 0, and `weapon` indexes it. */
    static int32_t list[5] = {4, 0, 1, 2, 3};
    TShipRec rec[SHIPS];
    Book book[SHIPS];
    memset(rec, 0, sizeof rec);
    for (int i = 0; i < SHIPS; ++i) {
        rec[i].x = (i % 2 ? 150.0f : -150.0f);
        rec[i].y = (i / 2 ? 150.0f : -150.0f);
        rec[i].id = i + 1;
        rec[i].weapons = &list[1];
        ship.in_fig_lib(&rec[i]);
        book[i] = (Book){.last_hitter = -1, .thrown = -BURST_COOLDOWN};
    }

    for (int f = 0; f < frames; ++f) {
        glClear(GL_COLOR_BUFFER_BIT);
        /* 1: ships are their texture in the current colour, blended by its
         * alpha; the ship plug-in sets none of that itself. */
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        for (int i = 0; i < SHIPS; ++i) { /* inputs, step and draw each ship */
            rec[i].thrust = (f / 40 + i) % 3 != 0;
            rec[i].turn_pos = (f / 25 + i) % 2;
            const int was_alive = rec[i].alive;
            ship.rs_inv_lib(&rec[i]);
            if (was_alive && !rec[i].alive) on_death(book, i); /* its hull fell to 0 or below */
            wrap(&rec[i]);
            if (rec[i].alive) ship.dr_fig_lib(&rec[i]);
        }
        for (int i = 0; i < SHIPS; ++i) /* contacts: the host detects them */
            for (int j = i + 1; j < SHIPS; ++j) {
                const float dx = rec[i].x - rec[j].x, dy = rec[i].y - rec[j].y, r = rec[i].radius + rec[j].radius;
                if (rec[i].alive && rec[j].alive && dx * dx + dy * dy < r * r) {
                    ship.on_cdh_lib(0, &rec[i]);
                    ship.on_cdh_lib(0, &rec[j]);
                }
            }
        /* 2: the frame time and the ship particles, untextured (the ship
         * texture is still bound) and added up, so the flames glow. */
        glDisable(GL_TEXTURE_2D);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        ship.reset_lib(16);
        /* 3: each weapon steps, draws, hits and fires; the shots blend as
         * the ships do, and reset_lib left its last particle's colour. */
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_TEXTURE_2D);
        for (int w = 0; w < 4; ++w) {
            weapons[w].rs_inv_lib();
            weapons[w].dr_fig_lib();
            for (int i = 0; i < SHIPS; ++i) {
                /* Fragments leave from the thrower's centre: spare it. */
                if (w == BURST_WEAPON && f - book[i].thrown < BURST_FRAMES) continue;
                const int32_t hit = weapons[w].cd_wep_tst(&rec[i]);
                if (hit != -1) book[i].last_hitter = w == BURST_WEAPON ? burst_thrower(book, i, f) : hit - 1;
            }
            for (int i = 0; i < SHIPS; ++i) {
                const int trigger = (f + i) % 8 == 0 && (w != BURST_WEAPON || f - book[i].thrown >= BURST_COOLDOWN);
                if (!rec[i].alive || list[1 + rec[i].weapon] != w || !trigger) continue;
                if ((weapons[w].wp_add_new(&rec[i]) & 0xFF) && w == BURST_WEAPON) book[i].thrown = f;
            }
        }
        glDisable(GL_TEXTURE_2D);
        for (int i = 0; i < SHIPS; ++i) /* 4: the host counts reload down */
            if (rec[i].reload > 0) --rec[i].reload;
    }

    for (int i = 0; i < SHIPS; ++i)
        printf("ship %d: %s x=%.1f y=%.1f angle=%.1f hull=%.1f energy=%.1f weapon=%d kills=%d deaths=%d\n",
               (int)rec[i].id, rec[i].alive ? "alive" : "dead", rec[i].x, rec[i].y, rec[i].angle, rec[i].hull,
               rec[i].energy, (int)rec[i].weapon, book[i].kills, book[i].deaths);
    for (int w = 0; w < 4; ++w) printf("%s: %d shots in flight\n", weapon_files[w] + 2, (int)weapons[w].get_wpcol());
    if (picture && write_picture(picture) != 0) return fprintf(stderr, "example_host: cannot write %s\n", argv[3]), 1;
    return 0;
}
