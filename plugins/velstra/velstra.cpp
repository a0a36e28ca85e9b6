// velstra.cpp - Velstra, the plasma weapon: bolts that leave with the ship's
// own velocity and are pushed along the firing heading against a drag, seen
// only as the pale green trail particles every draw call emits behind them.
//
// Module state: the bolt list, one particle system and the trail colours.
#include "TGLObject.h" // the shot list, sweep, hit test and firing steps
#include "particle.h"  // the trails
#include "rt_plugin.h" // PLUGIN_EXPORT, start-up guard
#include "rt_random.h" // the trail spread
#include "rt_trig.h"   // rt_sincosl

#include <GL/gl.h> // texturing off around the particle batch

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
// drag, accel and recoil keep all their extended digits; the rest are exact
// in f32. The push makes a bolt's speed tend to 0.355 / (1 - 0.993).
static constexpr SweepRules velstra_sweep{1.0L, 0.993L, 0.355L, true};
static constexpr HitRules velstra_hit{3.0L, 20.0L, 40.0L, true};
static constexpr GunRules velstra_gun{5.0L, 5.0L, 5, 0.1L};

static constexpr long double trail_behind = 5.0L; // trail emitted this far behind the bolt
static constexpr long double trail_speed = 1.5L;  // ejected backwards at this speed
static constexpr uint32_t trail_spread_span = 20; // whole degrees: -10 .. 9
static constexpr int32_t trail_spread_low = -10;
static constexpr float trail_size = 6.0f;
static constexpr float trail_damping = 0.98f;

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static TShotList<int32_t> bolts;
constinit static TParticlGL particles; // empty from load on; its arrays go at unload
static TParticleColor trail_color;
static TParticleColor trail_step;

//----------------------------------------------------------------------------
// Start-up
//----------------------------------------------------------------------------
void plugin_startup()
{
    trail_color = TParticleColor{0.5f, 1.0f, 0.5f, 0.5f};
    // Alpha 0.5 falling by 0.015: a trail particle is gone by its 34th update.
    trail_step = TParticleColor{0.0f, 0.03f, 0.02f, 0.015f};
}

//----------------------------------------------------------------------------
// Exports
//----------------------------------------------------------------------------

// Moves the trail particles one step, then every bolt, dropping the dead ones.
PLUGIN_EXPORT void PLUGIN_CALL rs_inv_lib()
{
    if (rt_startup_failed()) return;
    particles.Update();
    shot_sweep(bolts, velstra_sweep);
}

// Draws the particles untextured, then emits one trail particle per bolt (a
// bolt has no image of its own); the new particles show from the next call.
PLUGIN_EXPORT void PLUGIN_CALL dr_fig_lib()
{
    if (rt_startup_failed()) return;
    glDisable(GL_TEXTURE_2D);
    particles.Draw();
    glEnable(GL_TEXTURE_2D);
    const int32_t n = bolts.shot_count;
    for (int32_t i = 0; i < n; ++i) {
        const TShotRec &b = bolts.shots[static_cast<size_t>(i)];
        // One spread serves both components, so the ejection stays 1.5 long.
        const int32_t r = static_cast<int32_t>(rt_random(trail_spread_span)) + trail_spread_low;
        const RtSinCos heading = rt_sincosl(deg_to_rad(b.angle));
        const RtSinCos eject = rt_sincosl(deg_to_rad(static_cast<long double>(b.angle) + r));
        particles.AddParticle(trail_color, trail_step, static_cast<float>(b.x - trail_behind * heading.cos),
                              static_cast<float>(b.y - trail_behind * heading.sin),
                              static_cast<float>(b.vx - trail_speed * eject.cos),
                              static_cast<float>(b.vy - trail_speed * eject.sin), trail_size, trail_damping);
    }
}

// Hit test of every bolt against one ship; owner of the last hit or -1.
PLUGIN_EXPORT int32_t PLUGIN_CALL cd_wep_tst(TShipRec *ship)
{
    if (rt_startup_failed()) return -1;
    return shot_hit_test(bolts, *ship, velstra_hit);
}

// Fires one bolt along the ship's heading when the ship may fire.
PLUGIN_EXPORT uint8_t PLUGIN_CALL wp_add_new(TShipRec *ship)
{
    if (rt_startup_failed()) return 0;
    return fire_gun(bolts, *ship, velstra_gun);
}

PLUGIN_EXPORT void PLUGIN_CALL reset_lib() {}

PLUGIN_EXPORT void PLUGIN_CALL clear_lib() {}

// Bolts in the list.
PLUGIN_EXPORT int32_t PLUGIN_CALL get_wpcol()
{
    if (rt_startup_failed()) return 0;
    return get_wpcol(bolts);
}
