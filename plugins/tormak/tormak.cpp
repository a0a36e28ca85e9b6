// tormak.cpp - Tormak, the rocket weapon: textured rockets that leave the
// ship's two muzzles in turn, accelerate along their heading, trail smoke and
// burst into sparks when they strike.
//
// Module state: the rocket list, the rocket texture ("Rocket.tga", loaded at
// start-up), one particle system for smoke and bursts, and the two colours
// every particle of this weapon is emitted with. The generator is never
// seeded, so spreads and jitters repeat from load to load.
#include "TGLObject.h" // the rocket list, sweep, hit test and firing steps
#include "TextureGL.h" // the rocket picture
#include "genom.h"     // deg_to_rad
#include "particle.h"  // smoke trails and hit bursts
#include "rt_plugin.h" // PLUGIN_EXPORT, start-up guard
#include "rt_random.h" // launch spread and particle jitter
#include "rt_trig.h"   // rt_sincosl

#include <GL/gl.h> // the rockets are textured GL_QUADS

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
// All of them are single precision; the f32 literals widen exactly to the
// long double arithmetic of the kit.
static constexpr SweepRules rocket_sweep{0.7f, 0.999f, 0.205f, true};
static constexpr HitRules rocket_hit{5.0f, 45.0f, 4.0f, true};
static constexpr GunRules rocket_gun{10.0f, 10.0f, 6, 0.3f};

static constexpr uint32_t spread_range = 10; // launch spread U(10) - 5: -5 .. +4 degrees
static constexpr int32_t spread_offset = 5;

static constexpr int smoke_per_rocket = 3;  // per rocket and draw call
static constexpr uint32_t smoke_range = 50; // smoke spread U(50) - 25: -25 .. +24 degrees
static constexpr int32_t smoke_offset = 25;
static constexpr float smoke_speed = 0.8f; // ejected backwards, against the heading

static constexpr int burst_particles = 51;    // per struck rocket
static constexpr uint32_t burst_angles = 360; // any direction around the heading
static constexpr uint32_t burst_steps = 50;   // speed U(50) / 15 + 0.3
static constexpr float burst_step_div = 15.0f;
static constexpr float burst_min_speed = 0.3f;

static constexpr float particle_size = 5.0f;
static constexpr float particle_damping = 0.98f;

static constexpr float fade_divisor = 20.0f; // opacity life / 20: opaque until life 20

static constexpr int32_t rocket_mag_filter = 9728; // GL_NEAREST
static constexpr int32_t rocket_min_filter = 9987; // GL_LINEAR_MIPMAP_LINEAR

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static TShotList<int32_t> rockets;
static TTextureGL rocket_texture;
static TParticlGL particles;
static TParticleColor smoke_colour; // pale yellow, half transparent
static TParticleColor smoke_fade;   // turns it red and clears it in 34 updates

//----------------------------------------------------------------------------
// Start-up
//----------------------------------------------------------------------------
void plugin_startup()
{
    smoke_colour = TParticleColor{1.0f, 1.0f, 0.5f, 0.5f};
    smoke_fade = TParticleColor{0.0f, 0.06f, 0.06f, 0.015f};
    // A missing file stops start-up here and fails the load.
    rocket_texture.LoadTGA("Rocket.tga", rocket_mag_filter, rocket_min_filter);
    // The particle system and the rocket list start empty, as their zero
    // initialisation leaves them.
}

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// One particle at the rocket: the rocket's velocity less `speed` along its
// heading turned by `turn` degrees (smoke and sparks fly backwards).
static void emit(const TShotRec &rocket, long double speed, long double turn)
{
    const RtSinCos a = rt_sincosl(deg_to_rad(static_cast<long double>(rocket.angle) + turn));
    particles.AddParticle(smoke_colour, smoke_fade, rocket.x, rocket.y, static_cast<float>(rocket.vx - speed * a.cos),
                          static_cast<float>(rocket.vy - speed * a.sin), particle_size, particle_damping);
}

// The burst of a struck rocket: for each particle the direction, then the speed.
static void hit_burst(const TShotRec &rocket)
{
    for (int k = 0; k < burst_particles; ++k) {
        const long double turn = rt_random(burst_angles);
        const long double speed = rt_random(burst_steps) / static_cast<long double>(burst_step_div) + burst_min_speed;
        emit(rocket, speed, turn);
    }
}

//----------------------------------------------------------------------------
// Exports
//----------------------------------------------------------------------------

// Moves the particles, then every rocket, and drops the dead rockets.
PLUGIN_EXPORT void PLUGIN_CALL rs_inv_lib()
{
    if (rt_startup_failed()) return;
    particles.Update();
    shot_sweep(rockets, rocket_sweep);
}

// Draws the particles untextured, then every rocket as a textured quad with
// three new smoke particles behind it (first drawn by the next call).
PLUGIN_EXPORT void PLUGIN_CALL dr_fig_lib()
{
    if (rt_startup_failed()) return;
    glDisable(GL_TEXTURE_2D);
    particles.Draw();
    glEnable(GL_TEXTURE_2D);
    rocket_texture.Bind();
    const int32_t n = rockets.shot_count;
    for (int32_t i = 0; i < n; ++i) {
        const TShotRec &r = rockets.shots[static_cast<size_t>(i)];
        for (int k = 0; k < smoke_per_rocket; ++k) {
            const int32_t turn = static_cast<int32_t>(rt_random(smoke_range)) - smoke_offset;
            emit(r, smoke_speed, turn);
        }
        glColor4f(1, 1, 1, static_cast<float>(r.life / static_cast<long double>(fade_divisor)));
        glPushMatrix();
        glTranslatef(r.x, r.y, 0);
        glRotatef(r.angle, 0, 0, 1);
        // The picture's s axis runs along the heading: s = 1 at the nose.
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1);
        glVertex2f(-1, 10);
        glTexCoord2f(1, 1);
        glVertex2f(19, 10);
        glTexCoord2f(1, 0);
        glVertex2f(19, -10);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -10);
        glEnd();
        glPopMatrix();
    }
}

// Hit test of every rocket against one ship; owner of the last hit or -1.
PLUGIN_EXPORT int32_t PLUGIN_CALL cd_wep_tst(TShipRec *ship)
{
    if (rt_startup_failed()) return -1;
    return shot_hit_test(rockets, *ship, rocket_hit, [](TShotRec &rocket) { hit_burst(rocket); });
}

// Fires one rocket when the ship may fire, its heading spread after the append.
PLUGIN_EXPORT uint8_t PLUGIN_CALL wp_add_new(TShipRec *ship)
{
    if (rt_startup_failed()) return 0;
    return fire_gun(rockets, *ship, rocket_gun,
                    [] { return static_cast<int32_t>(rt_random(spread_range)) - spread_offset; });
}

PLUGIN_EXPORT void PLUGIN_CALL reset_lib() {}

PLUGIN_EXPORT void PLUGIN_CALL clear_lib() {}

// Rockets in the list, struck and expired ones included until the next step.
PLUGIN_EXPORT int32_t PLUGIN_CALL get_wpcol()
{
    if (rt_startup_failed()) return 0;
    return get_wpcol(rockets);
}
