/* plugin_loader.h - the host side of loading a plug-in.
 *
 * A plug-in's start-up block (texture upload, particle system) runs while the
 * library is being opened. On Linux the system loader cannot fail a load from
 * inside a library, so the plug-in records the runtime error that stopped its
 * start-up and this loader asks for it: a plug-in whose start-up failed is
 * closed again and reported as not loaded, exactly as if the system loader
 * had refused it, so the host binds none of its exports.
 *
 * Before the system loader sees a file, the loader reads its headers as the
 * system loader will and refuses a file it would map past its end: a library
 * cut short (a copy still being written, a broken download) would otherwise
 * end the host with SIGBUS at the first touch of a missing page, on Windows
 * fail with a bare system error.
 *
 * The SDK ships the loader as a library, for C and C++ hosts alike: link
 * space_combat_plugins::loader (CMake: find_package(space_combat_plugins))
 * or -lspace_combat_plugins_loader (pkg-config --libs space_combat_plugins).
 */
#ifndef PLUGIN_LOADER_H
#define PLUGIN_LOADER_H

#include "shiprec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An open plug-in library. */
typedef struct PluginLib {
    void *handle;
} PluginLib;

/* Results of plugin_open besides a positive runtime error number. */
#define PLUGIN_LOADED 0
#define PLUGIN_NOT_OPENED (-1) /* the system loader refused the file */
#define PLUGIN_BAD_FILE (-2)   /* the file is no library this process can load */

/* Opens the plug-in at `path` (the host's OpenGL context must be current:
 * start-up may upload a texture). Returns PLUGIN_LOADED and fills `lib`; the
 * runtime error number (> 0) of a start-up that failed; PLUGIN_BAD_FILE when
 * plugin_check_file refuses the file; or PLUGIN_NOT_OPENED, with the
 * system's reason in plugin_loader_message(). On failure `lib` is left
 * closed. */
int plugin_open(const char *path, PluginLib *lib);

/* Reads the headers of the library file at `path` without loading it: the
 * ELF header (Linux; on Windows the PE headers) of this process's class and
 * machine, and every part the system loader maps from the file inside the
 * file. PLUGIN_LOADED when the system loader may be given it; otherwise
 * PLUGIN_BAD_FILE with "<path>: <reason>" in plugin_loader_message(). A
 * reason that begins with "truncated" means the file ends before data the
 * loader needs: a file still being written, or one cut short. A file that
 * cannot be opened, and a name without a folder (which the system loader
 * looks up in its own search path), are left to the system loader. */
int plugin_check_file(const char *path);

/* Address of the export `name`, or NULL when the plug-in has none. */
void *plugin_bind(const PluginLib *lib, const char *name);

/* Unloads the plug-in: its module state and shot list go with it. */
void plugin_close(PluginLib *lib);

/* Text of the last failure of plugin_open, for the host's report. */
const char *plugin_loader_message(void);

/* All exports of the ship plug-in, bound by name: a field per entry of
 * PLUGIN_SHIP_EXPORTS, named as the export (in_fig_lib, ...). */
#define PLUGIN_LOADER_SHIP_FIELD(name, result, params, bytes) ship_##name##_fn name;
typedef struct ShipPlugin {
    PLUGIN_SHIP_EXPORTS(PLUGIN_LOADER_SHIP_FIELD)
} ShipPlugin;
#undef PLUGIN_LOADER_SHIP_FIELD

/* All exports of a weapon plug-in, bound by name: a field per entry of
 * PLUGIN_WEAPON_EXPORTS, named as the export (rs_inv_lib, ...). */
#define PLUGIN_LOADER_WEAPON_FIELD(name, result, params, bytes) weapon_##name##_fn name;
typedef struct WeaponPlugin {
    PLUGIN_WEAPON_EXPORTS(PLUGIN_LOADER_WEAPON_FIELD)
} WeaponPlugin;
#undef PLUGIN_LOADER_WEAPON_FIELD

/* Bind every export of a ship / weapon plug-in; 0 when all were found,
 * -1 (and a message) when one is missing. */
int plugin_bind_ship(const PluginLib *lib, ShipPlugin *api);
int plugin_bind_weapon(const PluginLib *lib, WeaponPlugin *api);

#ifdef __cplusplus
}
#endif

#endif /* PLUGIN_LOADER_H */
