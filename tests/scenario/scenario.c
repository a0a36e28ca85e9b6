/* scenario.c - one scripted scenario per plug-in, run the same on every
 * build (64-bit Linux, i386 Linux, Windows under Wine): spawns, inputs,
 * flight, firing, hits, deaths and respawns over a few hundred frames. After
 * every call it prints the call, its result and every byte of every record
 * (but the 8 bytes of the weapons address, whose width is the platform's),
 * so the outputs of the builds can be compared byte for byte.
 *
 *   scenario <output folder> [plug-in names...]   (run in the plug-in folder)
 *
 * Writes <output folder>/<Name>.txt per plug-in; exit code 0 when every
 * plug-in loaded and ran. The host does its own arithmetic in float only
 * (add and multiply), which every build does alike. Zarvik's spawn draws come
 * from a clock seed: after every spawn the host writes fixed values over the
 * drawn fields (position, heading, weapon), so the output is the clock's
 * no more; the weapons draw from their load state. */
#include "gl_context.h"    /* the context the plug-ins draw into */
#include "host_ship.h"     /* the spawn values */
#include "plugin_loader.h" /* plugin_open, plugin_bind_ship, plugin_bind_weapon */

#include <stdint.h> /* record fields */
#include <stdio.h>  /* the output files */
#include <stdlib.h> /* getenv */
#include <string.h> /* memset, strcmp */

#ifdef _WIN32
#define PLUGIN_FILE(name) ".\\" name ".dll"
#else
#define PLUGIN_FILE(name) "./" name ".so"
#endif

/*----------------------------------------------------------------------------
 * Ships
 *--------------------------------------------------------------------------*/

/* A record with the bytes no plug-in uses filled with a pattern, and its
 * weapons list of three. */
typedef struct Ship {
    union {
        TShipRec rec;
        uint8_t bytes[sizeof(TShipRec)];
    } u;
    int32_t list[4]; /* [count, element 0, 1, 2] */
    int dead_frames; /* the weapon scenarios' own respawn timer */
} Ship;

static void ship_init(Ship *ship, int32_t id, float x, float y, float angle)
{
    memset(ship, 0, sizeof *ship);
    memset(ship->u.bytes, 0xA5, sizeof ship->u.bytes);
    host_ship_spawned(&ship->u.rec, x, y, angle, id);
    ship->list[0] = 3;
    ship->list[1] = ship->list[2] = ship->list[3] = -7;
    ship->u.rec.weapons = &ship->list[1];
}

/*----------------------------------------------------------------------------
 * Output
 *--------------------------------------------------------------------------*/
static FILE *out;
static Ship *ships[2];

static void print_bytes(const uint8_t *bytes, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i) fprintf(out, "%02x", bytes[i]);
}

/* One line per call: frame, call, result (or "-"), then both records. */
static void printed(int frame, const char *call, long result, int has_result)
{
    fprintf(out, "%d %s ", frame, call);
    if (has_result)
        fprintf(out, "%ld", result);
    else
        fputc('-', out);
    for (int k = 0; k < 2; ++k) {
        const Ship *s = ships[k];
        fputc(' ', out);
        print_bytes(s->u.bytes, 0, 56);
        fputc(':', out);
        print_bytes(s->u.bytes, 64, SHIPREC_USED_SIZE);
        fprintf(out, ":%d,%d,%d,%d", s->list[0], s->list[1], s->list[2], s->list[3]);
    }
    fputc('\n', out);
}

#define CALL(frame, text, expr) ((expr), printed((frame), (text), 0, 0))
#define CALL_R(frame, text, expr) printed((frame), (text), (long)(expr), 1)

/*----------------------------------------------------------------------------
 * The ship scenario
 *--------------------------------------------------------------------------*/

/* The drawn spawn fields, fixed per ship and per spawn. */
static void fix_spawn(Ship *ship, int spawn_number)
{
    TShipRec *r = &ship->u.rec;
    const float k = (float)spawn_number;
    r->x = (r->id == 1 ? -40.5f : 60.0f) + 7.0f * k;
    r->y = (r->id == 1 ? 12.25f : -20.0f) - 3.0f * k;
    /* B's headings include whole multiples of 90 degrees, where a sine or
     * cosine is a tiny remainder that every build must compute alike. */
    r->angle = (r->id == 1 ? 30.0f : 180.0f) + 45.0f * k;
    r->weapon = (r->id + spawn_number) % 3;
}

