// quenral.cpp - Quenral, the burst weapon: every call throws 46 fragments in
// random directions from the ship's centre, with a yellow flash. It tests and
// costs nothing. Fragments have no image: each draw call trails one pale
// yellow particle per fragment, and a struck fragment bursts into sparks.
//
// Module state: the fragment list, one particle system, and the current
// colour and colour step every emitted particle takes. The hit test's sparks
// use the current pair as it stands, so they show the colours of whichever of
// the burst and the draw call set it last.
#include "TGLObject.h" // the shot list, sweep and hit test
#include "particle.h"  // flash, trails and sparks
#include "rt_plugin.h" // PLUGIN_EXPORT, start-up guard
#include "rt_random.h" // directions and speeds
#include "rt_trig.h"   // rt_sincosl

#include <GL/gl.h> // texturing off around the particle batch

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
// Fragments only drift: no push along a heading, no knock-back (knock_div is
// never used). The drag keeps all its extended digits.
static constexpr SweepRules quenral_sweep{1.0L, 0.99L, 0.0L, false};
static constexpr HitRules quenral_hit{2.0L, 15.0L, 1.0L, false};

static constexpr int fragments_per_burst = 46;
static constexpr uint32_t fragment_speed_steps = 40; // 2.0 .. 5.9 in steps of 0.1
static constexpr long double fragment_speed_unit = 10.0L;
static constexpr long double fragment_speed_min = 2.0L;
static constexpr long double ship_velocity_share = 0.6L;
static constexpr long double life_per_speed = 6.0L; // faster fragments fly longer

static constexpr int flash_particles = 101;
static constexpr uint32_t flash_speed_steps = 30; // 0.3 .. 3.2
static constexpr long double flash_speed_unit = 10.0L;
static constexpr long double flash_speed_min = 0.3L;
static constexpr float flash_size = 5.0f;
static constexpr float flash_damping = 0.98f;

static constexpr long double trail_share = 0.5L; // half the fragment's velocity
static constexpr long double trail_speed = 0.5L; // plus a random kick this fast
static constexpr float trail_size = 6.0f;
static constexpr float trail_damping = 0.93f;

static constexpr int sparks_per_hit = 21;
static constexpr uint32_t spark_speed_steps = 50; // 0.1 .. 1.08
static constexpr long double spark_speed_unit = 50.0L;
static constexpr long double spark_speed_min = 0.1L;
static constexpr float spark_size = 5.0f;
static constexpr float spark_damping = 0.999f;

static constexpr uint32_t full_circle = 360; // directions in whole degrees

static constexpr TParticleColor flash_color{1.0f, 1.0f, 0.0f, 0.5f};
static constexpr TParticleColor flash_step{0.0f, 0.02f, 0.01f, 0.01f};
static constexpr TParticleColor trail_color{0.9f, 0.9f, 0.4f, 0.5f};
static constexpr TParticleColor trail_step{0.0f, 0.03f, 0.03f, 0.02f};

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static TShotList<int64_t> fragments;
constinit static TParticlGL particles; // empty from load on; its arrays go at unload
static TParticleColor current_color;
static TParticleColor current_step;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// A random speed: `min` + U(steps) / `unit`, stored to f32 before use.
static float random_speed(uint32_t steps, long double unit, long double min)
{
    return static_cast<float>(static_cast<long double>(rt_random(steps)) / unit + min);
}

// Emits a particle with the current pair at (x, y), thrown from (vx, vy) by
// `speed` backwards along `degrees`.
static void emit(float x, float y, long double vx, long double vy, long double degrees, long double speed, float size,
                 float damping)
{
    const RtSinCos a = rt_sincosl(deg_to_rad(degrees));
    particles.AddParticle(current_color, current_step, x, y, static_cast<float>(vx - speed * a.cos),
                          static_cast<float>(vy - speed * a.sin), size, damping);
}

