/* win_grow.c - a Windows host that loads KitProbe.dll through the loader,
 * with a WGL context current as a host loads plug-ins, and emits particles
 * until memory runs out. The particle block doubles as it grows, so in the
 * 2 GB of a 32-bit process a reallocation soon fails: the plug-in must then
 * show the "Error" box with runtime error 203 and, once it is dismissed,
 * end this process with exit code 203. Any other ending is a fault. Started
 * by win_host.
 *
 *   win_grow <KitProbe.dll> */
#include "gl_context.h"    /* the WGL context */
#include "plugin_loader.h" /* the load, as every host does it */
#include "shiprec.h"       /* PLUGIN_CALL */

#include <stdio.h>  /* the failure line */
#include <string.h> /* memcpy of the bound export */

/* The export's type, as kit_probe.h declares it for the C++ tests. */
typedef void(PLUGIN_CALL *probe_particle_add_fn)(const float *color, const float *step, float x, float y, float vx,
                                                 float vy, float size, float damping);

/*----------------------------------------------------------------------------
 * Main
 *--------------------------------------------------------------------------*/
int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: win_grow <KitProbe.dll>\n");
        return 1;
    }
    if (gl_context_create(64, 64) != 0) return 1;
    PluginLib lib;
    if (plugin_open(argv[1], &lib) != PLUGIN_LOADED) {
        fprintf(stderr, "%s\n", plugin_loader_message());
        return 1;
    }
    void *sym = plugin_bind(&lib, "probe_particle_add");
    probe_particle_add_fn add = NULL;
    memcpy(&add, &sym, sizeof sym);
    if (!add) return 1;

    const float color[4] = {1, 1, 1, 1};
    const float step[4] = {0, 0, 0, 0};
    /* 56 bytes a particle: 2^26 of them would not fit in 2 GB. */
    for (long i = 0; i < (1l << 26); ++i) add(color, step, 0, 0, 0, 0, 1, 1);
    fprintf(stderr, "win_grow: memory never ran out\n");
    return 1;
}
