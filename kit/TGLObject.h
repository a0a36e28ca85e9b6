// TGLObject.h - the shot record and the shot list every weapon keeps.
//
// A weapon plug-in holds one TShotList as module state and drives it with the
// operations below: the per-frame sweep, the hit test and, for the three gun
// weapons, the firing steps. Each weapon passes its own constants (as long
// double: the extended ones keep all their digits, the f32 ones convert
// exactly) and its own hit effect. Every step stores its result to its f32
// field before a later step reads it.
#pragma once

#include "genom.h"    // get_dist, deg_to_rad
#include "rt_array.h" // the list's storage
#include "shiprec.h"  // TShipRec

#include <cmath>   // cosl, sinl
#include <cstdint> // field widths

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// One shot: the first ten 32-bit fields of TShipRec, place for place.
struct TShotRec {
    float x;
    float y;
    float vx;
    float vy;
    int32_t owner; // id of the firing ship
    float angle;   // heading the sweep pushes along, degrees
    int32_t unused_6;
    int32_t unused_7;
    float hit;  // 0 in flight, -1 once it has struck
    float life; // dead once below 0
};
static_assert(sizeof(TShotRec) == 40, "ten 32-bit fields");

// Exchanges two whole shot records.
void swap_shot(TShotRec &a, TShotRec &b);

// The list of shots in flight. `shot_count` is i32 in the gun weapons and
// 64-bit in the burst weapon; `shots` always holds exactly that many records.
// Records move on every append and removal: hold no reference across one.
template <typename CountT> struct TShotList {
    RtArray<TShotRec> shots;
    CountT shot_count = 0;

    // The list is released when its plug-in is unloaded.
    ~TShotList() { shots.release(); }
};

// Constants of the per-frame sweep.
struct SweepRules {
    long double life_step;
    long double drag;
    long double accel;
    bool push; // false: no push along the heading at all (the burst weapon)
};

// Constants of the hit test.
struct HitRules {
    long double hit_margin;
    long double damage;
    long double knock_div;
    bool knock_back; // false: the ship's velocity is not touched
};

// Constants of the gun weapons' firing steps.
struct GunRules {
    long double energy_min;
    long double energy_cost;
    int32_t reload_frames;
    long double recoil;
};

// Distance of both muzzles from the ship's edge, in all three gun weapons.
constexpr long double muzzle_gap = 10.0L;
// Life of a new gun shot.
constexpr float gun_shot_life = 100.0f;

//----------------------------------------------------------------------------
// Shot list operations
//----------------------------------------------------------------------------

// Appends one all-zero record and returns it.
template <typename CountT> TShotRec &shot_append(TShotList<CountT> &list)
{
    TShotRec &shot = list.shots.grow();
    ++list.shot_count;
    return shot;
}

// Removes record i: the last record takes its place.
template <typename CountT> void shot_remove(TShotList<CountT> &list, size_t i)
{
    const size_t last = list.shots.length - 1;
    swap_shot(list.shots[i], list.shots[last]);
    --list.shot_count;
    list.shots.shrink();
}

// A shot flies while it has not struck and has life left (0 included).
inline bool shot_alive(const TShotRec &shot) { return shot.hit >= 0 && shot.life >= 0; }

// The per-frame pass: drops every dead shot (the record moved into its place
// is examined in this same pass) and moves every live one.
template <typename CountT> void shot_sweep(TShotList<CountT> &list, const SweepRules &rules)
{
    for (int64_t i = 0; i < static_cast<int64_t>(list.shot_count); ++i) {
        TShotRec &s = list.shots[static_cast<size_t>(i)];
        if (!shot_alive(s)) {
            shot_remove(list, static_cast<size_t>(i));
            --i;
            continue;
        }
        s.life = static_cast<float>(s.life - rules.life_step);
        s.vx = static_cast<float>(s.vx * rules.drag);
        s.x = static_cast<float>(static_cast<long double>(s.x) + s.vx);
        s.vy = static_cast<float>(s.vy * rules.drag);
        s.y = static_cast<float>(static_cast<long double>(s.y) + s.vy);
        if (rules.push) {
            const long double heading = deg_to_rad(s.angle);
            s.vx = static_cast<float>(s.vx + rules.accel * cosl(heading));
            s.vy = static_cast<float>(s.vy + rules.accel * sinl(heading));
        }
    }
}

// Tests every shot against one ship. A shot closer than radius + hit_margin
// to a living ship strikes it: damage, knock-back, the shot marked struck and
// then `on_hit(shot)`, the weapon's own effect. Struck shots still strike
// until the next sweep. Returns the owner of the last striking shot, or -1.
template <typename CountT, typename OnHit>
int32_t shot_hit_test(TShotList<CountT> &list, TShipRec &ship, const HitRules &rules, OnHit on_hit)
{
    int32_t result = -1;
    const int32_t n = static_cast<int32_t>(list.shot_count);
    for (int32_t i = 0; i < n; ++i) {
        TShotRec &s = list.shots[static_cast<size_t>(i)];
        const float d = get_dist(ship.x, ship.y, s.x, s.y);
        if (d < ship.radius + rules.hit_margin && ship.alive) {
            result = s.owner;
            ship.hull = static_cast<float>(ship.hull - rules.damage);
            if (rules.knock_back) {
                ship.vx = static_cast<float>(ship.vx + s.vx / rules.knock_div);
                ship.vy = static_cast<float>(ship.vy + s.vy / rules.knock_div);
            }
            s.hit = -1.0f;
            on_hit(s);
        }
    }
    return result;
}

// Hit test without an effect of its own.
template <typename CountT> int32_t shot_hit_test(TShotList<CountT> &list, TShipRec &ship, const HitRules &rules)
{
    return shot_hit_test(list, ship, rules, [](TShotRec &) {});
}

// The number of shots, as the export reports it (low 32 bits).
template <typename CountT> int32_t get_wpcol(const TShotList<CountT> &list)
{
    return static_cast<int32_t>(list.shot_count);
}

//----------------------------------------------------------------------------
// Firing steps of the gun weapons
//----------------------------------------------------------------------------

// Refuses while reloading, when dead, or without more energy than energy_min.
bool fire_gate(const TShipRec &ship, long double energy_min);

// Start point of a new shot: radius + muzzle_gap from the centre, on the side
// the (already flipped) gun_side picks.
void muzzle_point(const TShipRec &ship, float &x, float &y);

// Pushes the ship backwards along its heading.
void apply_recoil(TShipRec &ship, long double recoil);

// The firing steps: gate, cost, reload and gun side, the new shot (heading
// plus `spread()`, drawn after the append), recoil and muzzle. Returns 1 when
// a shot was fired.
template <typename CountT, typename Spread>
uint8_t fire_gun(TShotList<CountT> &list, TShipRec &ship, const GunRules &rules, Spread spread)
{
    if (!fire_gate(ship, rules.energy_min)) return 0;
    ship.reload = rules.reload_frames;
    ship.energy = static_cast<float>(ship.energy - rules.energy_cost);
    ship.gun_side ^= 1;
    TShotRec &s = shot_append(list);
    s.angle = static_cast<float>(static_cast<long double>(spread()) + ship.angle);
    s.vx = ship.vx;
    s.vy = ship.vy;
    s.owner = ship.id;
    s.life = gun_shot_life;
    apply_recoil(ship, rules.recoil);
    muzzle_point(ship, s.x, s.y);
    return 1;
}

// Firing steps with no spread.
template <typename CountT> uint8_t fire_gun(TShotList<CountT> &list, TShipRec &ship, const GunRules &rules)
{
    return fire_gun(list, ship, rules, [] { return 0; });
}
