/* replay_player.c - plays an arena replay in its unpacked form (arena
 * --replay FILE --export-raw OUT) against the plug-ins of this build, with
 * no window and no zstd, and checks every frame's hashes: the Windows DLLs
 * under Wine play what the 64-bit arena recorded.
 *
 *   replay_player <replay.raw> [weapon library...]
 *   (run in the plug-in folder: the plug-ins read their textures from it)
 *
 * Each weapon the recording names that is not one of the four (the example
 * in Drusk's place, a tournament's fifth and sixth) is the library given of
 * the same name, its folder and ending aside: Ember.dll plays Ember.so.
 *
 * The log holds the host's decisions (inputs, shots fired, contacts, weapon
 * picks); the rest of the host's rules are the arena's battle.cpp, played
 * again here: the spawn and its ring, the record marks, the spawn and burst
 * shields that skip hit tests, the loadout after a respawn, the reload
 * counted down. The host's books (kills, particles) are not kept: no hash
 * covers them.
 *
 * Exit code 0: every frame as recorded; 1: a frame parted (named); 2: a bad
 * file or a plug-in that does not load. */
#include "gl_context.h"    /* the context the plug-ins draw into */
#include "plugin_loader.h" /* plugin_open, plugin_bind_ship/weapon */
#include "plugin_roster.h" /* the plug-ins' file names */
#include "shiprec.h"       /* TShipRec */

#include <math.h>   /* the ring of the opening */
#include <stdint.h> /* the file's fixed-width fields */
#include <stdio.h>  /* the file, the report */
#include <stdlib.h> /* malloc */
#include <string.h> /* memcpy */

#ifdef _WIN32
#include <windows.h> /* GetSystemTime, hot-patched while the ship loads */
#else
#include <dlfcn.h> /* dlsym(RTLD_NEXT): the real clock */
#include <time.h>  /* clock_gettime */
#endif

/*----------------------------------------------------------------------------
 * The arena's host facts (arena/game/battle.cpp); the burst's place and
 * shield come from the recording's header.
 *--------------------------------------------------------------------------*/
enum { places = 6, weapons = 4, record_kept = 60, host_mark = 0xA7, format = 2, name_max = 256 };
static int burst_place = -1, burst_shield_frames = 0;

/*----------------------------------------------------------------------------
 * The pinned clock: the ship plug-in seeds its generator from the time of
 * day it reads while loading; the recording says which.
 *--------------------------------------------------------------------------*/
static int pinned = 0;
static uint32_t pinned_ms = 0;

#ifdef _WIN32
static void WINAPI pinned_system_time(LPSYSTEMTIME t)
{
    memset(t, 0, sizeof *t);
    t->wYear = 2000;
    t->wMonth = 1;
    t->wDay = 1;
    t->wHour = (WORD)(pinned_ms / 3600000u);
    t->wMinute = (WORD)(pinned_ms / 60000u % 60u);
    t->wSecond = (WORD)(pinned_ms / 1000u % 60u);
    t->wMilliseconds = (WORD)(pinned_ms % 1000u);
}

/* GetSystemTime's first five bytes become a jump to the pinned clock while
 * the ship loads (its DllMain reads the clock before any import table could
 * be changed), and are put back after. */
static unsigned char saved_bytes[5];
static void clock_pin(int on)
{
    unsigned char *code = (unsigned char *)GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemTime");
    DWORD old;
    if (!code || !VirtualProtect(code, 5, PAGE_EXECUTE_READWRITE, &old)) return;
    if (on) {
        const int32_t rel = (int32_t)((unsigned char *)pinned_system_time - (code + 5));
        memcpy(saved_bytes, code, 5);
        code[0] = 0xE9;
        memcpy(code + 1, &rel, 4);
    } else {
        memcpy(code, saved_bytes, 5);
    }
    VirtualProtect(code, 5, old, &old);
    FlushInstructionCache(GetCurrentProcess(), code, 5);
    pinned = on;
}
#else
/* The program's own clock_gettime (exported): the plug-ins bind to it. */
int clock_gettime(clockid_t id, struct timespec *t)
{
    typedef int (*ClockFn)(clockid_t, struct timespec *);
    static ClockFn real = 0;
    if (!real) *(void **)&real = dlsym(RTLD_NEXT, "clock_gettime");
    const int rc = real(id, t);
    if (pinned && id == CLOCK_REALTIME && rc == 0) {
        t->tv_sec = t->tv_sec - t->tv_sec % 86400 + pinned_ms / 1000u;
        t->tv_nsec = (long)(pinned_ms % 1000u) * 1000000L;
    }
    return rc;
}
static void clock_pin(int on) { pinned = on; }
#endif

