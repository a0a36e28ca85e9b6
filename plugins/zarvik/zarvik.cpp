// zarvik.cpp - Zarvik, the ship: where a ship spawns, how it drifts, turns
// and thrusts under damping with exhaust and jet particles, how its energy
// recharges, how it dies, counts down in real time and respawns in a burst,
// and how it is drawn (a textured 32 x 32 quad turned to its heading).
//
// Everything about a ship lives in the host's record; module state is only
// the ship texture, the particle system every ship shares, the last frame
// time and the generator, seeded from the clock at load.
#include "TextureGL.h" // the ship's picture
#include "genom.h"     // deg_to_rad
#include "particle.h"  // exhaust, jets and respawn bursts
#include "rt_plugin.h" // PLUGIN_EXPORT, start-up guard
#include "rt_os.h"     // the clock: the seed
#include "rt_random.h" // U(n)
#include "rt_trig.h"   // rt_cosl, rt_sinl

#include <GL/gl.h>

#include <cstdint> // record field widths

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
using ld = long double; // every formula is evaluated in x87 extended precision

static const char *const ship_texture_file = "zarvik.tga";
static constexpr int32_t texture_mag_filter = 9728; // GL_NEAREST
static constexpr int32_t texture_min_filter = 9987; // GL_LINEAR_MIPMAP_LINEAR

// Spawn
static constexpr uint32_t spawn_jitter_range = 1000; // offsets -500 .. +499
static constexpr ld spawn_jitter_offset = 500.0L;
static constexpr uint32_t spawn_angle_range = 360;
static constexpr int32_t spawn_gun_angle = 150;
static constexpr float spawn_radius = 14.0f;
static constexpr float spawn_hull = 100.0f;
static constexpr float spawn_energy = 100.0f;

// Per-frame step
static constexpr ld energy_recharge = 0.35L;
static constexpr float hull_max = 100.0f;
static constexpr float energy_max = 100.0f;
static constexpr float energy_min = 1.0f;
static constexpr float hull_at_death = 1.0f; // the respawn timer starts here
static constexpr ld drag = 0.98L;
static constexpr float spin_limit = 3.0f;
static constexpr ld spin_damping = 0.99L;
static constexpr ld jet_spin = 0.08L;
static constexpr ld twin_jet_push = 0.04L; // both jets together push forward

// Main engine: three particles ten units behind the centre, then thrust.
static constexpr int engine_particles = 3;
static constexpr TParticleColor engine_color{1.0f, 1.0f, static_cast<float>(0.5L), static_cast<float>(0.5L)};
static constexpr TParticleColor engine_fade{0.0f, static_cast<float>(0.02L), static_cast<float>(0.01L),
                                            static_cast<float>(0.008L)};
static constexpr uint32_t engine_spread_range = 30; // degrees -15 .. +14
static constexpr ld engine_spread_offset = 15.0L;
static constexpr ld engine_offset = 10.0L;
static constexpr ld engine_carry = 1.1L; // share of the ship's velocity
static constexpr ld engine_exhaust_speed = 1.5L;
static constexpr uint32_t engine_size_range = 6; // sizes 4 .. 9
static constexpr ld engine_size_min = 4.0L;
static constexpr float engine_damping = static_cast<float>(0.98L);
static constexpr ld engine_thrust = 0.095L;

// Turning jets: one particle per held input, 15 units out at 50 degrees
// off the rear axis; fades faster than the exhaust.
static constexpr TParticleColor jet_color{1.0f, 1.0f, static_cast<float>(0.5L), static_cast<float>(0.5L)};
static constexpr TParticleColor jet_fade{0.0f, static_cast<float>(0.045L), static_cast<float>(0.025L),
                                         static_cast<float>(0.02L)};
static constexpr ld jet_side_pos = 50.0L;
static constexpr ld jet_side_neg = -50.0L;
static constexpr ld jet_offset = 15.0L;
static constexpr uint32_t jet_jitter_range = 10; // degrees -5 .. +4, x and y apart
static constexpr ld jet_jitter_offset = 5.0L;
static constexpr ld jet_exhaust_speed = 1.5L;
static constexpr float jet_size = static_cast<float>(5.5L);
static constexpr float jet_damping = static_cast<float>(0.993L);

// Dead ship: the hull counts up one unit per sixtieth of a second.
static constexpr ld ms_per_frame_at_60 = 16.666666666666666666L;
static constexpr float respawn_above = 100.0f;

// Respawn burst: a ring of 121 particles around the new position.
static constexpr int burst_particles = 121;
static constexpr TParticleColor burst_color{static_cast<float>(0.5L), 1.0f, 1.0f, static_cast<float>(0.7L)};
static constexpr TParticleColor burst_fade{0.0f, static_cast<float>(0.03L), static_cast<float>(0.02L),
                                           static_cast<float>(0.008L)};
