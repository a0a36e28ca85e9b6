// rogue.cpp - test-only weapons that each do one thing to the host's process
// or break one rule of the contract that plugin-check once let pass. Built
// once per case with one define (tests/hostile/CMakeLists.txt); the table in
// check_rogue.sh says what the checker must answer for each:
//   ROGUE_FORK          rs_inv_lib forks twice at its third call: one copy
//                       sleeps holding the host's descriptors, one returns;
//   ROGUE_FORK_EXIT     rs_inv_lib forks a copy that sleeps, then ends the
//                       host with exit(0);
//   ROGUE_CLOSE_STDIO   rs_inv_lib closes descriptors 0 to 2;
//   ROGUE_CLOSE_ALL     rs_inv_lib closes every descriptor;
//   ROGUE_CHDIR         rs_inv_lib changes the working directory;
//   ROGUE_X87           rs_inv_lib sets the x87 control word to single
//                       precision;
//   ROGUE_MXCSR         rs_inv_lib turns on flush-to-zero in MXCSR;
//   ROGUE_SIGSEGV       rs_inv_lib installs its own SIGSEGV handler;
//   ROGUE_KEPT_ADDRESS  cd_wep_tst keeps the first record it is given and
//                       later lowers its hull from a call on another ship;
//   ROGUE_FIRED_BYTE    wp_add_new returns 0x37 for a shot fired;
//   ROGUE_WPCOL_JUNK    get_wpcol returns 0x37373737 while shots fly;
//   ROGUE_WRITE_FAR     wp_add_new writes a byte 16 MB past its record;
//   ROGUE_EMPTY_CRASH   the start-up crashes in a folder without files;
//   ROGUE_THREAD        wp_add_new starts a thread that goes on lowering
//                       the record's hull after the call.
// Otherwise a plain gun weapon from the kit.
#include "../faulty/plain_gun.h" // the gun, its shots and its exports' plain work
#include "rt_plugin.h"           // PLUGIN_EXPORT, start-up guard

#include <dirent.h>  // the folder's files
#include <pthread.h> // the thread left running
#include <signal.h>  // a handler of its own
#include <unistd.h>  // fork, close, chdir, usleep

#include <cstdint> // the far byte
#include <cstdlib> // exit

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static int sweeps = 0;
[[maybe_unused]] static TShipRec *kept = nullptr;
[[maybe_unused]] static bool thread_started = false;

//----------------------------------------------------------------------------
// The rogue acts
//----------------------------------------------------------------------------
[[maybe_unused]] static void on_segv(int) { _exit(3); }

[[maybe_unused]] static void *lower_hull(void *ship)
{
    for (;;) {
        static_cast<TShipRec *>(ship)->hull -= 1;
        usleep(1000);
    }
    return nullptr;
}

// Whether the working directory holds no file at all.
[[maybe_unused]] static bool folder_empty()
{
    DIR *d = opendir(".");
    if (!d) return false;
    int entries = 0;
    while (const dirent *e = readdir(d)) entries += e->d_name[0] != '.';
    closedir(d);
    return entries == 0;
}

// What rs_inv_lib does at its third call.
static void third_sweep()
{
#ifdef ROGUE_FORK
    if (fork() == 0) {
        sleep(600);
        _exit(0);
    }
    fork();
#endif
#ifdef ROGUE_FORK_EXIT
    if (fork() == 0) {
        sleep(600);
        _exit(0);
    }
    std::exit(0);
#endif
#ifdef ROGUE_CLOSE_STDIO
    for (int fd = 0; fd < 3; ++fd) close(fd);
#endif
#ifdef ROGUE_CLOSE_ALL
    for (int fd = 0; fd < 4096; ++fd) close(fd);
#endif
#ifdef ROGUE_CHDIR
    if (chdir("/") != 0) return;
#endif
#ifdef ROGUE_X87
    const uint16_t single = 0x103F;
    __asm__ volatile("fldcw %0" : : "m"(single));
#endif
#ifdef ROGUE_MXCSR
    uint32_t mxcsr = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    mxcsr |= 0x8000;
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#endif
#ifdef ROGUE_SIGSEGV
    signal(SIGSEGV, on_segv);
#endif
}

//----------------------------------------------------------------------------
// Start-up
//----------------------------------------------------------------------------
void plugin_startup()
{
#ifdef ROGUE_EMPTY_CRASH
    if (folder_empty()) *static_cast<volatile int *>(nullptr) = 1;
#endif
}

//----------------------------------------------------------------------------
// Exports
//----------------------------------------------------------------------------
PLUGIN_EXPORT void PLUGIN_CALL rs_inv_lib()
{
    if (rt_startup_failed()) return;
    if (++sweeps == 3) third_sweep();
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
#ifdef ROGUE_KEPT_ADDRESS
    if (!kept) kept = ship;
    if (ship != kept && sweeps == 5) kept->hull -= 1;
#endif
    return plain_gun_hit(*ship);
}

PLUGIN_EXPORT uint8_t PLUGIN_CALL wp_add_new(TShipRec *ship)
{
    if (rt_startup_failed()) return 0;
#ifdef ROGUE_WRITE_FAR
    volatile uint8_t *far = reinterpret_cast<volatile uint8_t *>(ship) + (size_t{16} << 20);
    *far = uint8_t(*far ^ 0x5A);
#endif
#ifdef ROGUE_THREAD
    pthread_t thread;
    if (!thread_started && pthread_create(&thread, nullptr, lower_hull, ship) == 0) pthread_detach(thread);
    thread_started = true;
#endif
    const uint8_t fired = plain_gun_fire(*ship);
#ifdef ROGUE_FIRED_BYTE
    return fired ? 0x37 : 0;
#else
    return fired;
#endif
}

PLUGIN_EXPORT void PLUGIN_CALL reset_lib() {}

PLUGIN_EXPORT void PLUGIN_CALL clear_lib() {}

PLUGIN_EXPORT int32_t PLUGIN_CALL get_wpcol()
{
    if (rt_startup_failed()) return 0;
#ifdef ROGUE_WPCOL_JUNK
    if (shots.shot_count > 0) return 0x37373737;
#endif
    return plain_gun_count();
}
