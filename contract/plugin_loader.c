/* plugin_loader.c - opens plug-ins, checks their start-up, binds exports. */
#include "plugin_loader.h"

#include <stdio.h>  /* snprintf for the failure message */
#include <string.h> /* memset, memcpy of a bound export */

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

/* Binds one export into its field of a ShipPlugin or WeaponPlugin;
 * remembers the first one missing. */
static void bind_field(const PluginLib *lib, const char *name, void *field, const char **missing)
{
    void *sym = plugin_bind(lib, name);
    memcpy(field, &sym, sizeof sym); /* an object pointer into a function pointer */
    if (!sym && !*missing) *missing = name;
}

/* One bind_field call per entry of an export list. */
#define BIND_FIELD(name, result, params, bytes) bind_field(lib, #name, &api->name, &missing);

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
    PLUGIN_SHIP_EXPORTS(BIND_FIELD)
    return report_missing(missing);
}

int plugin_bind_weapon(const PluginLib *lib, WeaponPlugin *api)
{
    const char *missing = NULL;
    memset(api, 0, sizeof *api);
    PLUGIN_WEAPON_EXPORTS(BIND_FIELD)
    return report_missing(missing);
}
