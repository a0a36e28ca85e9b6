// host_ship.h - a ship record as a host makes one without a ship plug-in:
// the values a spawn gives, a living ship at rest. Shared by the tests and
// plugin-check, which drive weapons on records of their own.
#pragma once

#include "shiprec.h" // TShipRec

#include <cstddef> // offsetof, size_t

// A living ship at (x, y) with heading `angle`: radius 14, hull and energy
// 100, gun angle 150, velocity and spin 0, no input. `weapons` is untouched.
inline void host_ship_spawned(TShipRec &r, float x, float y, float angle, int32_t id)
{
    r.x = x;
    r.y = y;
    r.vx = 0;
    r.vy = 0;
    r.id = id;
    r.angle = angle;
    r.spin = 0;
    r.radius = 14;
    r.hull = 100;
    r.energy = 100;
    r.alive = 1;
    r.gun_side = 0;
    r.weapon = 0;
    r.gun_angle = 150;
    r.reload = 0;
    r.thrust = 0;
    r.turn_neg = 0;
    r.turn_pos = 0;
}

// True for the bytes of the contract's record that no plug-in reads or
// writes (42-43, the block after `weapons`, 105).
inline bool host_record_byte_unused(size_t i)
{
    return i == 42 || i == 43 || (i >= offsetof(TShipRec, unused_block) && i < 104) || i == 105;
}
