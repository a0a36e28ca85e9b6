/* host_ship.h - a ship record as a host makes one without a ship plug-in:
 * the values a spawn gives, a living ship at rest. Shared by the tests,
 * plugin-check, the benchmarks and the C hosts (the scenarios, the Windows
 * test host, the exports' timing), which drive plug-ins on records of their
 * own. C and C++ alike. */
#ifndef HOST_SHIP_H
#define HOST_SHIP_H

#include "shiprec.h" /* TShipRec */

#include <stddef.h> /* offsetof, size_t */
#ifndef __cplusplus
#include <stdbool.h> /* bool */
#endif

/* A living ship at (x, y) with heading `angle`: radius 14, hull and energy
 * 100, gun angle 150, velocity and spin 0, no input. `weapons` is untouched. */
static inline void host_ship_spawned(TShipRec *r, float x, float y, float angle, int32_t id)
{
    r->x = x;
    r->y = y;
    r->vx = 0.0f;
    r->vy = 0.0f;
    r->id = id;
    r->angle = angle;
    r->spin = 0.0f;
    r->radius = 14.0f;
    r->hull = 100.0f;
    r->energy = 100.0f;
    r->alive = 1;
    r->gun_side = 0;
    r->weapon = 0;
    r->gun_angle = 150;
    r->reload = 0;
    r->thrust = 0;
    r->turn_neg = 0;
    r->turn_pos = 0;
}

/* True for the bytes of the contract's record that no plug-in reads or
 * writes (42-43, the block after `weapons`, 105). */
static inline bool host_record_byte_unused(size_t i)
{
    return i == 42 || i == 43 || (i >= offsetof(TShipRec, unused_block) && i < 104) || i == 105;
}

#endif
