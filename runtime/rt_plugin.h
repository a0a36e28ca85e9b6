// rt_plugin.h - what every plug-in needs from the platform layer to be a
// plug-in: the export macro, its start-up block and the guard that keeps a
// plug-in whose start-up failed from doing anything.
#pragma once

#include "shiprec.h" // PLUGIN_CALL, the record

// Every export: C linkage, exact name, the only symbols made visible. A
// Windows DLL exports the names of its .def file instead.
#ifdef _WIN32
#define PLUGIN_EXPORT extern "C"
#else
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The plug-in's start-up block, defined once by each plug-in. The platform
// layer runs it while the library loads, after setting the x87 control word;
// a fatal runtime error inside it stops it and fails the load.
void plugin_startup();

// True when the start-up block was stopped by a runtime error. Every export
// returns at once then, so a host that bypassed the loader cannot crash
// through half-built module state.
bool rt_startup_failed();

// True while the start-up block runs (fatal errors fail the load then,
// instead of ending the process).
bool rt_in_startup();
