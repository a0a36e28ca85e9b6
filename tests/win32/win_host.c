/* win_host.c - the Windows test host, run under Wine in the plug-in folder
 * with a WGL context current, as a host loads the DLLs:
 *   - every DLL loads with LoadLibrary, sets the x87 control word, and binds
 *     every export by its undecorated name;
 *   - every export removes its own arguments (stdcall), over many calls;
 *   - a Zarvik.dll whose texture is missing, 17 bytes long or a folder fails
 *     to load: a watcher thread finds the "Error" box, reads its text (error
 *     2, 100, 5), presses OK; a read-only texture, or one another program
 *     holds open for writing, loads;
 *   - FreeLibrary and a fresh LoadLibrary give fresh module state;
 *   - memory running out inside an export (win_grow, KitProbe.dll) shows
 *     the box with error 203, and the process ends with exit code 203.
 *
 *   win_host <scratch folder> <win_grow.exe> <KitProbe.dll>
 *   (the scratch folder is one it may create and fill)
 *
 * Prints one line per check; the exit code is the number of failed checks. */
#include "gl_context.h"    /* the WGL context */
#include "host_ship.h"     /* the spawn values */
#include "plugin_loader.h" /* plugin_open: a failed DllMain is a failed open */
#include "plugin_roster.h" /* the five plug-ins and their kinds */
#include "shiprec.h"       /* the record and the export types */
#include "stdcall_probe.h" /* stdcall_probe_left */

#include <windows.h> /* LoadLibrary, the watcher's window calls */

#include <stdio.h>  /* the report */
#include <string.h> /* memset, strncmp */

/*----------------------------------------------------------------------------
 * Checks
 *--------------------------------------------------------------------------*/
static int failures = 0;

static void check(int ok, const char *what, const char *detail)
{
    printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", what, detail && *detail ? ": " : "", detail ? detail : "");
    fflush(stdout);
    failures += !ok;
}

/*----------------------------------------------------------------------------
 * Records
 *--------------------------------------------------------------------------*/
typedef struct Ship {
    TShipRec rec;
    int32_t list[4];
} Ship;

static void ship_init(Ship *s)
{
    memset(s, 0, sizeof *s);
    host_ship_spawned(&s->rec, 0.0f, 0.0f, 0.0f, 3);
    s->list[0] = 3;
    s->rec.weapons = &s->list[1];
}

static uint16_t control_word(void)
{
    uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

/*----------------------------------------------------------------------------
 * Loading, binding and the calling convention
 *--------------------------------------------------------------------------*/
typedef struct Export {
    const char *name;
    uint32_t count; /* 32-bit arguments */
} Export;

/* Every export of a kind, from the contract's lists. */
#define EXPORT_ENTRY(name, result, params, bytes) {#name, (bytes) / 4},
static const Export ship_exports[] = {PLUGIN_SHIP_EXPORTS(EXPORT_ENTRY)};
static const Export weapon_exports[] = {PLUGIN_WEAPON_EXPORTS(EXPORT_ENTRY)};
#undef EXPORT_ENTRY

static __attribute__((cdecl, noinline)) int32_t cdecl_one(TShipRec *ship) { return ship ? 1 : 0; }

static void check_plugin(const char *name, const Export *exports, size_t n)
{
    char file[64], what[128], detail[128];
    snprintf(file, sizeof file, ".\\%s.dll", name);
    HMODULE lib = LoadLibraryA(file);
    snprintf(what, sizeof what, "%s loads", name);
    snprintf(detail, sizeof detail, "system error %lu", (unsigned long)GetLastError());
    check(lib != NULL, what, lib ? "" : detail);
    if (!lib) return;
    snprintf(what, sizeof what, "%s sets the x87 control word", name);
    const unsigned control = control_word();
    snprintf(detail, sizeof detail, "0x%04X", control);
    check((control & ~0x40u) == 0x133F, what, detail);

    Ship ship;
    ship_init(&ship);
    ship.rec.thrust = 1;
    const uint32_t rec = (uint32_t)(uintptr_t)&ship.rec;
    for (size_t i = 0; i < n; ++i) {
        const void *fn = (const void *)GetProcAddress(lib, exports[i].name);
        snprintf(what, sizeof what, "%s binds %s", name, exports[i].name);
        check(fn != NULL, what, "");
        if (!fn) continue;
        /* The arguments each export takes: a record; for on_cdh_lib an
         * ignored value and a record; for the ship's reset_lib a frame time. */
        const uint32_t first = exports[i].count == 2 ? 0xDEADBEEFu : !strcmp(exports[i].name, "reset_lib") ? 16u : rec;
        const uint32_t args[2] = {first, rec};
        uint32_t left = 0;
        for (int k = 0; k < 200; ++k) {
            left |= stdcall_probe_left(fn, args, exports[i].count);
            ship.rec.reload = 0;
        }
        snprintf(what, sizeof what, "%s %s removes its arguments", name, exports[i].name);
        snprintf(detail, sizeof detail, "%u bytes left on the stack", left);
        check(left == 0, what, left ? detail : "");
    }
    FreeLibrary(lib);
}

/*----------------------------------------------------------------------------
 * The error box: found, read and dismissed by a watcher thread
 *--------------------------------------------------------------------------*/
typedef struct Watch {
    char text[256];
    int boxes;  /* boxes found and dismissed */
    int has_ok; /* the box had an OK button */
    volatile LONG stop;
    HANDLE running; /* set once the thread runs its own code */
    HANDLE thread;
} Watch;

/* Finds the "Error" box, reads its text, presses OK; until told to stop. */
static DWORD WINAPI watcher(LPVOID arg)
{
    Watch *w = (Watch *)arg;
    SetEvent(w->running);
    while (!w->stop) {
        HWND box = FindWindowA(NULL, "Error");
        if (!box) {
            Sleep(20);
            continue;
        }
        char text[256] = "";
        /* The message box's text is its static control 0xFFFF. */
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        if (!text[0]) {
            Sleep(20);
            continue; /* not painted yet */
        }
        HWND ok = GetDlgItem(box, IDOK);
        if (w->boxes == 0) {
            memcpy(w->text, text, sizeof text);
            w->has_ok = ok != NULL;
        }
        ++w->boxes;
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)ok);
        while (IsWindow(box) && !w->stop) Sleep(20);
    }
    return 0;
}