static constexpr uint32_t burst_direction_range = 360;
static constexpr uint32_t burst_speed_steps = 10; // speeds 0.1 .. 1.0
static constexpr ld burst_speed_divisor = 10.0L;
static constexpr ld burst_speed_min = 0.1L;
static constexpr uint32_t burst_size_range = 5; // sizes 3 .. 7
static constexpr ld burst_size_min = 3.0L;
static constexpr float burst_damping = static_cast<float>(0.993L);

// Collision damage per on_cdh_lib call.
static constexpr ld contact_damage = 0.666L;

// The drawn ship: a 32 x 32 quad centred on the position.
static constexpr float ship_half_size = 16.0f;

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
constinit static TTextureGL ship_texture;
constinit static TParticlGL particles;
static int32_t frame_ms = 0; // last reset_lib time; 0 keeps the dead from respawning

//----------------------------------------------------------------------------
// Start-up
//----------------------------------------------------------------------------
void plugin_startup()
{
    ship_texture.LoadTGA(ship_texture_file, texture_mag_filter, texture_min_filter);
    // The particle system is constant-initialised: it already stands empty.
    rt_randseed(rt_utc_ms_of_day()); // the UTC time of day in milliseconds
}

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// One draw of U(n) as an extended value, for the formulas.
static ld draw(uint32_t n) { return static_cast<ld>(rt_random(n)); }

static ld cos_deg(ld degrees) { return rt_cosl(deg_to_rad(degrees)); }
static ld sin_deg(ld degrees) { return rt_sinl(deg_to_rad(degrees)); }

// Number of weapon slots: the i32 before element 0; a null list, or a count
// below zero, has none.
static int32_t weapon_count(const TShipRec &ship)
{
    if (!ship.weapons) return 0;
    const int32_t n = ship.weapons[-1];
    return n > 0 ? n : 0;
}

// Places the ship near its current position with a fresh heading and weapon
// and full hull and energy. Velocity, spin, id, reload, gun side and the
// inputs stay as they are. Shared by the export and the respawn, so a
// respawn binds here and nowhere else.
static void spawn(TShipRec &ship)
{
    ship.x = static_cast<float>(ship.x + draw(spawn_jitter_range) - spawn_jitter_offset);
    ship.y = static_cast<float>(ship.y + draw(spawn_jitter_range) - spawn_jitter_offset);
    // The weapon is drawn even for an empty list, so the draws that follow
    // do not depend on the list.
    const int32_t slots = weapon_count(ship);
    ship.weapon = static_cast<int32_t>(rt_random(static_cast<uint32_t>(slots)));
    ship.gun_angle = spawn_gun_angle;
    // The list is the host's: only the slots it has are written.
    for (int32_t i = 0; i < 3 && i < slots; ++i) ship.weapons[i] = i;
    ship.angle = static_cast<float>(draw(spawn_angle_range));
    ship.radius = spawn_radius;
    ship.hull = spawn_hull;
    ship.energy = spawn_energy;
    ship.alive = 1;
}

// Three exhaust particles ten units behind the centre, fanned by up to 15
// degrees and carrying 110 % of the velocity from before this frame's thrust;
// then the thrust.
static void main_engine(TShipRec &ship)
{
    const ld theta = ship.angle;
    for (int i = 0; i < engine_particles; ++i) {
        const ld g = draw(engine_spread_range) - engine_spread_offset;
        const float px = static_cast<float>(ship.x - engine_offset * cos_deg(theta));
        const float py = static_cast<float>(ship.y - engine_offset * sin_deg(theta));
        const float pvx = static_cast<float>(engine_carry * ship.vx - engine_exhaust_speed * cos_deg(theta + g));
        const float pvy = static_cast<float>(engine_carry * ship.vy - engine_exhaust_speed * sin_deg(theta + g));
        const float size = static_cast<float>(draw(engine_size_range) + engine_size_min);
        particles.AddParticle(engine_color, engine_fade, px, py, pvx, pvy, size, engine_damping);
    }
    ship.vx = static_cast<float>(ship.vx + engine_thrust * cos_deg(theta));
    ship.vy = static_cast<float>(ship.vy + engine_thrust * sin_deg(theta));
}

// One jet particle on side `side` (+50 or -50 degrees); the two velocity
// components take separate jitters.
static void jet_particle(const TShipRec &ship, ld side)
{
    const ld theta = ship.angle;
    const float px = static_cast<float>(ship.x - jet_offset * cos_deg(theta + side));
    const float py = static_cast<float>(ship.y - jet_offset * sin_deg(theta + side));
    const ld a = draw(jet_jitter_range);
    const ld b = draw(jet_jitter_range);
    const float pvx = static_cast<float>(ship.vx - jet_exhaust_speed * cos_deg(theta + a - jet_jitter_offset));
    const float pvy = static_cast<float>(ship.vy - jet_exhaust_speed * sin_deg(theta + b - jet_jitter_offset));
    particles.AddParticle(jet_color, jet_fade, px, py, pvx, pvy, jet_size, jet_damping);
}

