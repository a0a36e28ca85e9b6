/* export_timing.c - the plug-ins' exports timed through their own calling
 * convention, the same calls on every build: the 64-bit and i386 .so files
 * natively, the Windows DLLs under Wine (bench/run_exports.sh). The kit's
 * benchmark cannot follow the DLLs there; this host times what a host
 * actually pays per call.
 *
 *   export_timing [frames] [runs]   (run in the plug-in folder)
 *
 * Each run loads the plug-in afresh and plays `frames` frames (default 600)
 * with 64 ships: a weapon is fired by every ship in turn, swept and hit
 * tested against every ship; the ship plug-in flies every ship and moves its
 * particles. Prints one line per plug-in and export: calls per run, the
 * best run's ns per call, and a digest of the calls' results, which must be
 * the same on every build (the same calls, the same answers). The drawing
 * exports are left out: their time is the GL driver's, not the plug-in's. */
#include "gl_context.h"    /* the context the plug-ins' start-up needs */
#include "plugin_loader.h" /* plugin_open, plugin_bind_ship, plugin_bind_weapon */

#include <stdint.h> /* record fields, the digest */
#include <stdio.h>  /* the report */
#include <stdlib.h> /* atoi */
#include <string.h> /* memset, memcpy */

#ifdef _WIN32
#include <windows.h> /* QueryPerformanceCounter */
#define PLUGIN_FILE(name) ".\\" name ".dll"
#else
#include <time.h> /* clock_gettime */
#define PLUGIN_FILE(name) "./" name ".so"
#endif

/*----------------------------------------------------------------------------
 * Clock
 *--------------------------------------------------------------------------*/
/* Nanoseconds from an arbitrary start. */
static double now_ns(void)
{
#ifdef _WIN32
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1e9 / (double)frequency.QuadPart;
#else
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
#endif
}

/*----------------------------------------------------------------------------
 * Records
 *--------------------------------------------------------------------------*/
enum { SHIPS = 64 };

typedef struct Ship {
    TShipRec rec;
    int32_t list[4]; /* [count, element 0, 1, 2] */
} Ship;

static Ship ships[SHIPS];

/* Ships on an 8 x 8 grid 120 units apart, every heading different, so the
 * shots of one cross the others. */
static void ships_init(void)
{
    for (int k = 0; k < SHIPS; ++k) {
        Ship *s = &ships[k];
        memset(s, 0, sizeof *s);
        s->rec.x = (float)(k % 8) * 120.0f - 420.0f;
        s->rec.y = (float)(k / 8) * 120.0f - 420.0f;
        s->rec.angle = (float)(k * 37 % 360);
        s->rec.id = k;
        s->rec.radius = 14.0f;
        s->rec.hull = 100.0f;
        s->rec.energy = 100.0f;
        s->rec.alive = 1;
        s->rec.gun_angle = 150;
        s->list[0] = 3;
        s->rec.weapons = &s->list[1];
    }
}

/* The host's own upkeep between frames: recharge, reload, a struck-out ship
 * back at full hull (float add only, alike on every build). */
static void ships_upkeep(void)
{
    for (int k = 0; k < SHIPS; ++k) {
        TShipRec *r = &ships[k].rec;
        r->energy = r->energy + 0.35f;
        if (r->energy > 100.0f) r->energy = 100.0f;
        if (r->reload > 0) --r->reload;
        if (r->hull < 0.0f) r->hull = 100.0f;
    }
}

/*----------------------------------------------------------------------------
 * Figures
 *--------------------------------------------------------------------------*/
/* One export's figures: time of the current run, the best run, the calls of
 * a run and a digest of its results. */
typedef struct Figure {
    const char *name;
    double run_ns, best_ns;
    long calls;
    uint32_t digest;
} Figure;

static void figure_add(Figure *f, double ns, uint32_t result)
{
    f->run_ns += ns;
    ++f->calls;
    f->digest = f->digest * 31u + result;
}

/* Ends a run: keeps the best time, starts the next run's counts. */
static void figure_end_run(Figure *f, int run, long *calls)
{
    if (run == 0 || f->run_ns < f->best_ns) f->best_ns = f->run_ns;
    *calls = f->calls;
    f->run_ns = 0;
    f->calls = 0;
}

/* Digest of every ship's record bytes the plug-ins use (the weapons address
 * left out: its width is the platform's). */
static uint32_t ships_digest(void)
{
    uint32_t d = 2166136261u;
    for (int k = 0; k < SHIPS; ++k) {
        const uint8_t *b = (const uint8_t *)&ships[k].rec;
        for (size_t i = 0; i < 56; ++i) d = (d ^ b[i]) * 16777619u;
        for (size_t i = 104; i < SHIPREC_USED_SIZE; ++i) d = (d ^ b[i]) * 16777619u;
    }
    return d;
}

static void report(const char *plugin, const Figure *f, long calls, int frames)
{
    printf("%-8s %-11s %8ld calls  %9.1f ns/call  %8.3f ms/frame  digest %08x\n", plugin, f->name, calls,
           calls ? f->best_ns / (double)calls : 0.0, f->best_ns / 1e6 / frames, (unsigned)f->digest);
}

/*----------------------------------------------------------------------------
 * Workloads
 *--------------------------------------------------------------------------*/
