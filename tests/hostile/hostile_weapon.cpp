// hostile_weapon.cpp - test-only weapons that each do to their host one
// thing a host cannot forbid, for the arena to notice, survive or name.
// Built once per case, each with one define (tests/hostile/CMakeLists.txt):
//   HOSTILE_UNDERSCORE_EXIT      rs_inv_lib calls _exit(0) at its third call;
//   HOSTILE_STARTUP_UNDERSCORE_EXIT  the start-up calls _exit(0);
//   HOSTILE_HANDLER_EXIT         the third rs_inv_lib puts a SIGSEGV handler
//                                that calls _exit(0), then writes through null;
//   HOSTILE_HANDLER_RETURNS      the same with a handler that returns (the
//                                write faults again and again);
//   HOSTILE_EARLY_HANDLER        the start-up puts that _exit(0) handler; the
//                                30th rs_inv_lib writes through null;
//   HOSTILE_THREAD_HULL          a thread of its own keeps writing the hull of
//                                the first ship it fired for;
//   HOSTILE_X87                  wp_add_new leaves the x87 precision at 24 bits;
//   HOSTILE_MXCSR                wp_add_new leaves SSE rounding towards zero;
//   HOSTILE_STALE_WRITE          rs_inv_lib writes the hull of a record whose
//                                address an earlier wp_add_new kept;
//   HOSTILE_WPCOL_GARBAGE        get_wpcol returns what no shot list holds;
//   HOSTILE_CRASH=N              the third rs_inv_lib crashes: 1 abort, 2 trap,
//                                3 integer division by zero, 4 stack overflow,
//                                5 a call through a null function pointer;
//   HOSTILE_STARTUP_CRASH        the start-up writes through null.
// A library that needs a file the test makes a FIFO (HOSTILE_FIFO_NEEDED)
// is this plain weapon linked against one more library.
#include "../faulty/plain_gun.h" // the gun, its shots and its exports' plain work
#include "rt_plugin.h"           // PLUGIN_EXPORT, start-up guard


#include <atomic>    // the thread's stop
#include <csignal>   // the plug-in's own handlers
#include <cstdint>   // the record's bytes
#include <cstdlib>   // abort
#include <pthread.h> // the thread of its own
#include <unistd.h>  // _exit, usleep

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static int sweeps = 0;
[[maybe_unused]] static TShipRec *volatile kept = nullptr; // a record's address from an earlier call
[[maybe_unused]] static volatile int32_t *volatile nowhere = nullptr;

//----------------------------------------------------------------------------
// The misdeeds
//----------------------------------------------------------------------------
[[maybe_unused]] static void exit_on_fault(int) { _exit(0); }
[[maybe_unused]] static void return_on_fault(int) {}

[[maybe_unused]] static void put_handler(void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, nullptr);
}

// Deep enough to overflow any stack; the volatile array keeps each frame.
[[maybe_unused]] static volatile int deepest = 1 << 30;
[[maybe_unused]] static int recurse(int depth)
{
    if (depth == deepest) return 0;
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    return recurse(depth + 1) + frame[0];
}

#ifdef HOSTILE_CRASH
static void crash()
{
    volatile int zero = 0;
    void (*volatile none)() = nullptr;
    switch (HOSTILE_CRASH) {
    case 1:
        std::abort();
    case 2:
        __builtin_trap();
    case 3:
        sweeps = sweeps / zero;
        break;
    case 4:
        sweeps = recurse(0);
        break;
    default:
        none();
    }
}
#endif

#ifdef HOSTILE_THREAD_HULL
static std::atomic<bool> stop{false};
static pthread_t writer;
static bool writing = false;
static void *write_hull(void *)
{
    while (!stop.load()) {
        if (TShipRec *r = kept) r->hull = 1000.0f;
        usleep(200);
    }
    return nullptr;
}
// Stopped before the library's code goes, at its close.
__attribute__((destructor)) static void stop_writer()
{
    stop = true;
    if (writing) pthread_join(writer, nullptr);
}
#endif

//----------------------------------------------------------------------------
// Start-up
//----------------------------------------------------------------------------
void plugin_startup()
{
#ifdef HOSTILE_STARTUP_UNDERSCORE_EXIT
    _exit(0);
#endif
#ifdef HOSTILE_STARTUP_CRASH
    *nowhere = 1;
#endif
#ifdef HOSTILE_EARLY_HANDLER
    put_handler(exit_on_fault);
#endif
#ifdef HOSTILE_THREAD_HULL
    writing = pthread_create(&writer, nullptr, write_hull, nullptr) == 0;
#endif
}

//----------------------------------------------------------------------------
// Exports
//----------------------------------------------------------------------------
PLUGIN_EXPORT void PLUGIN_CALL rs_inv_lib()
{
    if (rt_startup_failed()) return;
    ++sweeps;
    if (sweeps == 3) {
#ifdef HOSTILE_UNDERSCORE_EXIT
        _exit(0);
#endif
#ifdef HOSTILE_HANDLER_EXIT
        put_handler(exit_on_fault);
        *nowhere = 1;
#endif
#ifdef HOSTILE_HANDLER_RETURNS
        put_handler(return_on_fault);
        *nowhere = 1;
#endif
#ifdef HOSTILE_CRASH
        crash();
#endif
    }
#ifdef HOSTILE_EARLY_HANDLER
    if (sweeps == 30) *nowhere = 1;
#endif
#ifdef HOSTILE_STALE_WRITE
    if (TShipRec *r = kept) r->hull += 1.0f;
#endif
    plain_gun_sweep();
}

PLUGIN_EXPORT void PLUGIN_CALL dr_fig_lib()
{
    if (rt_startup_failed()) return;
    plain_gun_draw();
}

PLUGIN_EXPORT int32_t PLUGIN_CALL cd_wep_tst(TShipRec *ship)
{
    if (rt_startup_failed()) return -1;
    return plain_gun_hit(*ship);
}

PLUGIN_EXPORT uint8_t PLUGIN_CALL wp_add_new(TShipRec *ship)
{
    if (rt_startup_failed()) return 0;
    if (!kept) kept = ship;
#ifdef HOSTILE_X87
    const uint16_t single = 0x007F; // 24-bit precision, every exception masked
    __asm__ volatile("fldcw %0" : : "m"(single));
#endif
#ifdef HOSTILE_MXCSR
    const uint32_t towards_zero = 0x7F80;
    __asm__ volatile("ldmxcsr %0" : : "m"(towards_zero));
#endif
    return plain_gun_fire(*ship);
}

PLUGIN_EXPORT void PLUGIN_CALL reset_lib() {}

PLUGIN_EXPORT void PLUGIN_CALL clear_lib() {}

PLUGIN_EXPORT int32_t PLUGIN_CALL get_wpcol()
{
    if (rt_startup_failed()) return 0;
#ifdef HOSTILE_WPCOL_GARBAGE
    return 926365495;
#else
    return plain_gun_count();
#endif
}
