/* shiprec.h - the whole boundary between a host and the five plug-ins.
 *
 * A host compiles against this header (C or C++). It declares the ship
 * record the host owns and the one list of the exports of each kind (the
 * ship plug-in, the weapon plug-ins), with a function-pointer type per
 * export. Every comment on an export says when the host makes that call.
 *
 * Binary interface:
 *   - 32-bit x86: every export is stdcall (PLUGIN_CALL), one 32-bit value
 *     per argument, callee pops.
 *   - everything else (64-bit x86 Linux is the default build): the platform's
 *     C calling convention; there is no stdcall there.
 *   - names are exact and undecorated ("rs_inv_lib", ...).
 */
#ifndef SHIPREC_H
#define SHIPREC_H

#include <stddef.h> /* offsetof */
#include <stdint.h> /* fixed-width record fields */

/*----------------------------------------------------------------------------
 * Version of the contract
 *
 * The major number changes when the record or an export changes in a way
 * an existing host or plug-in would notice; the minor when something is
 * added that they need not know of. A host tests it at compile time:
 *     #if SHIPREC_CONTRACT_VERSION < 10000 ... #endif
 *--------------------------------------------------------------------------*/
#define SHIPREC_CONTRACT_VERSION_MAJOR 1
#define SHIPREC_CONTRACT_VERSION_MINOR 0
#define SHIPREC_CONTRACT_VERSION_PATCH 0
/* major * 10000 + minor * 100 + patch */
#define SHIPREC_CONTRACT_VERSION                                                                                       \
  (SHIPREC_CONTRACT_VERSION_MAJOR * 10000 + SHIPREC_CONTRACT_VERSION_MINOR * 100 + SHIPREC_CONTRACT_VERSION_PATCH)

/*----------------------------------------------------------------------------
 * Calling convention
 *--------------------------------------------------------------------------*/
#if defined(__i386__) || defined(_M_IX86)
#  if defined(_MSC_VER)
#    define PLUGIN_CALL __stdcall
#  else
#    define PLUGIN_CALL __attribute__((stdcall))
#  endif
#else
#  define PLUGIN_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*----------------------------------------------------------------------------
 * The ship record
 *
 * Little-endian, owned by the host, changed in place by the plug-ins. The
 * offsets are binding. `weapons` is a native pointer: on 32-bit it is 4 bytes
 * at 56 and bytes 60-103 are unused; on 64-bit it takes bytes 56-63 and the
 * unused block is 64-103. The inputs stay at 104, 106 and 107 on both, and
 * the record is 108 bytes on 32-bit and 112 (alignment) on 64-bit.
 * Bytes marked unused are never read or written by a plug-in: the host may
 * keep its own data there.
 *--------------------------------------------------------------------------*/
/* The record as a table of type, field and offset: its columns stay. */
/* clang-format off */
typedef struct TShipRec {
    float    x;          /*   0 position, world units */
    float    y;          /*   4 */
    float    vx;         /*   8 velocity, world units per frame */
    float    vy;         /*  12 */
    int32_t  id;         /*  16 the host's ship id, never -1; stamped on shots */
    float    angle;      /*  20 heading, degrees, never wrapped */
    float    spin;       /*  24 degrees per frame */
    float    radius;     /*  28 collision radius */
    float    hull;       /*  32 hit points alive; respawn count dead */
    float    energy;     /*  36 weapon energy */
    uint8_t  alive;      /*  40 byte boolean */
    uint8_t  gun_side;   /*  41 byte boolean: muzzle of the last shot */
    uint8_t  unused_42[2];
    int32_t  weapon;     /*  44 index into weapons */
    int32_t  gun_angle;  /*  48 muzzle offset, whole degrees */
    int32_t  reload;     /*  52 shots refused while above 0; the host counts it down */
    int32_t *weapons;    /*  56 element 0 of the host's list; count in the i32 before it */
    uint8_t  unused_block[104 - 56 - sizeof(int32_t *)];
    uint8_t  thrust;     /* 104 input: main engine */
    uint8_t  unused_105;
    uint8_t  turn_neg;   /* 106 input: turn towards smaller angle */
    uint8_t  turn_pos;   /* 107 input: turn towards larger angle */
} TShipRec;
/* clang-format on */

/* Bytes of the record that belong to the plug-ins; the rest is padding. */
#define SHIPREC_USED_SIZE 108

/* Element count of a weapons list: the i32 just before element 0; a null
 * list is empty. */
static inline int32_t shiprec_weapon_count(const TShipRec *ship)
{
    return ship->weapons ? ship->weapons[-1] : 0;
}