/* "Runtime error" with `code` right-aligned to the 17th character, " at "
 * and eight upper-case hexadecimal digits. */
static int is_error_text(const char *text, int code)
{
    char head[32];
    snprintf(head, sizeof head, "Runtime error%4d at ", code);
    if (strncmp(text, head, strlen(head)) != 0 || strlen(text) != strlen(head) + 8) return 0;
    for (const char *p = text + strlen(head); *p; ++p)
        if (!((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'F'))) return 0;
    return 1;
}

/* Starts a watcher on `w` and returns once it runs: a thread still starting
 * when a load takes the loader lock would wait for it, and the box would
 * wait for the thread. */
static void watch_start(Watch *w)
{
    memset(w, 0, sizeof *w);
    w->running = CreateEventA(NULL, TRUE, FALSE, NULL);
    w->thread = CreateThread(NULL, 0, watcher, w, 0, NULL);
    WaitForSingleObject(w->running, INFINITE);
    CloseHandle(w->running);
}

/* Stops the watcher and waits for it to end. */
static void watch_stop(Watch *w)
{
    InterlockedExchange(&w->stop, 1);
    WaitForSingleObject(w->thread, INFINITE);
    CloseHandle(w->thread);
}

/*----------------------------------------------------------------------------
 * A failing load
 *--------------------------------------------------------------------------*/

/* What stands in the scratch folder's place of zarvik.tga. */
typedef enum Texture {
    TEXTURE_MISSING,   /* nothing */
    TEXTURE_SHORT,     /* 17 bytes: less than a header */
    TEXTURE_FOLDER,    /* a folder of that name: access denied */
    TEXTURE_READ_ONLY, /* the real picture, read-only */
    TEXTURE_HELD,      /* the real picture, held open by a writer */
} Texture;

typedef struct TextureCase {
    const char *what;
    Texture texture;
    int code; /* the runtime error of the box, 0 for a load */
} TextureCase;

static const TextureCase texture_cases[] = {
    {"Zarvik without zarvik.tga: box with error 2, no load", TEXTURE_MISSING, 2},
    {"Zarvik with a 17-byte zarvik.tga: box with error 100, no load", TEXTURE_SHORT, 100},
    {"Zarvik with a folder zarvik.tga: box with error 5, no load", TEXTURE_FOLDER, 5},
    {"Zarvik with a read-only zarvik.tga loads", TEXTURE_READ_ONLY, 0},
    {"Zarvik with zarvik.tga open for writing elsewhere loads", TEXTURE_HELD, 0},
};

/* Loads Zarvik.dll from `scratch`, its current directory, with the texture
 * the case puts there, a watcher thread dismissing any "Error" box. */
