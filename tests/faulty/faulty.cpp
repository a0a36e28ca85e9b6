// faulty.cpp - test-only weapons that each break the contract in one way, for
// plugin-check to name. Built three times (tests/faulty/CMakeLists.txt):
//   FAULT_UNUSED_BYTE    wp_add_new writes byte 42, which the contract marks unused;
//   FAULT_MATRIX_PUSHED  dr_fig_lib pushes the modelview matrix and never pops it;
//   FAULT_CXX_NAME       rs_inv_lib is exported under its C++ name.
// Otherwise a plain gun weapon from the kit.
#include "TGLObject.h" // the shot list and the gun's steps
#include "rt_plugin.h" // PLUGIN_EXPORT, start-up guard

#include <GL/gl.h> // shots as points

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr SweepRules sweep{1.0L, 0.99L, 0.5L, true};
static constexpr HitRules hit{3.0L, 10.0L, 20.0L, true};
static constexpr GunRules gun{5.0L, 5.0L, 6, 0.1L};

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static TShotList<int32_t> shots;

//----------------------------------------------------------------------------
// Start-up
//----------------------------------------------------------------------------
void plugin_startup() {}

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
    shot_sweep(shots, sweep);
}

PLUGIN_EXPORT void PLUGIN_CALL dr_fig_lib()
{
    if (rt_startup_failed()) return;
#ifdef FAULT_MATRIX_PUSHED
    glPushMatrix();
#endif
    glBegin(GL_POINTS);
    for (int32_t i = 0; i < shots.shot_count; ++i) glVertex2f(shots.shots[size_t(i)].x, shots.shots[size_t(i)].y);
    glEnd();
}

PLUGIN_EXPORT int32_t PLUGIN_CALL cd_wep_tst(TShipRec *ship)
{
    if (rt_startup_failed()) return -1;
    return shot_hit_test(shots, *ship, hit);
}

PLUGIN_EXPORT uint8_t PLUGIN_CALL wp_add_new(TShipRec *ship)
{
    if (rt_startup_failed()) return 0;
#ifdef FAULT_UNUSED_BYTE
    ship->unused_42[0] = 1; // "a spare byte to remember the last shot in"
#endif
    return fire_gun(shots, *ship, gun);
}

PLUGIN_EXPORT void PLUGIN_CALL reset_lib() {}

PLUGIN_EXPORT void PLUGIN_CALL clear_lib() {}

PLUGIN_EXPORT int32_t PLUGIN_CALL get_wpcol()
{
    if (rt_startup_failed()) return 0;
    return get_wpcol(shots);
}
