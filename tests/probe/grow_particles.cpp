// grow_particles.cpp - a host that loads KitProbe through the loader, caps
// its own address space and emits particles until memory runs out. The
// plug-in must then show runtime error 203 and end this process with exit
// code 203; any other ending is a fault. Run by startup_failure_test.
#include "kit_probe.h"
#include "plugin_loader.h" // the load, as every host does it

#include <sys/resource.h> // RLIMIT_AS

#include <cstdio>
#include <cstring>

// Address space in use now, in bytes.
static unsigned long long address_space_in_use()
{
    unsigned long long pages = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages * 4096ull;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s KitProbe.so\n", argv[0]);
        return 1;
    }
    PluginLib lib;
    if (plugin_open(argv[1], &lib) != PLUGIN_LOADED) {
        std::fprintf(stderr, "%s\n", plugin_loader_message());
        return 1;
    }
    void *sym = plugin_bind(&lib, "probe_particle_add");
    probe_particle_add_fn add = nullptr;
    std::memcpy(&add, &sym, sizeof sym);
    if (!add) return 1;

    // Some room above what the process holds now; the arrays outgrow it.
    const unsigned long long cap = address_space_in_use() + (64ull << 20);
    const rlimit limit{static_cast<rlim_t>(cap), static_cast<rlim_t>(cap)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 1;

    const float color[4] = {1, 1, 1, 1};
    const float step[4] = {0, 0, 0, 0};
    for (long long i = 0; i < (1ll << 32); ++i) add(color, step, 0, 0, 0, 0, 1, 1);
    return 1; // memory never ran out
}