// A wreck's hull counts up with the reported frame time; above 100 the ship
// respawns near the wreck in a ring of particles.
static void dead_step(TShipRec &ship)
{
    ship.hull = static_cast<float>(ship.hull + static_cast<ld>(frame_ms) / ms_per_frame_at_60);
    if (!(ship.hull > respawn_above)) return;
    spawn(ship);
    const ld theta = ship.angle;
    for (int i = 0; i < burst_particles; ++i) {
        const ld a = draw(burst_direction_range);
        const ld s = draw(burst_speed_steps) / burst_speed_divisor + burst_speed_min;
        const float pvx = static_cast<float>(ship.vx - s * cos_deg(a - theta));
        const float pvy = static_cast<float>(ship.vy - s * sin_deg(a - theta));
        const float size = static_cast<float>(draw(burst_size_range) + burst_size_min);
        particles.AddParticle(burst_color, burst_fade, ship.x, ship.y, pvx, pvy, size, burst_damping);
    }
}

//----------------------------------------------------------------------------
// Exports
//----------------------------------------------------------------------------

// Spawns a ship around the position the host gave it.
PLUGIN_EXPORT void PLUGIN_CALL in_fig_lib(TShipRec *ship)
{
    if (rt_startup_failed()) return;
    spawn(*ship);
}

// Advances one ship one frame: recharge and clamps, death, drift, turning;
// a living ship then obeys its inputs, a dead one counts towards respawn.
PLUGIN_EXPORT void PLUGIN_CALL rs_inv_lib(TShipRec *ship_ptr)
{
    if (rt_startup_failed()) return;
    TShipRec &ship = *ship_ptr;

    ship.energy = static_cast<float>(ship.energy + energy_recharge);
    if (ship.hull > hull_max) ship.hull = hull_max;
    if (ship.energy > energy_max) ship.energy = energy_max;
    if (ship.energy < energy_min) ship.energy = energy_min;
    if (!(ship.hull > 0.0f)) { // from here on the hull is the respawn timer
        ship.hull = hull_at_death;
        ship.alive = 0;
    }

    // The position moves by the already damped velocity.
    ship.vx = static_cast<float>(ship.vx * drag);
    ship.x = static_cast<float>(static_cast<ld>(ship.x) + ship.vx);
    ship.vy = static_cast<float>(ship.vy * drag);
    ship.y = static_cast<float>(static_cast<ld>(ship.y) + ship.vy);

    if (ship.spin > spin_limit) ship.spin = spin_limit;
    if (ship.spin < -spin_limit) ship.spin = -spin_limit;
    ship.spin = static_cast<float>(ship.spin * spin_damping);
    ship.angle = static_cast<float>(static_cast<ld>(ship.angle) + ship.spin);

    if (!ship.alive) { // a wreck drifts and recharges but ignores its inputs
        dead_step(ship);
        return;
    }

    // Spin changes reach the angle next frame, velocity changes the position.
    if (ship.thrust) main_engine(ship);
    if (ship.turn_pos) {
        jet_particle(ship, jet_side_pos);
        ship.spin = static_cast<float>(ship.spin + jet_spin);
    }
    if (ship.turn_neg) {
        jet_particle(ship, jet_side_neg);
        ship.spin = static_cast<float>(ship.spin - jet_spin);
    }
    if (ship.turn_pos && ship.turn_neg) {
        const ld theta = ship.angle;
        ship.vx = static_cast<float>(ship.vx + twin_jet_push * cos_deg(theta));
        ship.vy = static_cast<float>(ship.vy + twin_jet_push * sin_deg(theta));
    }
}

// Draws a living ship as its texture on a 32 x 32 quad turned to its
// heading; texturing and colour are the host's.
PLUGIN_EXPORT void PLUGIN_CALL dr_fig_lib(TShipRec *ship)
{
    if (rt_startup_failed()) return;
    if (!ship->alive) return;
    ship_texture.Bind();
    glPushMatrix();
    glTranslatef(ship->x, ship->y, 0.0f);
    glRotatef(ship->angle, 0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-ship_half_size, ship_half_size);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(ship_half_size, ship_half_size);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(ship_half_size, -ship_half_size);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-ship_half_size, -ship_half_size);
    glEnd();
    glPopMatrix();
}

// Collision damage to the second ship, alive or dead.
PLUGIN_EXPORT void PLUGIN_CALL on_cdh_lib(int32_t /*ignored*/, TShipRec *ship)
{
    if (rt_startup_failed()) return;
    ship->hull = static_cast<float>(ship->hull - contact_damage);
}

// Once per frame: keeps the frame time for the respawn timers, draws the
// particles, then moves them, so new particles show at their emission point.
PLUGIN_EXPORT void PLUGIN_CALL reset_lib(int32_t ms)
{
    if (rt_startup_failed()) return;
    frame_ms = ms;
    particles.Draw();
    particles.Update();
}

PLUGIN_EXPORT void PLUGIN_CALL clear_lib() {}
