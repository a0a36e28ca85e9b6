/* plugin_roster.h - the five plug-ins of the set in one list, for every host
 * of this tree (C and C++) and for the build, which reads the list from this
 * file as it reads the export lists from the contract.
 *
 * PLUGIN_ROSTER(X) gives one X(name, kind, texture, r, g, b) per plug-in:
 * - name: the library's name, unquoted (its file is name.so or name.dll);
 * - kind: ship or weapon; the weapons come in the order of their places,
 *   which is the order of the ship record's `weapons` list in the hosts;
 * - texture: the file it reads from the working directory at load, or 0;
 * - r, g, b: its colour on the arena's HUD and pages.
 * One entry a line: cmake/plugin_roster.cmake reads them. */
#ifndef PLUGIN_ROSTER_H
#define PLUGIN_ROSTER_H

#define PLUGIN_ROSTER(X)                                                                                               \
    X(Zarvik, ship, "zarvik.tga", 1.0f, 1.0f, 1.0f)                                                                    \
    X(Tormak, weapon, "Rocket.tga", 1.0f, 0.6f, 0.2f)                                                                  \
    X(Quenral, weapon, 0, 1.0f, 1.0f, 0.3f)                                                                            \
    X(Velstra, weapon, 0, 0.5f, 1.0f, 0.5f)                                                                            \
    X(Drusk, weapon, 0, 1.0f, 0.5f, 0.8f)

/* A plug-in's file name, from its unquoted name: "Tormak.so", "Tormak.dll". */
#ifdef _WIN32
#define PLUGIN_ROSTER_FILE(name) #name ".dll"
#else
#define PLUGIN_ROSTER_FILE(name) #name ".so"
#endif

/* One entry of the roster as data. */
struct PluginRosterEntry {
    const char *name;
    const char *file;
    int is_ship;         /* 1: the ship plug-in; 0: a weapon */
    const char *texture; /* 0: none */
    float color[3];
};

#define PLUGIN_ROSTER_ENTRY(name, kind, texture, r, g, b)                                                              \
    {#name, PLUGIN_ROSTER_FILE(name), PLUGIN_ROSTER_IS_SHIP_##kind, texture, {r, g, b}},
#define PLUGIN_ROSTER_IS_SHIP_ship 1
#define PLUGIN_ROSTER_IS_SHIP_weapon 0

/* Not every host reads the table itself. */
#if defined(__GNUC__)
#define PLUGIN_ROSTER_MAYBE_UNUSED __attribute__((unused))
#else
#define PLUGIN_ROSTER_MAYBE_UNUSED
#endif

/* The roster as a table: the ship first, then the weapons by place (the
 * build checks the order). */
PLUGIN_ROSTER_MAYBE_UNUSED static const struct PluginRosterEntry plugin_roster[] = {PLUGIN_ROSTER(PLUGIN_ROSTER_ENTRY)};

/* Plug-ins in the roster, and the weapons among them (all but the ship). */
#define PLUGIN_ROSTER_COUNT ((int)(sizeof plugin_roster / sizeof plugin_roster[0]))
#define PLUGIN_ROSTER_WEAPONS (PLUGIN_ROSTER_COUNT - 1)

/* The weapons alone, by place: plugin_roster_weapon(0) is Tormak. */
static inline const struct PluginRosterEntry *plugin_roster_weapon(int place)
{
    return &plugin_roster[PLUGIN_ROSTER_COUNT - PLUGIN_ROSTER_WEAPONS + place];
}

/* The ship plug-in. */
static inline const struct PluginRosterEntry *plugin_roster_ship(void) { return &plugin_roster[0]; }

#endif
