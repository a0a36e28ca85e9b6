/* export_timing.c - the plug-ins' exports timed through their own calling
 * convention, the same calls on every build: the 64-bit and i386 .so files
 * natively, the Windows DLLs under Wine (bench/run_exports.sh). The kit's
 * benchmark cannot follow the DLLs there; this host times what a host
 * actually pays per call.
 *
 *   export_timing [frames] [runs] [shots]   (run in the plug-in folder)
 *
 * Each run loads the plug-in afresh and plays `frames` frames (default 600)
 * with 64 ships: a weapon is fired by every ship in turn, swept and hit
 * tested against every ship; the ship plug-in flies every ship and moves its
 * particles. Prints one line per plug-in and export: calls per run, the
 * best run's ns per call, and a digest of the calls' results, which must be
 * the same on every build (the same calls, the same answers). The drawing
 * exports are left out: their time is the GL driver's, not the plug-in's.
 *
 * Then the three gun weapons in play, as kit_bench's sweep and hit test in
 * play see them: about `shots` shots in flight (default 10,000), fired from
 * all over a 2000 x 2000 field, each living its natural life (a bolt or
 * bullet 100 sweeps, a rocket 143), so about one in a hundred is new at each
 * sweep; `frames` frames are timed after the list has grown to its size over
 * one shot life. Prints ns per shot swept and ns per shot x ship pair hit
 * tested, with digests of the results. Tormak's figures hold its particles
 * too: its sweep moves them, its hit test bursts them out. */
#include "gl_context.h"    /* the context the plug-ins' start-up needs */
#include "host_ship.h"     /* the spawn values */
#include "plugin_loader.h" /* plugin_open, plugin_bind_ship, plugin_bind_weapon */
#include "plugin_roster.h" /* the five plug-ins */

#include <stdint.h> /* record fields, the digest */
#include <stdio.h>  /* the report */
#include <stdlib.h> /* atoi */
#include <string.h> /* memset, memcpy */

#ifdef _WIN32
#include <windows.h> /* QueryPerformanceCounter */
#define PLUGIN_FOLDER ".\\"
#else
#include <time.h> /* clock_gettime */
#define PLUGIN_FOLDER "./"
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
        host_ship_spawned(&s->rec, (float)(k % 8) * 120.0f - 420.0f, (float)(k / 8) * 120.0f - 420.0f,
                          (float)(k * 37 % 360), k);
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
/* Loads a weapon plug-in and binds its exports: 0, or -1 with the loader's
 * message on standard error. */
static int open_weapon(const char *name, const char *file, PluginLib *lib, WeaponPlugin *api)
{
    if (plugin_open(file, lib) == PLUGIN_LOADED && plugin_bind_weapon(lib, api) == 0) return 0;
    fprintf(stderr, "export_timing: %s: %s\n", name, plugin_loader_message());
    return -1;
}