/*----------------------------------------------------------------------------
 * The file
 *--------------------------------------------------------------------------*/
typedef struct In {
    const uint8_t *at, *end;
    int bad;
} In;

static void take(In *in, void *to, size_t n)
{
    if (in->bad || (size_t)(in->end - in->at) < n) {
        in->bad = 1;
        memset(to, 0, n);
        return;
    }
    memcpy(to, in->at, n);
    in->at += n;
}
static uint32_t u8(In *in)
{
    uint8_t v;
    take(in, &v, 1);
    return v;
}
static uint32_t u16(In *in)
{
    uint16_t v;
    take(in, &v, 2);
    return v;
}
static uint32_t u32(In *in)
{
    uint32_t v;
    take(in, &v, 4);
    return v;
}
/* A text field into `out` (cut to its size), NUL-ended. */
static void text(In *in, char *out, size_t size)
{
    const uint32_t n = u32(in);
    const size_t keep = n < size - 1 ? n : size - 1;
    if (in->bad || (size_t)(in->end - in->at) < n) {
        in->bad = 1;
        out[0] = 0;
        return;
    }
    memcpy(out, in->at, keep);
    out[keep] = 0;
    in->at += n;
}
static uint64_t u64(In *in)
{
    uint64_t v;
    take(in, &v, 8);
    return v;
}
static void skip(In *in, size_t n)
{
    if (in->bad || (size_t)(in->end - in->at) < n)
        in->bad = 1;
    else
        in->at += n;
}
static void skip_text(In *in) { skip(in, u32(in)); }

/* A state: the records' kept bytes, then the shots by place. */
static void skip_state(In *in, int ships) { skip(in, (size_t)ships * record_kept + 4 * places); }

/*----------------------------------------------------------------------------
 * The battle
 *--------------------------------------------------------------------------*/
typedef struct Ship {
    TShipRec rec;
    int32_t list[5]; /* the count, then weapons 0-3 */
    int spawn_shield, burst_shield, held_weapon;
} Ship;

static ShipPlugin ship_api;
static WeaponPlugin weapon_api[places];
static int weapon_loaded[places];
static Ship *ship;
static int ships, spawn_shield_frames, cycle, ring;
static int32_t *slots; /* fixed weapon places, or 0 */

static void mark(TShipRec *r, int i)
{
    size_t k;
    r->unused_42[0] = host_mark;
    r->unused_42[1] = (uint8_t)i;
    for (k = 0; k < sizeof r->unused_block; ++k) r->unused_block[k] = (uint8_t)(host_mark ^ (k * 13u) ^ (unsigned)i);
    r->unused_105 = host_mark;
}

static void apply_loadout(int i)
{
    TShipRec *r = &ship[i].rec;
    if (cycle) r->weapon = i % weapons;
    if (slots) r->weapon = slots[i] % weapons;
    if (ship[i].held_weapon >= 0) r->weapon = ship[i].held_weapon;
}

/* The host's generator (splitmix64), its first draw the ring's turn. */
static uint32_t host_random(uint64_t *state, uint32_t n)
{
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return (uint32_t)(((z >> 32) * n) >> 32);
}

