// faulty.cpp - test-only weapons that each break the contract or misbehave in
// one way, for plugin-check to name and for a host to survive. Built once per
// fault, each with one define (tests/faulty/CMakeLists.txt,
// tests/hostile/CMakeLists.txt):
//   FAULT_UNUSED_BYTE     wp_add_new writes byte 42, which the contract marks
//                         unused;
//   FAULT_MATRIX_PUSHED   dr_fig_lib pushes the modelview matrix and never
//                         pops it;
//   FAULT_CXX_NAME        rs_inv_lib is exported under its C++ name;
//   FAULT_CXX_GET_WPCOL   get_wpcol without extern "C": the library has only
//                         the C++ symbol, which its export list hides;
//   FAULT_EXIT_EXPORT=N   rs_inv_lib calls exit(N) at its third call;
//   FAULT_EXIT_STARTUP=N  the start-up calls exit(N);
//   FAULT_HANG_EXPORT     rs_inv_lib never returns from its third call;
//   FAULT_HANG_STARTUP    the start-up never returns;
//   FAULT_WRITE_AT=N      wp_add_new flips the byte N bytes from the record's
//                         start (a wild write);
//   FAULT_NULL_WRITE      rs_inv_lib writes through a null pointer at its
//                         third call;
//   FAULT_CLOCK_SEED      seeded from time() at start-up: each shot turns the
//                         ship by a draw, so two loads in different seconds
//                         differ.
// Otherwise a plain gun weapon from the kit.
#include "plain_gun.h" // the gun, its shots and its exports' plain work
#include "rt_plugin.h" // PLUGIN_EXPORT, start-up guard


#include <cstdint> // the flipped byte
#include <cstdlib> // exit, rand
#include <ctime>   // time: the clock seed

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static int sweeps = 0;
static volatile unsigned long spins = 0;

// A call that never returns, busy as a plug-in stuck in a loop is.
[[maybe_unused]] static void spin_forever()
{
    for (;;) spins = spins + 1;
}

//----------------------------------------------------------------------------
// Start-up
//----------------------------------------------------------------------------
void plugin_startup()
{
#ifdef FAULT_EXIT_STARTUP
    std::exit(FAULT_EXIT_STARTUP);
#endif
#ifdef FAULT_HANG_STARTUP
    spin_forever();
#endif
#ifdef FAULT_CLOCK_SEED
    std::srand(static_cast<unsigned>(std::time(nullptr)));
#endif
}

//----------------------------------------------------------------------------
// Exports
//----------------------------------------------------------------------------
#ifdef FAULT_CXX_NAME
// The author forgot extern "C": the library exports _Z10rs_inv_libv.
__attribute__((visibility("default"))) void rs_inv_lib()
#else
PLUGIN_EXPORT void PLUGIN_CALL rs_inv_lib()
#endif
{
    if (rt_startup_failed()) return;
    if (++sweeps == 3) {
#ifdef FAULT_EXIT_EXPORT
        std::exit(FAULT_EXIT_EXPORT);
#endif
#ifdef FAULT_HANG_EXPORT
        spin_forever();
#endif
#ifdef FAULT_NULL_WRITE
        volatile int32_t *volatile nowhere = nullptr;
        *nowhere = 1;
#endif
    }
    plain_gun_sweep();
}

PLUGIN_EXPORT void PLUGIN_CALL dr_fig_lib()
{
    if (rt_startup_failed()) return;
#ifdef FAULT_MATRIX_PUSHED
    glPushMatrix();
#endif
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
#ifdef FAULT_UNUSED_BYTE
    ship->unused_42[0] = 1; // "a spare byte to remember the last shot in"
#endif
#ifdef FAULT_WRITE_AT
    volatile uint8_t *byte = reinterpret_cast<volatile uint8_t *>(ship) + FAULT_WRITE_AT;
    *byte = uint8_t(*byte ^ 0x5A);
#endif
#ifdef FAULT_CLOCK_SEED
    ship->angle += float(std::rand() % 5);
#endif
    return plain_gun_fire(*ship);
}

PLUGIN_EXPORT void PLUGIN_CALL reset_lib() {}

PLUGIN_EXPORT void PLUGIN_CALL clear_lib() {}

#ifdef FAULT_CXX_GET_WPCOL
// The author forgot extern "C": the C++ symbol _Z9get_wpcolv.
int32_t get_wpcol()
#else
PLUGIN_EXPORT int32_t PLUGIN_CALL get_wpcol()
#endif
{
    if (rt_startup_failed()) return 0;
    return plain_gun_count();
}