static int run_weapon(const char *name, const char *file, int frames, int runs)
{
    Figure fire = {"wp_add_new", 0, 0, 0, 0}, sweep = {"rs_inv_lib", 0, 0, 0, 0}, hits = {"cd_wep_tst", 0, 0, 0, 0};
    long calls[3] = {0, 0, 0};
    uint32_t records = 0;
    for (int run = 0; run < runs; ++run) {
        PluginLib lib;
        WeaponPlugin api;
        if (open_weapon(name, file, &lib, &api) != 0) return -1;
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
 * In play
 *--------------------------------------------------------------------------*/
/* The host's own draws for placing ships: a 32-bit linear congruential
 * generator, the draw in [0, n) its upper bits times n. Integers only, so
 * every compiler places the same ships. */
static uint32_t play_state;

static uint32_t play_draw(uint32_t n)
{
    play_state = play_state * 1664525u + 1013904223u;
    return (uint32_t)(((uint64_t)play_state * n) >> 32);
}

/* A whole number in [-1000, 1000]: a place in the 2000 x 2000 field, exact
 * in f32. */
static float field_place(void) { return (float)play_draw(2001) - 1000.0f; }

/* A fresh ship anywhere in the field, any whole heading, that may fire:
 * reload 0 and energy no shot's cost can use up. A fresh record for every
 * shot, so no recoil piles up on it. */
static uint8_t fire_from_field(const WeaponPlugin *api, int32_t id)
{
    /* The draws in their order: x, y, heading. */
    const float x = field_place();
    const float y = field_place();
    const float angle = (float)play_draw(360);
    TShipRec s;
    memset(&s, 0, sizeof s);
    host_ship_spawned(&s, x, y, angle, id);
    s.energy = 1e30f;
    return api->wp_add_new(&s);
}

/* Fires until `count` shots are in flight; the shots fired so far number
 * the owners. -1 when a shot was refused. */
static int fill_to(const WeaponPlugin *api, int32_t count, uint32_t *fired)
{
    for (int32_t n = api->get_wpcol(); n < count; ++n) {
        if (!fire_from_field(api, (int32_t)(*fired % SHIPS))) return -1;
        ++*fired;
    }
    return 0;
}

/* `fresh`: the share of the swept shots that were new at their sweep. */
static void report_in_play(const char *plugin, const char *name, const char *unit, const Figure *f, double items,
                           int frames, double fresh)
{
    printf("%-8s %-11s %10.0f %ss  %8.3f ns/%s  %8.3f ms/frame", plugin, name, items, unit,
           items > 0 ? f->best_ns / items : 0.0, unit, f->best_ns / 1e6 / frames);
    if (fresh >= 0) printf("  %5.2f %% new", 100.0 * fresh);
    printf("  digest %08x\n", (unsigned)f->digest);
}

/* A weapon in play: the list grows to `shots` over `life` frames (one shot
 * life, `shots` / `life` more each frame), so the shots' lives are spread
 * evenly; then for `frames` frames the expired and struck shots are replaced
 * (untimed), one sweep is timed, and the hit tests of the 64 ships, one in
 * eight dead, spread over the same field. The sweep's ns per shot counts
 * the shots before it (it drops the dead ones), the hit tests' ns per pair
 * those after. The sweep and the round of 64 hit tests are each timed
 * whole, so the clock's reading (some 160 ns under Wine) weighs little. */
static int run_in_play(const char *name, const char *file, int32_t life, int frames, int runs, int32_t shots)
{
    Figure sweep = {"sweep-play", 0, 0, 0, 0}, hits = {"hits-play", 0, 0, 0, 0};
    double swept = 0, fresh = 0, pairs = 0; /* of a run: alike in every run */
    long calls = 0;
    uint32_t records = 0;
    for (int run = 0; run < runs; ++run) {
        PluginLib lib;
        WeaponPlugin api;
        if (open_weapon(name, file, &lib, &api) != 0) return -1;
        play_state = 1;
        ships_init();
        for (int k = 0; k < SHIPS; ++k) {
            ships[k].rec.x = field_place();
            ships[k].rec.y = field_place();
            ships[k].rec.angle = 0.0f;
            ships[k].rec.alive = (uint8_t)(k % 8 != 7);
        }
        sweep.digest = hits.digest = 0;
        swept = fresh = pairs = 0;
        uint32_t fired = 0;
        int failed = 0;
        for (int32_t w = 1; w <= life && !failed; ++w) {
            failed = fill_to(&api, (int32_t)((int64_t)shots * w / life), &fired);
            api.rs_inv_lib();
        }
        for (int frame = 0; frame < frames && !failed; ++frame) {
            const int32_t kept = api.get_wpcol();
            failed = fill_to(&api, shots, &fired);
            const int32_t before = api.get_wpcol();
            fresh += before - kept;
            double t = now_ns();
            api.rs_inv_lib();
            figure_add(&sweep, now_ns() - t, (uint32_t)api.get_wpcol());
            swept += before;
            const int32_t after = api.get_wpcol();
            uint32_t owners = 0;
            t = now_ns();
            for (int k = 0; k < SHIPS; ++k) owners = owners * 31u + (uint32_t)api.cd_wep_tst(&ships[k].rec);
            figure_add(&hits, now_ns() - t, owners);
            pairs += (double)after * SHIPS;
        }
        if (failed) {
            fprintf(stderr, "export_timing: %s: a shot was refused\n", name);
            plugin_close(&lib);
            return -1;
        }
        records = ships_digest();
        figure_end_run(&sweep, run, &calls);
        figure_end_run(&hits, run, &calls);
        plugin_close(&lib);
    }
    report_in_play(name, sweep.name, "shot", &sweep, swept, frames, swept > 0 ? fresh / swept : 0.0);
    report_in_play(name, hits.name, "pair", &hits, pairs, frames, -1);
    printf("%-8s play records digest %08x\n", name, (unsigned)records);
    return 0;
}

/*----------------------------------------------------------------------------
 * Main
 *--------------------------------------------------------------------------*/
int main(int argc, char **argv)
{
    const int frames = argc > 1 ? atoi(argv[1]) : 600;
    const int runs = argc > 2 ? atoi(argv[2]) : 3;
    const int shots = argc > 3 ? atoi(argv[3]) : 10000;
    if (frames <= 0 || runs <= 0 || shots <= 0) {
        fprintf(stderr, "usage: export_timing [frames] [runs] [shots]\n");
        return 2;
    }
    if (gl_context_create(800, 600) != 0) return 1;
    int failed = 0;
    for (int i = 0; i < PLUGIN_ROSTER_COUNT; ++i) {
        const struct PluginRosterEntry *p = &plugin_roster[i];
        char file[64];
        snprintf(file, sizeof file, "%s%s", PLUGIN_FOLDER, p->file);
        failed |= (p->is_ship ? run_ship : run_weapon)(p->name, file, frames, runs) != 0;
    }
    /* Shot lives in sweeps: a gun shot's 100 less 1 a sweep, a rocket's
     * 100 less 0.7. */
    failed |= run_in_play("Velstra", PLUGIN_FOLDER PLUGIN_ROSTER_FILE(Velstra), 100, frames, runs, shots) != 0;
    failed |= run_in_play("Drusk", PLUGIN_FOLDER PLUGIN_ROSTER_FILE(Drusk), 100, frames, runs, shots) != 0;
    failed |= run_in_play("Tormak", PLUGIN_FOLDER PLUGIN_ROSTER_FILE(Tormak), 143, frames, runs, shots) != 0;
    return failed;
}