static int run_weapon(const char *name, const char *file, int frames, int runs)
{
    Figure fire = {"wp_add_new", 0, 0, 0, 0}, sweep = {"rs_inv_lib", 0, 0, 0, 0}, hits = {"cd_wep_tst", 0, 0, 0, 0};
    long calls[3] = {0, 0, 0};
    uint32_t records = 0;
    for (int run = 0; run < runs; ++run) {
        PluginLib lib;
        WeaponPlugin api;
        if (plugin_open(file, &lib) != PLUGIN_LOADED || plugin_bind_weapon(&lib, &api) != 0) {
            fprintf(stderr, "export_timing: %s: %s\n", name, plugin_loader_message());
            return -1;
        }
        ships_init();
        fire.digest = sweep.digest = hits.digest = 0;
        for (int frame = 0; frame < frames; ++frame) {
            /* A quarter of the ships try to fire each frame, in turn. */
            for (int k = frame % 4; k < SHIPS; k += 4) {
                const double t = now_ns();
                const uint8_t fired = api.wp_add_new(&ships[k].rec);
                figure_add(&fire, now_ns() - t, fired);
            }
            double t = now_ns();
            api.rs_inv_lib();
            figure_add(&sweep, now_ns() - t, (uint32_t)api.get_wpcol());
            for (int k = 0; k < SHIPS; ++k) {
                t = now_ns();
                const int32_t owner = api.cd_wep_tst(&ships[k].rec);
                figure_add(&hits, now_ns() - t, (uint32_t)owner);
            }
            ships_upkeep();
        }
        records = ships_digest();
        figure_end_run(&fire, run, &calls[0]);
        figure_end_run(&sweep, run, &calls[1]);
        figure_end_run(&hits, run, &calls[2]);
        plugin_close(&lib);
    }
    report(name, &fire, calls[0], frames);
    report(name, &sweep, calls[1], frames);
    report(name, &hits, calls[2], frames);
    printf("%-8s records digest %08x\n", name, (unsigned)records);
    return 0;
}

static int run_ship(const char *name, const char *file, int frames, int runs)
{
    Figure fly = {"rs_inv_lib", 0, 0, 0, 0}, frame_end = {"reset_lib", 0, 0, 0, 0};
    long calls[2] = {0, 0};
    uint32_t records = 0;
    for (int run = 0; run < runs; ++run) {
        PluginLib lib;
        ShipPlugin api;
        if (plugin_open(file, &lib) != PLUGIN_LOADED || plugin_bind_ship(&lib, &api) != 0) {
            fprintf(stderr, "export_timing: %s: %s\n", name, plugin_loader_message());
            return -1;
        }
        ships_init();
        fly.digest = frame_end.digest = 0;
        /* The spawn draws its fields from a clock seed: they are written
         * over, so every run and build flies the same ships. */
        for (int k = 0; k < SHIPS; ++k) {
            const TShipRec placed = ships[k].rec;
            api.in_fig_lib(&ships[k].rec);
            ships[k].rec.x = placed.x;
            ships[k].rec.y = placed.y;
            ships[k].rec.angle = placed.angle;
            ships[k].rec.weapon = k % 3;
        }
        for (int frame = 0; frame < frames; ++frame) {
            for (int k = 0; k < SHIPS; ++k) {
                TShipRec *r = &ships[k].rec;
                r->thrust = (uint8_t)((frame + k) % 3 != 0);
                r->turn_neg = (uint8_t)((frame / 20 + k) % 4 == 0);
                r->turn_pos = (uint8_t)((frame / 20 + k) % 4 == 2);
                const double t = now_ns();
                api.rs_inv_lib(r);
                figure_add(&fly, now_ns() - t, (uint32_t)r->alive);
            }
            const double t = now_ns();
            api.reset_lib(16);
            figure_add(&frame_end, now_ns() - t, 0);
        }
        records = ships_digest();
        figure_end_run(&fly, run, &calls[0]);
        figure_end_run(&frame_end, run, &calls[1]);
        plugin_close(&lib);
    }
    report(name, &fly, calls[0], frames);
    report(name, &frame_end, calls[1], frames);
    printf("%-8s records digest %08x\n", name, (unsigned)records);
    return 0;
}

/*----------------------------------------------------------------------------
 * Main
 *--------------------------------------------------------------------------*/
int main(int argc, char **argv)
{
    const int frames = argc > 1 ? atoi(argv[1]) : 600;
    const int runs = argc > 2 ? atoi(argv[2]) : 3;
    if (frames <= 0 || runs <= 0) {
        fprintf(stderr, "usage: export_timing [frames] [runs]\n");
        return 2;
    }
    if (gl_context_create(800, 600) != 0) return 1;
    int failed = 0;
    failed |= run_ship("Zarvik", PLUGIN_FILE("Zarvik"), frames, runs) != 0;
    failed |= run_weapon("Tormak", PLUGIN_FILE("Tormak"), frames, runs) != 0;
    failed |= run_weapon("Quenral", PLUGIN_FILE("Quenral"), frames, runs) != 0;
    failed |= run_weapon("Velstra", PLUGIN_FILE("Velstra"), frames, runs) != 0;
    failed |= run_weapon("Drusk", PLUGIN_FILE("Drusk"), frames, runs) != 0;
    return failed;
}