static int run_ship(const char *name, const char *file)
{
    PluginLib lib;
    ShipPlugin api;
    if (plugin_open(file, &lib) != PLUGIN_LOADED || plugin_bind_ship(&lib, &api) != 0) {
        fprintf(stderr, "scenario: %s: %s\n", name, plugin_loader_message());
        return -1;
    }
    Ship a, b;
    ship_init(&a, 1, 0.0f, 0.0f, 0.0f);
    ship_init(&b, 2, 100.0f, 50.0f, 0.0f);
    ships[0] = &a;
    ships[1] = &b;
    int spawns[2] = {0, 0};

    /* Each spawn's drawn fields are fixed before the record is printed. */
    api.in_fig_lib(&a.u.rec);
    fix_spawn(&a, spawns[0]++);
    printed(-1, "in_fig_lib A", 0, 0);
    api.in_fig_lib(&b.u.rec);
    fix_spawn(&b, spawns[1]++);
    printed(-1, "in_fig_lib B", 0, 0);

    for (int f = 0; f < 420; ++f) {
        TShipRec *ra = &a.u.rec, *rb = &b.u.rec;
        ra->thrust = f % 50 < 30;
        ra->turn_pos = f % 70 < 15;
        ra->turn_neg = f % 90 >= 60 && f % 90 < 80;
        rb->thrust = f % 40 < 12;
        rb->turn_pos = f >= 100 && f < 200 && f % 2 == 0;
        rb->turn_neg = f % 120 < 10;

        for (int k = 0; k < 2; ++k) {
            Ship *s = ships[k];
            const int was_alive = s->u.rec.alive;
            api.rs_inv_lib(&s->u.rec);
            if (!was_alive && s->u.rec.alive) fix_spawn(s, spawns[k]++); /* respawned in that call */
            printed(f, k ? "rs_inv_lib B" : "rs_inv_lib A", 0, 0);
            CALL(f, k ? "dr_fig_lib B" : "dr_fig_lib A", api.dr_fig_lib(&s->u.rec));
        }
        /* Contacts: B is rammed to death first, A later; a wreck takes them too. */
        if (f >= 60 && f < 100)
            for (int n = 0; n < 5; ++n) CALL(f, "on_cdh_lib B", api.on_cdh_lib(f, rb));
        if (f >= 220 && f < 260)
            for (int n = 0; n < 6; ++n) CALL(f, "on_cdh_lib A", api.on_cdh_lib(-f, ra));
        CALL(f, "reset_lib", api.reset_lib(16 + f % 3));
        if (f % 37 == 0) CALL(f, "clear_lib", api.clear_lib());
    }
    plugin_close(&lib);
    return spawns[0] >= 2 && spawns[1] >= 2 ? 0 : -1; /* both died and came back */
}

/*----------------------------------------------------------------------------
 * The weapon scenario
 *--------------------------------------------------------------------------*/

/* The host's share of a frame: death at hull 0 or less, its own respawn 40
 * frames later at the start point, drift, turning, recharge, reload. */
static void host_step(Ship *ship, int frame, float start_x, float start_y, float turn)
{
    TShipRec *r = &ship->u.rec;
    if (r->alive && r->hull <= 0.0f) {
        r->alive = 0;
        ship->dead_frames = 0;
    }
    if (!r->alive && ++ship->dead_frames >= 40) {
        r->alive = 1;
        r->hull = 100.0f;
        r->energy = 100.0f;
        r->x = start_x;
        r->y = start_y;
        r->vx = r->vy = 0.0f;
    }
    r->x = r->x + r->vx;
    r->y = r->y + r->vy;
    r->vx = r->vx * 0.95f;
    r->vy = r->vy * 0.95f;
    r->angle = r->angle + ((frame / 40) % 2 ? turn : -turn);
    r->energy = r->energy + 0.35f;
    if (r->energy > 100.0f) r->energy = 100.0f;
    if (r->reload > 0) --r->reload;
}

