// load_cycles.cpp - the endurance half of bench/soak.sh that the arena does
// not cover: loads and unloads each plug-in many times in one process, with
// a little play between, and reports resident memory per load cycle: once
// as a host that leaves the plug-in's texture objects in the driver (the
// plug-ins never delete them), once as a host that deletes the names the
// plug-in's load made after closing it, which tells the textures' part of
// the growth from the rest.
//
//     load_cycles PLUGIN_DIR CYCLES [PLUG-IN...]
//
// Runs in PLUGIN_DIR (the plug-ins read their textures from the working
// directory) with a headless OpenGL context current, as a host does.
#include "gl_context.h"    // the context the plug-ins draw into
#include "gl_recorder.h"   // the texture names a load makes
#include "host_ship.h"     // a spawned ship record
#include "plugin_roster.h" // the five plug-ins
#include "plugin_loader.h" // the load, as every host does it
#include "shiprec.h"       // the records the play uses

#include <GL/gl.h>  // glDeleteTextures
#include <unistd.h> // chdir

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Resident memory of this process, in KB.
static long resident_kb()
{
    long kb = -1;
    if (std::FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
        std::fclose(f);
    }
    return kb;
}

// A living ship at (x, y) with the spawn values and one weapon.
static void make_ship(TShipRec &s, int32_t *weapons, float x, float y, int32_t id)
{
    std::memset(&s, 0, sizeof s);
    host_ship_spawned(&s, x, y, 0, id);
    s.weapons = weapons;
}

// Twenty frames of play with the plug-in loaded: the ship flies and thrusts,
// or two ships fire the weapon at each other twice and are hit.
static bool play(const PluginLib &lib, bool ship_plugin)
{
    static int32_t list[2] = {1, 0}; // count, then element 0
    TShipRec a, b;
    make_ship(a, list + 1, -60, 0, 1);
    make_ship(b, list + 1, 60, 0, 2);
    b.angle = 180;
    if (ship_plugin) {
        ShipPlugin api;
        if (plugin_bind_ship(&lib, &api) != 0) return false;
        api.in_fig_lib(&a);
        for (int frame = 0; frame < 20; ++frame) {
            a.thrust = 1;
            a.turn_pos = frame % 2;
            api.rs_inv_lib(&a);
            api.dr_fig_lib(&a);
            api.reset_lib(16);
        }
        return true;
    }
    WeaponPlugin api;
    if (plugin_bind_weapon(&lib, &api) != 0) return false;
    for (int frame = 0; frame < 20; ++frame) {
        if (frame % 10 == 0) {
            a.reload = b.reload = 0;
            a.energy = b.energy = 100;
            api.wp_add_new(&a);
            api.wp_add_new(&b);
        }
        api.rs_inv_lib();
        api.dr_fig_lib();
        api.cd_wep_tst(&a);
        api.cd_wep_tst(&b);
    }
    return true;
}

// Loads, plays and closes one plug-in `cycles` times and prints a report
// line. With `delete_textures` the host deletes, after each close, the
// texture names that load made.
static bool cycle(const std::string &name, int cycles, bool delete_textures)
{
    const std::string path = "./" + name + ".so";
    long warm = 0;
    for (int k = 1; k <= cycles; ++k) {
        PluginLib lib;
        glrec::start();
        const int status = plugin_open(path.c_str(), &lib);
        const std::vector<GlCall> made = glrec::only(glrec::stop(), "glGenTextures");
        if (status != PLUGIN_LOADED) {
            std::fprintf(stderr, "%s: load %d failed (%d): %s\n", name.c_str(), k, status, plugin_loader_message());
            return false;
        }
        if (!play(lib, name == "Zarvik")) {
            std::fprintf(stderr, "%s: exports missing\n", name.c_str());
            return false;
        }
        plugin_close(&lib);
        if (delete_textures)
            for (const GlCall &call : made) {
                const GLuint texture = static_cast<GLuint>(call.args[1]);
                glDeleteTextures(1, &texture);
            }
        if (k == 10) warm = resident_kb();
    }
    const long end = resident_kb();
    std::printf("%-8s %-9s %8d %11ld KB %9ld KB %14.2f\n", name.c_str(), delete_textures ? "deleted" : "kept", cycles,
                warm, end, cycles > 10 ? double(end - warm) / (cycles - 10) : 0.0);
    std::fflush(stdout);
    return true;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PLUGIN_DIR CYCLES [PLUG-IN...]\n", argv[0]);
        return 2;
    }
    const int cycles = std::atoi(argv[2]);
    if (chdir(argv[1]) != 0 || gl_context_create(256, 256) != 0) {
        std::fprintf(stderr, "load_cycles: no plug-in folder or no OpenGL context\n");
        return 1;
    }
    std::vector<std::string> names;
    for (const PluginRosterEntry &p : plugin_roster) names.push_back(p.name);
    if (argc > 3) names.assign(argv + 3, argv + argc);
    std::printf("%-8s %-9s %8s %14s %12s %14s\n", "plug-in", "textures", "cycles", "RSS after 10", "RSS at end",
                "KB per cycle");
    for (const std::string &name : names)
        for (const bool delete_textures : {false, true})
            if (!cycle(name, cycles, delete_textures)) return 1;
    return 0;
}
