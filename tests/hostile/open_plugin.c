/* open_plugin.c - a host that only opens libraries through the project's
 * loader, with an OpenGL context current, and says what became of each:
 *
 *   open_plugin FILE...
 *
 * prints "FILE: loaded", "FILE: bad file: MESSAGE", "FILE: not opened:
 * MESSAGE" or "FILE: start-up failed: MESSAGE", one line per file, and ends
 * with exit status 0. The table of damaged files runs it on Linux and, under
 * Wine, on Windows: a file that crashes the loader ends it with a signal (or
 * a Windows exception) instead. */
#include "gl_context.h"    /* the context a start-up may need */
#include "plugin_loader.h" /* plugin_open */

#include <stdio.h> /* the report */

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: open_plugin FILE...\n");
        return 2;
    }
    if (gl_context_create(64, 64) != 0) return 1;
    for (int i = 1; i < argc; ++i) {
        PluginLib lib;
        const int status = plugin_open(argv[i], &lib);
        if (status == PLUGIN_LOADED)
            printf("%s: loaded\n", argv[i]);
        else if (status == PLUGIN_BAD_FILE)
            printf("%s: bad file: %s\n", argv[i], plugin_loader_message());
        else if (status == PLUGIN_NOT_OPENED)
            printf("%s: not opened: %s\n", argv[i], plugin_loader_message());
        else
            printf("%s: start-up failed: %s\n", argv[i], plugin_loader_message());
        fflush(stdout);
        plugin_close(&lib);
    }
    return 0;
}
