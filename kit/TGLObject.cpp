// TGLObject.cpp - the shot record's exchange and the gun weapons' firing
// steps that need no template.
#include "TGLObject.h"

void swap_shot(TShotRec &a, TShotRec &b)
{
    const TShotRec tmp = a;
    a = b;
    b = tmp;
}

bool fire_gate(const TShipRec &ship, long double energy_min)
{
    if (ship.reload > 0) return false;
    if (!ship.alive) return false;
    return ship.energy - energy_min > 0;
}

void muzzle_point(const TShipRec &ship, float &x, float &y)
{
    const long double a = ship.gun_side ? static_cast<long double>(ship.angle) + ship.gun_angle
                                        : static_cast<long double>(ship.angle) - ship.gun_angle;
    const long double reach = ship.radius + muzzle_gap;
    const RtSinCos d = rt_sincosl(deg_to_rad(a));
    x = static_cast<float>(ship.x - reach * d.cos);
    y = static_cast<float>(ship.y - reach * d.sin);
}

void apply_recoil(TShipRec &ship, long double recoil)
{
    const RtSinCos back = rt_sincosl(deg_to_rad(static_cast<long double>(ship.angle) + 180.0L));
    ship.vx = static_cast<float>(ship.vx + recoil * back.cos);
    ship.vy = static_cast<float>(ship.vy + recoil * back.sin);
}
