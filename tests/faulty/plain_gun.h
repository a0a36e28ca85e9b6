// plain_gun.h - the plain gun weapon every test-only weapon is built on
// (faulty.cpp here, and tests/hostile's weapons): its rules, its shot list
// and the plain work of each export, so that each misbehaving weapon's
// source says only how it misbehaves. Included by one source per weapon.
#pragma once

#include "TGLObject.h" // the shot list and the gun's steps

#include <GL/gl.h> // shots as points

#include <cstdint> // the shot list's counts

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
// The exports' plain work
//----------------------------------------------------------------------------
// rs_inv_lib: the shots move.
static inline void plain_gun_sweep() { shot_sweep(shots, sweep); }

// dr_fig_lib: each shot a point.
static inline void plain_gun_draw()
{
    glBegin(GL_POINTS);
    for (int32_t i = 0; i < shots.shot_count; ++i) glVertex2f(shots.shots[size_t(i)].x, shots.shots[size_t(i)].y);
    glEnd();
}

// cd_wep_tst: the shot that hit the ship, or -1.
static inline int32_t plain_gun_hit(TShipRec &ship) { return shot_hit_test(shots, ship, hit); }

// wp_add_new: 1 when the ship fired.
static inline uint8_t plain_gun_fire(TShipRec &ship) { return fire_gun(shots, ship, gun); }

// get_wpcol: the shots in flight.
static inline int32_t plain_gun_count() { return get_wpcol(shots); }