static void start(uint64_t seed)
{
    const double pi = 3.14159265358979323846;
    const double radius = 100.0 + 25.0 * ships;
    uint64_t state = seed;
    const double turn = host_random(&state, 360);
    int i;
    for (i = 0; i < ships; ++i) {
        TShipRec *r = &ship[i].rec;
        const double a = (turn + 360.0 * i / ships) * pi / 180.0;
        memset(&ship[i], 0, sizeof ship[i]);
        ship[i].list[0] = weapons;
        ship[i].list[1] = 0, ship[i].list[2] = 1, ship[i].list[3] = 2, ship[i].list[4] = 3;
        ship[i].held_weapon = -1;
        r->weapons = &ship[i].list[1];
        r->id = 1 + i;
        r->x = (float)(radius * cos(a));
        r->y = (float)(radius * sin(a));
        mark(r, i);
        ship[i].spawn_shield = spawn_shield_frames;
        ship_api.in_fig_lib(r);
        if (ring) {
            r->x = (float)(radius * cos(a));
            r->y = (float)(radius * sin(a));
            r->angle = (float)fmod(turn + 360.0 * i / ships + 180.0, 360.0);
        }
        apply_loadout(i);
    }
}

/* FNV-1a over bytes. */
static uint32_t fnv(uint32_t h, const uint8_t *p, size_t n)
{
    while (n--) h = (h ^ *p++) * 16777619u;
    return h;
}

static uint32_t record_hash(const TShipRec *r)
{
    const uint8_t *b = (const uint8_t *)r;
    return fnv(fnv(2166136261u, b, 56), b + offsetof(TShipRec, thrust), 4);
}

static uint32_t shots_hash(const int32_t *shots) { return fnv(2166136261u, (const uint8_t *)shots, 4 * places); }

/* The hashes after a frame against the file's; the first ship that parts,
 * or ships for the shots, or -1. Reads the kept state, if any, past. */
static int check(In *in, const int32_t *shots)
{
    int i, parted = -1;
    for (i = 0; i < ships; ++i)
        if (u32(in) != record_hash(&ship[i].rec) && parted < 0) parted = i;
    if (u32(in) != shots_hash(shots) && parted < 0) parted = ships;
    if (u8(in)) skip_state(in, ships);
    return parted;
}

/* One frame as battle_replay_frame plays it, its decisions read from `in`. */
static int frame(In *in)
{
    int32_t shots[places] = {0};
    const int frame_ms = (int)u16(in);
    uint32_t n, k, fires, contacts;
    const uint8_t *fired;
    int i, slot;
    n = u16(in);
    for (k = 0; k < n && !in->bad; ++k) {
        const int s = (int)u16(in);
        const int32_t w = (int32_t)u32(in);
        if (s >= ships) return in->bad = 1, -1;
        ship[s].rec.weapon = w;
        ship[s].held_weapon = w;
    }
    for (i = 0; i < ships; ++i) {
        TShipRec *r = &ship[i].rec;
        const uint32_t bits = u8(in);
        const int was_alive = r->alive != 0;
        r->thrust = (uint8_t)(bits & 1);
        r->turn_neg = (uint8_t)(bits >> 1 & 1);
        r->turn_pos = (uint8_t)(bits >> 2 & 1);
        ship_api.rs_inv_lib(r);
        if (!was_alive && r->alive) {
            ship[i].spawn_shield = spawn_shield_frames;
            apply_loadout(i);
        }
        ship_api.dr_fig_lib(r);
    }
    fires = u16(in);
    fired = in->at;
    skip(in, 3 * (size_t)fires);
    contacts = u32(in);
    for (k = 0; k < contacts && !in->bad; ++k) {
        const int a = (int)u16(in), b = (int)u16(in);
        if (a >= ships || b >= ships) return in->bad = 1, -1;
        ship_api.on_cdh_lib(ship[b].rec.id, &ship[a].rec);
        ship_api.on_cdh_lib(ship[a].rec.id, &ship[b].rec);
    }
    if (in->bad) return -1;
    ship_api.reset_lib(frame_ms);
    for (slot = 0; slot < places; ++slot) {
        const WeaponPlugin *w = &weapon_api[slot];
        const int burst = slot == burst_place;
        if (!weapon_loaded[slot]) continue;
        w->rs_inv_lib();
        w->get_wpcol();
        w->dr_fig_lib();
        for (i = 0; i < ships; ++i) {
            if (ship[i].spawn_shield > 0 || (burst && ship[i].burst_shield > 0)) continue;
            w->cd_wep_tst(&ship[i].rec);
        }
        for (k = 0; k < fires; ++k) {
            const int s = fired[3 * k], who = fired[3 * k + 1] | fired[3 * k + 2] << 8;
            if (s != slot || who >= ships) continue;
            if ((w->wp_add_new(&ship[who].rec) & 0xFF) == 0) continue;
            ship[who].spawn_shield = 0;
            if (burst) ship[who].burst_shield = burst_shield_frames;
        }
        shots[slot] = w->get_wpcol();
    }
    for (i = 0; i < ships; ++i) {
        TShipRec *r = &ship[i].rec;
        if (r->reload > 0) --r->reload;
        if (ship[i].burst_shield > 0) --ship[i].burst_shield;
        if (ship[i].spawn_shield > 0) --ship[i].spawn_shield;
        mark(r, i);
    }
    return check(in, shots);
}

