/* plugin_loader.c - opens plug-ins, checks their start-up, binds exports. */
#include "plugin_loader.h"

#include <stdio.h>  /* snprintf for the failure message */
#include <string.h> /* memset */

#ifdef _WIN32
#  include <windows.h>
#  define LIB_OPEN(path) ((void *)LoadLibraryA(path))
#  define LIB_SYM(h, name) ((void *)GetProcAddress((HMODULE)(h), name))
#  define LIB_CLOSE(h) FreeLibrary((HMODULE)(h))
#else
#  include <dlfcn.h>
   /* RTLD_LOCAL: plug-ins share nothing, their same-named exports must not
    * bind to each other. */
#  define LIB_OPEN(path) dlopen(path, RTLD_NOW | RTLD_LOCAL)
#  define LIB_SYM(h, name) dlsym(h, name)
#  define LIB_CLOSE(h) dlclose(h)
#endif

/*----------------------------------------------------------------------------
 * Module state
 *--------------------------------------------------------------------------*/
static char loader_message[512];

/*----------------------------------------------------------------------------
 * Functions
 *--------------------------------------------------------------------------*/
static void set_message(const char *what, const char *path)
{
    snprintf(loader_message, sizeof loader_message, "%s: %s", path, what);
}

/* The one place that looks an export up by its exact name. */
static void *bind_export(void *handle, const char *name)
{
    return LIB_SYM(handle, name);
}

int plugin_open(const char *path, PluginLib *lib)
{
    lib->handle = NULL;
    loader_message[0] = '\0';
    void *handle = LIB_OPEN(path);
    if (!handle) {
#ifdef _WIN32
        char reason[64];
        snprintf(reason, sizeof reason, "cannot be loaded (system error %lu)",
                 (unsigned long)GetLastError());
        set_message(reason, path);
#else
        snprintf(loader_message, sizeof loader_message, "%s", dlerror());
#endif
        return PLUGIN_NOT_OPENED;
    }
    /* A library without the status export has no start-up of ours to fail. */
    plugin_startup_status_fn status =
        (plugin_startup_status_fn)bind_export(handle, PLUGIN_STARTUP_STATUS);
    int error = status ? (int)status() : 0;
    if (error != 0) {
        char reason[96];
        snprintf(reason, sizeof reason, "start-up failed with runtime error %d", error);
        set_message(reason, path);
        LIB_CLOSE(handle);
        return error;
    }
    lib->handle = handle;
    return PLUGIN_LOADED;
}

void *plugin_bind(const PluginLib *lib, const char *name)
{
    return lib->handle ? bind_export(lib->handle, name) : NULL;
}

void plugin_close(PluginLib *lib)
{
    if (lib->handle) LIB_CLOSE(lib->handle);
    lib->handle = NULL;
}

const char *plugin_loader_message(void)
{
    return loader_message;
}

/* Binds one export into a struct field; remembers the first one missing. */
#define BIND(api, lib, field, name, missing)                                   \
    do {                                                                       \
        void *sym_ = plugin_bind(lib, name);                                   \
        memcpy(&(api)->field, &sym_, sizeof sym_);                             \
        if (!sym_ && !(missing)) (missing) = name;                             \
    } while (0)

static int report_missing(const char *missing)
{
    if (!missing) return 0;
    snprintf(loader_message, sizeof loader_message, "export %s not found", missing);
    return -1;
}

int plugin_bind_ship(const PluginLib *lib, ShipPlugin *api)
{
    const char *missing = NULL;
    memset(api, 0, sizeof *api);
    BIND(api, lib, in_fig_lib, PLUGIN_IN_FIG_LIB, missing);
    BIND(api, lib, rs_inv_lib, PLUGIN_RS_INV_LIB, missing);
    BIND(api, lib, dr_fig_lib, PLUGIN_DR_FIG_LIB, missing);
    BIND(api, lib, on_cdh_lib, PLUGIN_ON_CDH_LIB, missing);
    BIND(api, lib, reset_lib, PLUGIN_RESET_LIB, missing);
    BIND(api, lib, clear_lib, PLUGIN_CLEAR_LIB, missing);
    return report_missing(missing);
}

int plugin_bind_weapon(const PluginLib *lib, WeaponPlugin *api)
{
    const char *missing = NULL;
    memset(api, 0, sizeof *api);
    BIND(api, lib, rs_inv_lib, PLUGIN_RS_INV_LIB, missing);
    BIND(api, lib, dr_fig_lib, PLUGIN_DR_FIG_LIB, missing);
    BIND(api, lib, cd_wep_tst, PLUGIN_CD_WEP_TST, missing);
    BIND(api, lib, wp_add_new, PLUGIN_WP_ADD_NEW, missing);
    BIND(api, lib, reset_lib, PLUGIN_RESET_LIB, missing);
    BIND(api, lib, clear_lib, PLUGIN_CLEAR_LIB, missing);
    BIND(api, lib, get_wpcol, PLUGIN_GET_WPCOL, missing);
    return report_missing(missing);
}
