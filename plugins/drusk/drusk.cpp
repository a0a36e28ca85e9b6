// drusk.cpp - Drusk, the rapid-fire weapon: cheap, fast tracer bullets drawn
// as lines from a transparent red tail to a white head that fades with life.
//
// No texture, no particles, no random draws: module state is the shot list.
#include "TGLObject.h" // the shot list, sweep, hit test and firing steps
#include "rt_plugin.h" // PLUGIN_EXPORT, start-up guard

#include <GL/gl.h> // the bullets are GL_LINES

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
// drag, accel and recoil keep all their extended digits; the rest are exact
// in f32.
static constexpr SweepRules drusk_sweep{1.0L, 0.9L, 2.455L, true};
static constexpr HitRules drusk_hit{3.0L, 5.0L, 20.0L, true};
static constexpr GunRules drusk_gun{4.0L, 3.0L, 5, 0.1L};
static constexpr long double tail_factor = 2.0L; // tail: two frames' travel behind the head
static constexpr long double fade_divisor = 50.0L;

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static TShotList<int32_t> bullets;

//----------------------------------------------------------------------------
// Start-up
//----------------------------------------------------------------------------
void plugin_startup() {}

//----------------------------------------------------------------------------
// Exports
//----------------------------------------------------------------------------

// Moves every bullet one frame and drops the dead ones.
PLUGIN_EXPORT void PLUGIN_CALL rs_inv_lib()
{
    if (rt_startup_failed()) return;
    shot_sweep(bullets, drusk_sweep);
}

// Draws every bullet in the list, struck and expired ones included, as one
// line list; texturing is left disabled.
PLUGIN_EXPORT void PLUGIN_CALL dr_fig_lib()
{
    if (rt_startup_failed()) return;
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_LINES);
    const int32_t n = bullets.shot_count;
    for (int32_t i = 0; i < n; ++i) {
        const TShotRec &b = bullets.shots[static_cast<size_t>(i)];
        glColor4f(1, 0, 0, 0);
        glVertex2f(static_cast<float>(b.x - tail_factor * b.vx), static_cast<float>(b.y - tail_factor * b.vy));
        glColor4f(1, 1, 1, static_cast<float>(b.life / fade_divisor));
        glVertex2f(b.x, b.y);
    }
    glEnd();
}

// Hit test of every bullet against one ship; owner of the last hit or -1.
PLUGIN_EXPORT int32_t PLUGIN_CALL cd_wep_tst(TShipRec *ship)
{
    if (rt_startup_failed()) return -1;
    return shot_hit_test(bullets, *ship, drusk_hit);
}

// Fires one bullet when the ship may fire.
PLUGIN_EXPORT uint8_t PLUGIN_CALL wp_add_new(TShipRec *ship)
{
    if (rt_startup_failed()) return 0;
    return fire_gun(bullets, *ship, drusk_gun);
}

PLUGIN_EXPORT void PLUGIN_CALL reset_lib() {}

PLUGIN_EXPORT void PLUGIN_CALL clear_lib() {}

// Bullets in the list.
PLUGIN_EXPORT int32_t PLUGIN_CALL get_wpcol()
{
    if (rt_startup_failed()) return 0;
    return get_wpcol(bullets);
}
