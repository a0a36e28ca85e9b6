/* plugin_loader.h - the host side of loading a plug-in.
 *
 * A plug-in's start-up block (texture upload, particle system) runs while the
 * library is being opened. On Linux the system loader cannot fail a load from
 * inside a library, so the plug-in records the runtime error that stopped its
 * start-up and this loader asks for it: a plug-in whose start-up failed is
 * closed again and reported as not loaded, exactly as if the system loader
 * had refused it, so the host binds none of its exports.
 *
 * Compile plugin_loader.c into the host. C and C++ hosts alike.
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

/* Opens the plug-in at `path` (the host's OpenGL context must be current:
 * start-up may upload a texture). Returns PLUGIN_LOADED and fills `lib`; the
 * runtime error number (> 0) of a start-up that failed; or PLUGIN_NOT_OPENED,
 * with the system's reason in plugin_loader_message(). On failure `lib` is
 * left closed. */
int plugin_open(const char *path, PluginLib *lib);

/* Address of the export `name`, or NULL when the plug-in has none. */
void *plugin_bind(const PluginLib *lib, const char *name);

/* Unloads the plug-in: its module state and shot list go with it. */
void plugin_close(PluginLib *lib);

/* Text of the last failure of plugin_open, for the host's report. */
const char *plugin_loader_message(void);

/* All exports of the ship plug-in, bound by name. */
typedef struct ShipPlugin {
    ship_in_fig_lib_fn in_fig_lib;
    ship_rs_inv_lib_fn rs_inv_lib;
    ship_dr_fig_lib_fn dr_fig_lib;
    ship_on_cdh_lib_fn on_cdh_lib;
    ship_reset_lib_fn reset_lib;
    ship_clear_lib_fn clear_lib;
} ShipPlugin;

/* All exports of a weapon plug-in, bound by name. */
typedef struct WeaponPlugin {
    weapon_rs_inv_lib_fn rs_inv_lib;
    weapon_dr_fig_lib_fn dr_fig_lib;
    weapon_cd_wep_tst_fn cd_wep_tst;
    weapon_wp_add_new_fn wp_add_new;
    weapon_reset_lib_fn reset_lib;
    weapon_clear_lib_fn clear_lib;
    weapon_get_wpcol_fn get_wpcol;
} WeaponPlugin;

/* Bind every export of a ship / weapon plug-in; 0 when all were found,
 * -1 (and a message) when one is missing. */
int plugin_bind_ship(const PluginLib *lib, ShipPlugin *api);
int plugin_bind_weapon(const PluginLib *lib, WeaponPlugin *api);

#ifdef __cplusplus
}
#endif

#endif /* PLUGIN_LOADER_H */
