// ember.cpp - Ember, the worked example of docs/writing-a-plugin.md: a gun
// that throws slow orange embers with a little random spread; an ember that
// strikes a ship bursts into sparks.
//
// Everything a weapon does per frame is in the kit: shot_sweep moves the
// list, shot_hit_test finds hits, fire_gun makes a shot. What is left here
// is the weapon's constants, its drawing and its hit effect.
#include "TGLObject.h" // the shot list, sweep, hit test and firing steps
#include "particle.h"  // the sparks of a hit
#include "rt_plugin.h" // PLUGIN_EXPORT, start-up guard
#include "rt_random.h" // the spread of a shot, the sparks' directions
#include "rt_trig.h"   // rt_sincosl: the runtime's sine and cosine, the same on every build

#include <GL/gl.h> // embers are small untextured quads

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
// life lost per frame, drag, push along the heading: an ember slows down.
static constexpr SweepRules ember_sweep{1.0L, 0.97L, 0.15L, true};
// hit margin, hull damage, knock-back divisor.
#ifndef EMBER_HALF_DAMAGE
static constexpr HitRules ember_hit{4.0L, 12.0L, 30.0L, true};
#else
// The arena's A/B test builds this weaker Ember, which a run must tell apart.
static constexpr HitRules ember_hit{4.0L, 6.0L, 30.0L, true};
#endif
// energy needed, energy cost, reload frames, recoil.
static constexpr GunRules ember_gun{6.0L, 6.0L, 8, 0.05L};

static constexpr uint32_t spread_span = 9; // whole degrees: -4 .. 4
static constexpr int32_t spread_low = -4;
static constexpr float ember_half = 2.5f; // half the side of the drawn square

static constexpr int sparks_per_hit = 12;
static constexpr uint32_t spark_speed_span = 20; // tenths: 0.0 .. 1.9 per frame
static constexpr float spark_size = 3.0f;
static constexpr float spark_damping = 0.95f;
static constexpr TParticleColor spark_color{1.0f, 0.7f, 0.2f, 0.9f};
static constexpr TParticleColor spark_step{0.0f, 0.02f, 0.01f, 0.03f}; // gone after 31 updates

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static TShotList<int32_t> embers;
constinit static TParticlGL sparks; // empty from load on; its arrays go at unload

//----------------------------------------------------------------------------
// Start-up
//----------------------------------------------------------------------------
void plugin_startup() {} // no file, no colours to set

//----------------------------------------------------------------------------
// Exports
//----------------------------------------------------------------------------

// Moves the sparks, then every ember, dropping the dead ones.
PLUGIN_EXPORT void PLUGIN_CALL rs_inv_lib()
{
    if (rt_startup_failed()) return;
    sparks.Update();
    shot_sweep(embers, ember_sweep);
}

// Draws the sparks and the embers untextured; texturing is enabled again
// before returning, as the host's frame expects. The colour is left as set.
PLUGIN_EXPORT void PLUGIN_CALL dr_fig_lib()
{
    if (rt_startup_failed()) return;
    glDisable(GL_TEXTURE_2D);
    sparks.Draw();
    glBegin(GL_QUADS);
    for (int32_t i = 0; i < embers.shot_count; ++i) {
        const TShotRec &e = embers.shots[static_cast<size_t>(i)];
        glColor4f(1.0f, 0.5f, 0.1f, e.life / 100.0f); // fades with its life
        glVertex2f(e.x - ember_half, e.y - ember_half);
        glVertex2f(e.x + ember_half, e.y - ember_half);
        glVertex2f(e.x + ember_half, e.y + ember_half);
        glVertex2f(e.x - ember_half, e.y + ember_half);
    }
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

// Hit test of every ember against one ship; owner of the last hit or -1.
// A striking ember bursts into sparks flying off in every direction.
PLUGIN_EXPORT int32_t PLUGIN_CALL cd_wep_tst(TShipRec *ship)
{
    if (rt_startup_failed()) return -1;
    return shot_hit_test(embers, *ship, ember_hit, [](TShotRec &e) {
        for (int k = 0; k < sparks_per_hit; ++k) {
            const long double heading = deg_to_rad(static_cast<long double>(rt_random(360)));
            const long double speed = rt_random(spark_speed_span) / 10.0L;
            const RtSinCos direction = rt_sincosl(heading);
            sparks.AddParticle(spark_color, spark_step, e.x, e.y, static_cast<float>(speed * direction.cos),
                               static_cast<float>(speed * direction.sin), spark_size, spark_damping);
        }
    });
}

// Fires one ember, a few degrees off the heading, when the ship may fire.
PLUGIN_EXPORT uint8_t PLUGIN_CALL wp_add_new(TShipRec *ship)
{
    if (rt_startup_failed()) return 0;
    return fire_gun(embers, *ship, ember_gun, [] { return static_cast<int32_t>(rt_random(spread_span)) + spread_low; });
}

PLUGIN_EXPORT void PLUGIN_CALL reset_lib() {}

PLUGIN_EXPORT void PLUGIN_CALL clear_lib() {}

// Embers in the list.
PLUGIN_EXPORT int32_t PLUGIN_CALL get_wpcol()
{
    if (rt_startup_failed()) return 0;
    return get_wpcol(embers);
}
