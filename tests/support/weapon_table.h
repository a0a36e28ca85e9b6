// weapon_table.h - the four weapons side by side: the constants each hands
// the kit's shot list, and what a test of a shared behaviour needs to know
// of each (how many shots a fire appends, what a hit adds, what a draw
// leaves behind, where a draw shows the shots).
#pragma once

#include "gl_recorder.h"    // glrec: the draw streams the shot readers take apart
#include "kit_probe.h"      // ProbeSweepRules, ProbeHitRules, ProbeGunRules
#include "particle_batch.h" // draw_batch: Velstra's bolts show only as trail particles
#include "plugin_host.h"    // WeaponFixture

#include <cmath>   // cos, sin: a trail particle lies 5 behind its bolt
#include <cstddef> // size_t
#include <cstdint> // int32_t
#include <vector>  // the shot positions a draw shows

//----------------------------------------------------------------------------
// Rows
//----------------------------------------------------------------------------

// The constants a weapon hands the kit's shot list, as the kit takes them.
// A weapon without the firing steps has all-zero gun rules.
struct WeaponRules {
    const char *name;
    ProbeSweepRules sweep;
    ProbeHitRules hit;
    ProbeGunRules gun;
};

// Where a draw shows one shot.
struct ShotPoint {
    double x, y;
};

// Draws once (or twice) and gives where each shot in the list is now, in
// list order; `heading` is the shots' heading in degrees, where the draw
// shows only something behind them.
using ShotReader = std::vector<ShotPoint> (*)(WeaponFixture &w, double heading);

// One weapon: its kit constants (`rules.name` is also its library's name,
// as WeaponFixture loads it) and its share of the common behaviours.
struct WeaponRow {
    WeaponRules rules;
    int32_t shots_per_fire; // records one wp_add_new appends
    bool reports_owner;     // a hit gives the shot's owner (else 1)
    float start_x, start_y; // the first shot of a ship at the origin, heading 0
    bool particles;         // a draw opens with a particle batch
    int32_t fire_particles; // particles the first draw after a fire shows
    int32_t hit_particles;  // particles each striking shot adds
    const char *texture;    // the start-up texture every draw binds (or none)
    const char *empty_draw; // the stream of a draw with nothing fired, but the bind
    bool texturing_after;   // GL_TEXTURE_2D as every draw leaves it
    ShotReader shots;       // guns only: where a draw shows the shots
    double shot_tolerance;  // how far off the reader may see a shot; 0: it
                            // sees the shot's own f32 fields
};

// True for the weapons that fire through the shared gate and muzzles.
inline bool is_gun(const WeaponRow &row) { return row.rules.gun.reload_frames > 0; }

//----------------------------------------------------------------------------
// Shot readers
//----------------------------------------------------------------------------

// Drusk draws each bullet as a line, tail then head; the head is the bullet.
inline std::vector<ShotPoint> drusk_shots(WeaponFixture &w, double)
{
    glrec::start();
    w.api.dr_fig_lib();
    const auto vertices = glrec::only(glrec::stop(), "glVertex2f");
    std::vector<ShotPoint> out;
    for (size_t i = 1; i < vertices.size(); i += 2) out.push_back({vertices[i].args[0], vertices[i].args[1]});
    return out;
}

// Tormak translates each rocket's quad to the rocket.
inline std::vector<ShotPoint> tormak_shots(WeaponFixture &w, double)
{
    glrec::start();
    w.api.dr_fig_lib();
    std::vector<ShotPoint> out;
    for (const GlCall &c : glrec::only(glrec::stop(), "glTranslatef")) out.push_back({c.args[0], c.args[1]});
    return out;
}

// Velstra shows a bolt only by its trail: one draw emits a particle 5 behind
// every bolt, the next draws them last in its batch.
inline std::vector<ShotPoint> velstra_shots(WeaponFixture &w, double heading)
{
    const size_t n = size_t(w.api.get_wpcol());
    w.api.dr_fig_lib();
    const auto batch = draw_batch(w.api);
    if (batch.size() < n) {
        ADD_FAILURE() << "a draw showed " << batch.size() << " particles for " << n << " bolts";
        return {};
    }
    const double h = heading * M_PI / 180;
    std::vector<ShotPoint> out;
    for (size_t i = batch.size() - n; i < batch.size(); ++i)
        out.push_back({batch[i].x + 5 * std::cos(h), batch[i].y + 5 * std::sin(h)});
    return out;
}

//----------------------------------------------------------------------------
// The table
//----------------------------------------------------------------------------

// 24 cos 30: the muzzles lie 24 from a ship's centre, 30 degrees either side.
inline constexpr float kMuzzleX = float(24 * 0.86602540378443864676);

// The particle batch of an empty draw, between texturing off and on again.
inline constexpr const char *kEmptyBatch =
    "glDisable(3553) glDepthMask(0) glBegin(7) glEnd() glDepthMask(1) glEnable(3553) ";

// In the order the kit's recorded workloads run them.
inline constexpr WeaponRow kWeapons[] = {
    {.rules = {"Tormak", {0.7f, 0.999f, 0.205f, 1}, {5.0f, 45.0f, 4.0f, 1}, {10.0f, 10.0f, 6, 0.3f}},
     .shots_per_fire = 1,
     .reports_owner = true,
     .start_x = kMuzzleX,
     .start_y = -12,
     .particles = true,
     .fire_particles = 0, // the smoke a draw emits shows at the next
     .hit_particles = 51,
     .texture = "Rocket.tga",
     .empty_draw = kEmptyBatch,
     .texturing_after = true,
     .shots = tormak_shots,
     .shot_tolerance = 0},
    {.rules = {"Quenral", {1.0L, 0.99L, 0.0L, 0}, {2.0L, 15.0L, 1.0L, 0}, {0, 0, 0, 0}},
     .shots_per_fire = 46, // fragments, thrown from the ship's centre
     .reports_owner = false,
     .start_x = 0,
     .start_y = 0,
     .particles = true,
     .fire_particles = 101, // the flash
     .hit_particles = 21,
     .texture = nullptr,
     .empty_draw = kEmptyBatch,
     .texturing_after = true,
     .shots = nullptr,
     .shot_tolerance = 0},
    {.rules = {"Velstra", {1.0L, 0.993L, 0.355L, 1}, {3.0L, 20.0L, 40.0L, 1}, {5.0L, 5.0L, 5, 0.1L}},
     .shots_per_fire = 1,
     .reports_owner = true,
     .start_x = kMuzzleX,
     .start_y = -12,
     .particles = true,
     .fire_particles = 0, // the trail a draw emits shows at the next
     .hit_particles = 0,
     .texture = nullptr,
     .empty_draw = kEmptyBatch,
     .texturing_after = true,
     .shots = velstra_shots,
     .shot_tolerance = 1e-4}, // through an f32 particle and back
    {.rules = {"Drusk", {1.0L, 0.9L, 2.455L, 1}, {3.0L, 5.0L, 20.0L, 1}, {4.0L, 3.0L, 5, 0.1L}},
     .shots_per_fire = 1,
     .reports_owner = true,
     .start_x = kMuzzleX,
     .start_y = -12,
     .particles = false,
     .fire_particles = 0,
     .hit_particles = 0,
     .texture = nullptr,
     .empty_draw = "glDisable(3553) glBegin(1) glEnd() ",
     .texturing_after = false,
     .shots = drusk_shots,
     .shot_tolerance = 0},
};