/*----------------------------------------------------------------------------
 * Loading
 *--------------------------------------------------------------------------*/
/* A library's name without its folder and ending: Ember for /b/Ember.so. */
static size_t stem(const char *path, const char **from)
{
    const char *p = path, *s;
    for (s = path; *s; ++s)
        if (*s == '/' || *s == '\\') p = s + 1;
    *from = p;
    s = strchr(p, '.');
    return s ? (size_t)(s - p) : strlen(p);
}

/* The library given on the command line for the recorded file `file`, or 0. */
static const char *given_for(const char *file, int argc, char **argv)
{
    const char *a, *b;
    const size_t n = stem(file, &a);
    int i;
    for (i = 2; i < argc; ++i)
        if (stem(argv[i], &b) == n && memcmp(a, b, n) == 0) return argv[i];
    return 0;
}

static int load(const char *name, int place)
{
    /* From the working directory, not the library search path. */
    char file[1024];
    PluginLib lib;
    int bound;
    snprintf(file, sizeof file, "%s%s", strpbrk(name, "/\\") ? "" : "./", name);
    bound = plugin_open(file, &lib) == 0 &&
            (place < 0 ? plugin_bind_ship(&lib, &ship_api) : plugin_bind_weapon(&lib, &weapon_api[place])) == 0;
    if (!bound)
        fprintf(stderr, "replay_player: %s: %s\n", file, plugin_loader_message());
    else if (place >= 0)
        weapon_loaded[place] = 1;
    return bound;
}