//----------------------------------------------------------------------------
// Start-up
//----------------------------------------------------------------------------
// The particle system is the only module object; the current colour and
// colour step stay 0 until the first burst or draw call.
void plugin_startup() {}

//----------------------------------------------------------------------------
// Exports
//----------------------------------------------------------------------------

// Moves the particles one step, then every fragment, dropping the dead ones.
PLUGIN_EXPORT void PLUGIN_CALL rs_inv_lib()
{
    if (rt_startup_failed()) return;
    particles.Update();
    shot_sweep(fragments, quenral_sweep);
}

// Draws the particles untextured, then trails one particle per fragment; the
// new particles show from the next call.
PLUGIN_EXPORT void PLUGIN_CALL dr_fig_lib()
{
    if (rt_startup_failed()) return;
    glDisable(GL_TEXTURE_2D);
    particles.Draw();
    glEnable(GL_TEXTURE_2D);
    current_color = trail_color;
    const int32_t n = static_cast<int32_t>(fragments.shot_count);
    for (int32_t i = 0; i < n; ++i) {
        const TShotRec &f = fragments.shots[static_cast<size_t>(i)];
        current_step = trail_step;
        const uint32_t a = rt_random(full_circle);
        emit(f.x, f.y, trail_share * f.vx, trail_share * f.vy, a, trail_speed, trail_size, trail_damping);
    }
}

// Hit test of every fragment against one ship: 1 when any struck, else -1.
// No knock-back; each struck fragment bursts into sparks.
PLUGIN_EXPORT int32_t PLUGIN_CALL cd_wep_tst(TShipRec *ship)
{
    if (rt_startup_failed()) return -1;
    // Fragments carry owner 0, so any result but -1 is a hit.
    const int32_t owner = shot_hit_test(fragments, *ship, quenral_hit, [](TShotRec &f) {
        for (int k = 0; k < sparks_per_hit; ++k) {
            const uint32_t a = rt_random(full_circle);
            const float s = random_speed(spark_speed_steps, spark_speed_unit, spark_speed_min);
            emit(f.x, f.y, f.vx, f.vy, a, s, spark_size, spark_damping);
        }
    });
    return owner == -1 ? -1 : 1;
}

// Throws one burst from the ship's centre, whatever its state; always fires
// and leaves the record as it was.
PLUGIN_EXPORT uint8_t PLUGIN_CALL wp_add_new(TShipRec *ship)
{
    if (rt_startup_failed()) return 0;
    for (int k = 0; k < fragments_per_burst; ++k) {
        TShotRec &f = shot_append(fragments);
        const uint32_t a = rt_random(full_circle);
        const float s = random_speed(fragment_speed_steps, fragment_speed_unit, fragment_speed_min);
        const RtSinCos heading = rt_sincosl(deg_to_rad(a));
        f.vx = static_cast<float>(s * heading.cos + ship_velocity_share * ship->vx);
        f.vy = static_cast<float>(s * heading.sin + ship_velocity_share * ship->vy);
        f.life = static_cast<float>(s * life_per_speed);
        f.x = ship->x;
        f.y = ship->y;
    }
    current_color = flash_color;
    current_step = flash_step;
    for (int k = 0; k < flash_particles; ++k) {
        const uint32_t a = rt_random(full_circle);
        const float s = random_speed(flash_speed_steps, flash_speed_unit, flash_speed_min);
        emit(ship->x, ship->y, ship->vx, ship->vy, a, s, flash_size, flash_damping);
    }
    return 1;
}

PLUGIN_EXPORT void PLUGIN_CALL reset_lib() {}

PLUGIN_EXPORT void PLUGIN_CALL clear_lib() {}

// Fragments in the list (low 32 bits of the count).
PLUGIN_EXPORT int32_t PLUGIN_CALL get_wpcol()
{
    if (rt_startup_failed()) return 0;
    return get_wpcol(fragments);
}