#ifdef __cplusplus
#  define SHIPREC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#  define SHIPREC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

SHIPREC_ASSERT(offsetof(TShipRec, x) == 0, "x");
SHIPREC_ASSERT(offsetof(TShipRec, y) == 4, "y");
SHIPREC_ASSERT(offsetof(TShipRec, vx) == 8, "vx");
SHIPREC_ASSERT(offsetof(TShipRec, vy) == 12, "vy");
SHIPREC_ASSERT(offsetof(TShipRec, id) == 16, "id");
SHIPREC_ASSERT(offsetof(TShipRec, angle) == 20, "angle");
SHIPREC_ASSERT(offsetof(TShipRec, spin) == 24, "spin");
SHIPREC_ASSERT(offsetof(TShipRec, radius) == 28, "radius");
SHIPREC_ASSERT(offsetof(TShipRec, hull) == 32, "hull");
SHIPREC_ASSERT(offsetof(TShipRec, energy) == 36, "energy");
SHIPREC_ASSERT(offsetof(TShipRec, alive) == 40, "alive");
SHIPREC_ASSERT(offsetof(TShipRec, gun_side) == 41, "gun_side");
SHIPREC_ASSERT(offsetof(TShipRec, unused_42) == 42, "unused 42-43");
SHIPREC_ASSERT(offsetof(TShipRec, weapon) == 44, "weapon");
SHIPREC_ASSERT(offsetof(TShipRec, gun_angle) == 48, "gun_angle");
SHIPREC_ASSERT(offsetof(TShipRec, reload) == 52, "reload");
SHIPREC_ASSERT(offsetof(TShipRec, weapons) == 56, "weapons");
SHIPREC_ASSERT(offsetof(TShipRec, unused_block) == 56 + sizeof(int32_t *), "unused block");
SHIPREC_ASSERT(offsetof(TShipRec, thrust) == 104, "thrust");
SHIPREC_ASSERT(offsetof(TShipRec, unused_105) == 105, "unused 105");
SHIPREC_ASSERT(offsetof(TShipRec, turn_neg) == 106, "turn_neg");
SHIPREC_ASSERT(offsetof(TShipRec, turn_pos) == 107, "turn_pos");
SHIPREC_ASSERT(sizeof(int32_t *) == 4 ? sizeof(TShipRec) == 108 : sizeof(TShipRec) == 112,
               "record size: 108 bytes on 32-bit, 112 on 64-bit");

/*----------------------------------------------------------------------------
 * The exports of each kind
 *
 * One list per kind, the only place the exports are written down: the
 * function-pointer types below, the loader, plugin-check and the tests
 * expand it, and the build (cmake/add_plugin.cmake) reads it to write each
 * plug-in's version script and .def. An entry is
 *
 *     X(name, result type, (parameters), bytes of arguments)
 *
 * where the bytes are the N of the stdcall symbol name@N, 4 per parameter.
 * The build reads the entries with a pattern: one entry per line, in that
 * form, and no other line of a list begins with "X(". The comment above an
 * entry says when the host makes that call and, for a call that draws, the
 * OpenGL state the host sets before it and what the call leaves changed:
 * the plug-ins draw with OpenGL 1.x immediate-mode calls into the host's
 * current context in world units, set only some of the state they draw
 * under, and restore none they change.
 *--------------------------------------------------------------------------*/

/* The two lists as tables, one entry a line (the build reads them so) and
 * their backslashes in one column. */
/* clang-format off */

/* Ship plug-in (Zarvik.so / Zarvik.dll) */
#define PLUGIN_SHIP_EXPORTS(X)                                                \
    /* Spawns a ship. The host calls it once for a new record (x, y =         \
     * spawn centre) before any other export sees the record; the plug-in     \
     * calls it again itself at every respawn. The weapons list needs 3 or    \
     * more entries. */                                                       \
    X(in_fig_lib, void, (TShipRec *ship), 4)                                  \
    /* Advances a ship one frame; the host calls it once per frame per ship,  \
     * after writing the input bytes. A living ship whose hull is at or below \
     * 0 dies here: alive becomes 0 and hull its respawn timer. */            \
    X(rs_inv_lib, void, (TShipRec *ship), 4)                                  \
    /* Draws a living ship (a dead one draws nothing); once per frame per     \
     * ship. Before it the host sets the modelview to world units, texturing  \
     * on, the colour white (it tints the texture) and blending by source     \
     * alpha (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA: the texture's alpha cuts  \
     * the ship out). It binds its own texture and leaves it bound; it        \
     * changes no other state. */                                             \
    X(dr_fig_lib, void, (TShipRec *ship), 4)                                  \
    /* Collision damage: the host calls it for a contact it detected. The     \
     * first argument is ignored; the second ship loses 0.666 hull. */        \
    X(on_cdh_lib, void, (int32_t ignored, TShipRec *ship), 8)                 \
    /* Once per frame, after all ships: stores the frame time (respawn        \
     * timers), draws the ship particles, then moves them one step. The       \
     * particles are untextured quads, each in its own colour: before it the  \
     * host turns texturing off (the ship texture is still bound) and blends  \
     * additively (GL_SRC_ALPHA, GL_ONE), so flames glow; world modelview. It \
     * leaves the current colour the last particle's. */                      \
    X(reset_lib, void, (int32_t frame_ms), 4)                                 \
    /* Does nothing. */                                                       \
    X(clear_lib, void, (void), 0)

