// rt_startup.cpp - the load of a plug-in: floating-point control word,
// start-up block, and how its failure reaches the host: the start-up status
// the host's loader asks for on Linux, a failed DllMain on Windows.
#include "rt_error.h"  // RtStartupFailure
#include "rt_plugin.h" // plugin_startup, PLUGIN_EXPORT

#include <cstdint> // uint16_t control word

#ifdef _WIN32
#include <windows.h> // DllMain
#endif

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static int32_t startup_status = 0; // 0, or the runtime error that stopped start-up
static bool startup_running = false;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// All exceptions masked, 64-bit precision, round to nearest. Set on the
// loading thread and left so; later calls run under whatever the thread has.
static void set_fpu_control_word()
{
#if defined(__i386__) || defined(__x86_64__)
    const uint16_t control = 0x133F;
    __asm__ volatile("fldcw %0" : : "m"(control));
#endif
}

bool rt_startup_failed() { return startup_status != 0; }

bool rt_in_startup() { return startup_running; }

// The control word, then the start-up block; a fatal runtime error inside it
// leaves its number in startup_status.
static void rt_load()
{
    set_fpu_control_word();
    startup_running = true;
    try {
        plugin_startup();
    } catch (const RtStartupFailure &failure) {
        startup_status = failure.code;
    }
    startup_running = false;
}

#ifdef _WIN32

// The system loader fails LoadLibrary itself when this returns FALSE. Module
// state is released at process detach by the C runtime's destructors, which
// run after this returns.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    rt_load();
    return startup_status == 0 ? TRUE : FALSE;
}

#else

// Runs when the system loader maps the library, before dlopen returns.
__attribute__((constructor)) static void rt_load_at_open() { rt_load(); }

// Asked by the host's loader right after opening the library.
PLUGIN_EXPORT int32_t PLUGIN_CALL plugin_startup_status() { return startup_status; }

#endif