static int run_weapon(const char *name, const char *file, int fire_every)
{
    PluginLib lib;
    WeaponPlugin api;
    if (plugin_open(file, &lib) != PLUGIN_LOADED || plugin_bind_weapon(&lib, &api) != 0) {
        fprintf(stderr, "scenario: %s: %s\n", name, plugin_loader_message());
        return -1;
    }
    Ship s, t;
    ship_init(&s, 11, 0.0f, 0.0f, 0.0f);
    ship_init(&t, 22, 160.0f, 10.0f, 180.0f);
    ships[0] = &s;
    ships[1] = &t;
    int hits = 0, deaths = 0;

    CALL_R(-1, "get_wpcol", api.get_wpcol());
    for (int f = 0; f < 360; ++f) {
        CALL(f, "rs_inv_lib", api.rs_inv_lib());
        CALL(f, "dr_fig_lib", api.dr_fig_lib());
        for (int k = 0; k < 2; ++k) {
            const int32_t owner = api.cd_wep_tst(&ships[k]->u.rec);
            printed(f, k ? "cd_wep_tst T" : "cd_wep_tst S", owner, 1);
            if (owner != -1) ++hits;
        }
        const int s_alive = s.u.rec.alive, t_alive = t.u.rec.alive;
        host_step(&s, f, 0.0f, 0.0f, 0.125f);
        host_step(&t, f, 160.0f, 10.0f, 0.0f); /* T keeps heading 180 exactly */
        deaths += (s_alive && !s.u.rec.alive) + (t_alive && !t.u.rec.alive);
        printed(f, "host", 0, 0);
        if (f % fire_every == 0 && f % 100 < 70) CALL_R(f, "wp_add_new S", api.wp_add_new(&s.u.rec));
        if (f % fire_every == 0 && f >= 100 && f % 3 == 0) CALL_R(f, "wp_add_new T", api.wp_add_new(&t.u.rec));
        CALL_R(f, "get_wpcol", api.get_wpcol());
        CALL(f, "reset_lib", api.reset_lib());
        CALL(f, "clear_lib", api.clear_lib());
    }
    plugin_close(&lib);
    if (getenv("SCENARIO_VERBOSE")) fprintf(stderr, "%s: %d hits, %d deaths\n", name, hits, deaths);
    if (hits == 0 || deaths == 0) {
        fprintf(stderr, "scenario: %s: %d hits, %d deaths: the script missed its point\n", name, hits, deaths);
        return -1;
    }
    return 0;
}

/*----------------------------------------------------------------------------
 * Main
 *--------------------------------------------------------------------------*/
typedef struct Scenario {
    const char *name;
    const char *file;
    int fire_every; /* frames between the host's fire calls */
} Scenario;

static const Scenario scenarios[] = {
    {"Zarvik", PLUGIN_FILE("Zarvik"), 0},    {"Tormak", PLUGIN_FILE("Tormak"), 1},
    {"Quenral", PLUGIN_FILE("Quenral"), 50}, {"Velstra", PLUGIN_FILE("Velstra"), 1},
    {"Drusk", PLUGIN_FILE("Drusk"), 1},
};

static int selected(const Scenario *s, int argc, char **argv)
{
    if (argc <= 2) return 1;
    for (int i = 2; i < argc; ++i)
        if (strcmp(argv[i], s->name) == 0) return 1;
    return 0;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: scenario <output folder> [plug-in names...]\n");
        return 2;
    }
    if (gl_context_create(256, 256) != 0) return 1;
    int failures = 0;
    for (size_t i = 0; i < sizeof scenarios / sizeof scenarios[0]; ++i) {
        const Scenario *s = &scenarios[i];
        if (!selected(s, argc, argv)) continue;
        char path[1024];
        snprintf(path, sizeof path, "%s/%s.txt", argv[1], s->name);
        out = fopen(path, "wb");
        if (!out) {
            fprintf(stderr, "scenario: cannot write %s\n", path);
            return 1;
        }
        const int result = s->fire_every ? run_weapon(s->name, s->file, s->fire_every) : run_ship(s->name, s->file);
        fclose(out);
        printf("%s: %s\n", s->name, result == 0 ? "ran" : "FAILED");
        failures += result != 0;
    }
    return failures ? 1 : 0;
}