static void check_texture_case(const char *scratch, const TextureCase *c)
{
    char dll[MAX_PATH], tga[MAX_PATH], detail[512];
    CreateDirectoryA(scratch, NULL);
    snprintf(dll, sizeof dll, "%s\\Zarvik.dll", scratch);
    snprintf(tga, sizeof tga, "%s\\zarvik.tga", scratch);
    if (!CopyFileA(".\\Zarvik.dll", dll, FALSE)) {
        check(0, c->what, "cannot copy Zarvik.dll");
        return;
    }
    SetFileAttributesA(tga, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(tga);
    RemoveDirectoryA(tga);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c->texture == TEXTURE_SHORT) {
        static const unsigned char short_file[17] = {0};
        HANDLE f = CreateFileA(tga, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        DWORD written = 0;
        WriteFile(f, short_file, sizeof short_file, &written, NULL);
        CloseHandle(f);
    } else if (c->texture == TEXTURE_FOLDER) {
        CreateDirectoryA(tga, NULL);
    } else if (c->texture == TEXTURE_READ_ONLY || c->texture == TEXTURE_HELD) {
        CopyFileA(".\\zarvik.tga", tga, FALSE);
        if (c->texture == TEXTURE_READ_ONLY)
            SetFileAttributesA(tga, FILE_ATTRIBUTE_READONLY);
        else
            held = CreateFileA(tga, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    }
    char home[MAX_PATH];
    GetCurrentDirectoryA(sizeof home, home);
    SetCurrentDirectoryA(scratch); /* the texture is looked up here */

    Watch watch;
    watch_start(&watch);
    PluginLib lib;
    const int status = plugin_open(".\\Zarvik.dll", &lib);
    watch_stop(&watch);
    if (lib.handle) plugin_close(&lib);
    SetCurrentDirectoryA(home);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

    snprintf(detail, sizeof detail, "plugin_open gave %d (%s); %d box(es); text \"%s\"", status,
             plugin_loader_message(), watch.boxes, watch.text);
    int ok;
    if (c->code == 0)
        ok = status == PLUGIN_LOADED && watch.boxes == 0;
    else
        ok = status == PLUGIN_NOT_OPENED && watch.boxes == 1 && watch.has_ok && is_error_text(watch.text, c->code) &&
             strstr(plugin_loader_message(), "1114") != NULL;
    check(ok, c->what, detail);
}

/*----------------------------------------------------------------------------
 * Unload
 *--------------------------------------------------------------------------*/
static void check_unload(void)
{
    HMODULE lib = LoadLibraryA(".\\Drusk.dll");
    if (!lib) {
        check(0, "Drusk unload", "no load");
        return;
    }
    weapon_wp_add_new_fn add = (weapon_wp_add_new_fn)(void *)GetProcAddress(lib, "wp_add_new");
    weapon_get_wpcol_fn count = (weapon_get_wpcol_fn)(void *)GetProcAddress(lib, "get_wpcol");
    Ship ship;
    ship_init(&ship);
    const int fired = add(&ship.rec) == 1 && count() == 1;
    FreeLibrary(lib);
    const int gone = GetModuleHandleA("Drusk.dll") == NULL;
    lib = LoadLibraryA(".\\Drusk.dll");
    count = lib ? (weapon_get_wpcol_fn)(void *)GetProcAddress(lib, "get_wpcol") : NULL;
    const int fresh = count && count() == 0;
    char detail[128];
    snprintf(detail, sizeof detail, "fired %d, unloaded %d, empty after reload %d", fired, gone, fresh);
    check(fired && gone && fresh, "FreeLibrary and LoadLibrary give fresh module state", detail);
    if (lib) FreeLibrary(lib);
}

/*----------------------------------------------------------------------------
 * Memory running out inside an export
 *--------------------------------------------------------------------------*/

/* Long enough for the helper's few hundred megabytes of particles on a slow
 * machine; a helper that outlives it is ended and the check fails. */
static const DWORD grow_timeout_ms = 60000;

/* Runs `helper` on `probe_dll` while a watcher dismisses the box. */
static void check_fatal_export(const char *helper, const char *probe_dll)
{
    const char *what = "memory running out inside an export: box with error 203, exit code 203";
    char command[2 * MAX_PATH + 8], detail[512];
    snprintf(command, sizeof command, "\"%s\" \"%s\"", helper, probe_dll);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    Watch watch;
    watch_start(&watch);
    if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        watch_stop(&watch);
        snprintf(detail, sizeof detail, "cannot start %s: system error %lu", command, (unsigned long)GetLastError());
        check(0, what, detail);
        return;
    }
    const int ended = WaitForSingleObject(process.hProcess, grow_timeout_ms) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    watch_stop(&watch);

    snprintf(detail, sizeof detail, "%s; exit code %lu; %d box(es); text \"%s\"",
             ended ? "ended" : "still running after the timeout, ended", (unsigned long)code, watch.boxes, watch.text);
    check(ended && code == 203 && watch.boxes == 1 && watch.has_ok && is_error_text(watch.text, 203), what, detail);
}

/*----------------------------------------------------------------------------
 * Main
 *--------------------------------------------------------------------------*/
int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: win_host <scratch folder> <win_grow.exe> <KitProbe.dll>\n");
        return 2;
    }
    if (gl_context_create(256, 256) != 0) return 1;

    {
        Ship ship;
        ship_init(&ship);
        const uint32_t arg = (uint32_t)(uintptr_t)&ship.rec;
        check(stdcall_probe_left((const void *)&cdecl_one, &arg, 1) == 4, "the probe catches a cdecl function", "");
    }
    for (int i = 0; i < PLUGIN_ROSTER_COUNT; ++i) {
        if (plugin_roster[i].is_ship)
            check_plugin(plugin_roster[i].name, ship_exports, sizeof ship_exports / sizeof ship_exports[0]);
        else
            check_plugin(plugin_roster[i].name, weapon_exports, sizeof weapon_exports / sizeof weapon_exports[0]);
    }

    for (size_t i = 0; i < sizeof texture_cases / sizeof texture_cases[0]; ++i)
        check_texture_case(argv[1], &texture_cases[i]);

    check_unload();
    check_fatal_export(argv[2], argv[3]);
    printf("%s: %d failed\n", failures ? "FAILED" : "passed", failures);
    return failures;
}