static uint8_t *read_file(const char *path, size_t *size)
{
    FILE *f = fopen(path, "rb");
    uint8_t *data = 0;
    long n;
    if (!f) return 0;
    if (fseek(f, 0, SEEK_END) == 0 && (n = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0 &&
        (data = (uint8_t *)malloc((size_t)n)) && fread(data, 1, (size_t)n, f) != (size_t)n) {
        free(data);
        data = 0;
    }
    if (data) *size = (size_t)n;
    fclose(f);
    return data;
}

/* The replay's bytes, read once and played from to the end of the run;
 * held here, not on the stack, so every way out leaves them reachable. */
static uint8_t *data;
/* The file each weapon place played, by the recording ("": none). */
static char recorded[places][name_max];

int main(int argc, char **argv)
{
    size_t size = 0;
    In in;
    uint64_t seed;
    uint32_t count, frames, f, version;
    int64_t time_of_day;
    int i, parted;
    if (argc < 2) {
        fprintf(stderr, "usage: replay_player <replay.raw> [weapon library...]\n");
        return 2;
    }
    data = read_file(argv[1], &size);
    if (!data || size < 20 || memcmp(data, "ARENARAW", 8) != 0) {
        fprintf(stderr, "replay_player: %s: not an unpacked arena replay (arena --replay FILE --export-raw OUT)\n",
                argv[1]);
        return 2;
    }
    in.at = data + 8;
    in.end = data + size;
    in.bad = 0;
    version = u32(&in);
    if (version != format || u64(&in) != size - 20) {
        fprintf(stderr, "replay_player: %s: format %u or its size is not this player's\n", argv[1], version);
        return 2;
    }
    /* The header: what the battle needs of it. */
    skip_text(&in); /* the arena's version */
    u32(&in);       /* the contract's */
    take(&in, &time_of_day, 8);
    ships = (int32_t)u32(&in);
    seed = u64(&in);
    ring = u8(&in) == 1;
    cycle = u8(&in) == 1;
    u32(&in); /* the human's ship: its input is in the log like the others' */
    spawn_shield_frames = (int32_t)u32(&in);
    burst_place = (int32_t)u32(&in);
    burst_shield_frames = (int32_t)u32(&in);
    count = u32(&in);
    if (in.bad || ships < 1 || ships > 4096 || (count && count != (uint32_t)ships)) {
        fprintf(stderr, "replay_player: %s: a battle this player cannot read\n", argv[1]);
        return 2;
    }
    if (count) {
        slots = (int32_t *)malloc(sizeof *slots * (size_t)ships);
        for (i = 0; i < ships; ++i) slots[i] = (int32_t)u32(&in);
    }
    u32(&in); /* the frame time */
    u32(&in); /* the keyframe interval */
    u8(&in);  /* every state */
    skip_text(&in);
    count = u32(&in);
    for (f = 0; f < count; ++f) {
        const int32_t place = (int32_t)u32(&in);
        char file[name_max];
        text(&in, file, sizeof file);
        skip_text(&in), skip_text(&in);
        if (place >= 0 && place < places) memcpy(recorded[place], file, sizeof file);
    }
    frames = u32(&in);
    if (in.bad) {
        fprintf(stderr, "replay_player: %s: its header is cut short\n", argv[1]);
        return 2;
    }

    if (gl_context_create(800, 600) != 0) return 2;
    pinned_ms = (uint32_t)time_of_day;
    clock_pin(1);
    i = load(plugin_roster_ship()->file, -1);
    clock_pin(0);
    if (!i) return 2;
    /* The four by their own names unless the recording had another; the
     * fifth and sixth where it had them. */
    for (i = 0; i < places; ++i) {
        const char *own = i < weapons ? plugin_roster_weapon(i)->file : 0;
        const char *lib = recorded[i][0] ? given_for(recorded[i], argc, argv) : 0;
        if (!lib) lib = own;
        if (!lib && recorded[i][0]) {
            fprintf(stderr, "replay_player: %s plays %s in place %d: give its library\n", argv[1], recorded[i], i + 1);
            return 2;
        }
        if (lib && !load(lib, i)) return 2;
    }
    ship = (Ship *)calloc((size_t)ships, sizeof *ship);
    start(seed);

    /* The opening, then the frames. */
    {
        const uint8_t *state = in.at;
        skip_state(&in, ships);
        if (in.bad) return 2;
        for (i = 0; i < ships; ++i) {
            const uint8_t *b = (const uint8_t *)&ship[i].rec;
            uint8_t kept[record_kept];
            memcpy(kept, b, 56);
            memcpy(kept + 56, b + offsetof(TShipRec, thrust), 4);
            if (memcmp(kept, state + (size_t)i * record_kept, record_kept) != 0) {
                printf("replay_player: %s parts from its recording at the opening, ship %d\n", argv[1], i + 1);
                return 1;
            }
        }
    }
    for (f = 1; f <= frames; ++f) {
        parted = frame(&in);
        if (in.bad) {
            fprintf(stderr, "replay_player: %s: frame %u is cut short\n", argv[1], f);
            return 2;
        }
        if (parted >= 0) {
            if (parted == ships)
                printf("replay_player: %s parts from its recording at frame %u: the shots in flight\n", argv[1], f);
            else
                printf("replay_player: %s parts from its recording at frame %u: ship %d\n", argv[1], f, parted + 1);
            return 1;
        }
    }
    printf("replay_player: %s: %u frames played as recorded\n", argv[1], frames);
    return 0;
}