/* Weapon plug-ins (Tormak, Quenral, Velstra, Drusk) */
#define PLUGIN_WEAPON_EXPORTS(X)                                              \
    /* Once per frame: moves the weapon's particles, then its shots, and      \
     * drops the dead ones. */                                                \
    X(rs_inv_lib, void, (void), 0)                                            \
    /* Once per frame: draws the shots and particles, each in a colour it     \
     * sets, in world units. Before it the host sets blending by source alpha \
     * (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA) and texturing on, for textured  \
     * shots. It may leave the current colour, texturing (on or off) and the  \
     * bound texture changed: the host sets them again before it draws        \
     * anything else. */                                                      \
    X(dr_fig_lib, void, (void), 0)                                            \
    /* Once per frame per ship: hit test of every shot against the ship, the  \
     * one that fired included. Returns the owner id of the last striking     \
     * shot in list order, or -1 (the burst weapon's fragments carry no       \
     * owner: it returns 1 for a hit). */                                     \
    X(cd_wep_tst, int32_t, (TShipRec *ship), 4)                               \
    /* When a ship wants to fire this weapon: fires if the weapon allows      \
     * it. Result: one-byte boolean, 1 when a shot was fired; test the low    \
     * byte. */                                                               \
    X(wp_add_new, uint8_t, (TShipRec *ship), 4)                               \
    /* Do nothing. */                                                         \
    X(reset_lib, void, (void), 0)                                             \
    X(clear_lib, void, (void), 0)                                             \
    /* Number of shots in the list, struck and expired ones included until    \
     * the next rs_inv_lib drops them. */                                     \
    X(get_wpcol, int32_t, (void), 0)
/* clang-format on */

/* A function-pointer type per export, named after its kind and its name:
 * ship_in_fig_lib_fn ... ship_clear_lib_fn, weapon_rs_inv_lib_fn ...
 * weapon_get_wpcol_fn. */
/* NOLINTNEXTLINE(bugprone-macro-parentheses): params is a parameter list */
#define SHIPREC_SHIP_FN(name, result, params, bytes) typedef result(PLUGIN_CALL *ship_##name##_fn) params;
/* NOLINTNEXTLINE(bugprone-macro-parentheses): params is a parameter list */
#define SHIPREC_WEAPON_FN(name, result, params, bytes) typedef result(PLUGIN_CALL *weapon_##name##_fn) params;
PLUGIN_SHIP_EXPORTS(SHIPREC_SHIP_FN)
PLUGIN_WEAPON_EXPORTS(SHIPREC_WEAPON_FN)
#undef SHIPREC_SHIP_FN
#undef SHIPREC_WEAPON_FN

/* An export's name as an array element, for a list of the names of a kind:
 *     const char *const names[] = {PLUGIN_WEAPON_EXPORTS(PLUGIN_EXPORT_NAME)}; */
#define PLUGIN_EXPORT_NAME(name, result, params, bytes) #name,

/*----------------------------------------------------------------------------
 * Start-up status (Linux)
 *--------------------------------------------------------------------------*/

/* Start-up status of a loaded plug-in: 0 when its start-up block finished,
 * otherwise the runtime error number that stopped it. Called by the loader
 * (plugin_loader.h) right after the library is opened. A DLL has no such
 * export: its failed start-up fails the load itself. */
#define PLUGIN_STARTUP_STATUS "plugin_startup_status"
typedef int32_t(PLUGIN_CALL *plugin_startup_status_fn)(void);

#ifdef __cplusplus
}
#endif

#endif /* SHIPREC_H */
