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
#include "rt_trig.h"  // rt_sincosl
#include "shiprec.h"  // TShipRec

#include <cmath>   // fabs, nextafter, copysign, isfinite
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

// The push the sweep adds to a shot's velocity: accel * cos and accel * sin
// of its heading, in extended precision. A shot's angle never changes once
// it is fired, nor does a weapon's accel, so the push is taken once, at the
// shot's first push, and kept with the shot. Each extended value is kept
// as two doubles, the value rounded and the exact remainder, whose sum in
// extended precision is the value again: two double loads and an add cost
// a sweep far less than one extended load.
struct TShotPush {
    double x, x_rest, y, y_rest;
    bool taken; // false until the first push
};

// The remainder of an extended value `v` once rounded to the double `d`:
// exact for |v| from 2^-1011 up (d lies within a factor of two of v, and
// the difference is a multiple of v's last bit with at most 11 significant
// bits), which every push is: no f32 heading's radians lie near enough a
// multiple of pi/2 for accel times its sine or cosine to come within
// hundreds of binary orders of that. Where it is zero, or v is not
// finite, it is a zero of d's sign, so that d + rest is v bit for bit:
// -0 + -0 is -0, where -0 + 0 would be 0; infinity and not a number stay
// as they are.
inline double push_rest(long double v, double d)
{
    const double rest = std::isfinite(v) ? static_cast<double>(v - d) : 0.0;
    return rest != 0.0 ? rest : std::copysign(0.0, d);
}

// A push of extended components x and y.
inline TShotPush shot_push(long double x, long double y)
{
    const double dx = static_cast<double>(x), dy = static_cast<double>(y);
    return TShotPush{dx, push_rest(x, dx), dy, push_rest(y, dy), true};
}

// Where the shots are, for the hit tests of a frame: the shots by square
// cell (hashed into buckets), each bucket's shots in list order, and the
// shots whose place is not finite, which every hit test looks at. Built by
// the first hit test after the list changed (an append, a removal, a
// sweep); a hit test moves no shot, so one index serves all of a frame's.
struct TShotIndex {
    RtArray<int32_t> order;    // shot numbers, bucket after bucket
    RtArray<uint32_t> starts;  // where each bucket begins in `order`; one more at the end
    RtArray<int32_t> anywhere; // shots whose place is not finite, in list order
    RtArray<int32_t> scratch;  // the shots one hit test looks at
    RtArray<int32_t> boxed;    // the same, bucket after bucket, before their merge
    uint32_t bucket_mask = 0;  // buckets - 1, a power of two less one
    size_t indexed = 0;        // shots in the index
    bool valid = false;

    void release()
    {
        order.release();
        starts.release();
        anywhere.release();
        scratch.release();
        boxed.release();
        valid = false;
    }
};

// The list of shots in flight. `shot_count` is i32 in the gun weapons and
// 64-bit in the burst weapon; `shots` always holds exactly that many records,
// and `pushes` one push per record, moved with it.
// Records move on every append and removal: hold no reference across one.
template <typename CountT> struct TShotList {
    RtArray<TShotRec> shots;
    RtArray<TShotPush> pushes;
    CountT shot_count = 0;
    TShotIndex index;

    // The list is released when its plug-in is unloaded.
    ~TShotList()
    {
        shots.release();
        pushes.release();
        index.release();
    }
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

// Appends one all-zero record (its push not taken yet) and returns it.
template <typename CountT> TShotRec &shot_append(TShotList<CountT> &list)
{
    list.index.valid = false;
    list.pushes.grow();
    TShotRec &shot = list.shots.grow();
    ++list.shot_count;
    return shot;
}

// Removes record i: the last record takes its place.
template <typename CountT> void shot_remove(TShotList<CountT> &list, size_t i)
{
    list.index.valid = false;
    const size_t last = list.shots.length - 1;
    swap_shot(list.shots[i], list.shots[last]);
    list.pushes[i] = list.pushes[last];
    --list.shot_count;
    list.shots.shrink();
    list.pushes.shrink();
}

// A shot flies while it has not struck and has life left (0 included).
inline bool shot_alive(const TShotRec &shot) { return shot.hit >= 0 && shot.life >= 0; }

// The sweep's pass over the list. With `F32Step` the life step is an f32,
// as in every weapon: the f32 difference of two f32 values is then the
// extended one rounded to f32 (the 64-bit extended significand holds more
// than twice the f32's 24 bits and two), taken without an extended load.
template <bool F32Step, typename CountT> void shot_sweep_pass(TShotList<CountT> &list, const SweepRules &rules)
{
    const float life_step32 = static_cast<float>(rules.life_step);
    const long double drag = rules.drag;
    for (int64_t i = 0; i < static_cast<int64_t>(list.shot_count); ++i) {
        TShotRec &s = list.shots[static_cast<size_t>(i)];
        if (!shot_alive(s)) {
            shot_remove(list, static_cast<size_t>(i));
            --i;
            continue;
        }
        s.life = F32Step ? s.life - life_step32 : static_cast<float>(s.life - rules.life_step);
        s.vx = static_cast<float>(s.vx * drag);
        s.x = static_cast<float>(static_cast<long double>(s.x) + s.vx);
        s.vy = static_cast<float>(s.vy * drag);
        s.y = static_cast<float>(static_cast<long double>(s.y) + s.vy);
        if (rules.push) {
            TShotPush &push = list.pushes[static_cast<size_t>(i)];
            if (!push.taken) {
                const RtSinCos heading = rt_sincosl(deg_to_rad(s.angle));
                push = shot_push(rules.accel * heading.cos, rules.accel * heading.sin);
            }
            s.vx = static_cast<float>(s.vx + (static_cast<long double>(push.x) + push.x_rest));
            s.vy = static_cast<float>(s.vy + (static_cast<long double>(push.y) + push.y_rest));
        }
    }
}

// The per-frame pass: drops every dead shot (the record moved into its place
// is examined in this same pass) and moves every live one.
template <typename CountT> void shot_sweep(TShotList<CountT> &list, const SweepRules &rules)
{
    list.index.valid = false; // every shot moves
    if (static_cast<long double>(static_cast<float>(rules.life_step)) == rules.life_step)
        shot_sweep_pass<true>(list, rules);
    else
        shot_sweep_pass<false>(list, rules);
}

// The least f32 not below `v`: v itself when it is an f32, the next f32 up
// otherwise (infinity above the largest); not a number stays so.
inline float f32_at_least(long double v)
{
    float f = static_cast<float>(v);
    if (f < v) f = std::nextafter(f, INFINITY);
    return f;
}

// Lists shorter than this are tested shot by shot: building an index
// would cost more than it saves.
constexpr int32_t shot_index_least = 64;

// A square cell of the index.
struct ShotCell {
    int32_t x, y;
};

// The cell of the place (x, y): each coordinate's floor of v / 64, clamped
// to +-2^30 (clamping keeps neighbours neighbours); not a number gives
// INT32_MIN.
ShotCell shot_index_cells(double x, double y);

// Indexes the `count` shots of `shots`.
void shot_index_build(TShotIndex &index, const TShotRec *shots, size_t count);

// Puts in index.scratch, in ascending order, every shot of the indexed
// `shots` that passes the hit test's box test against (x, y) and `box`, and
// `count` of them; false when the place or the box is such that the whole
// list must be looked at instead.
bool shot_index_near(TShotIndex &index, const TShotRec *shots, float x, float y, float box, size_t &count);

// Tests every shot against one ship. A shot closer than radius + hit_margin
// to a living ship strikes it: damage, knock-back, the shot marked struck and
// then `on_hit(shot)`, the weapon's own effect. Struck shots still strike
// until the next sweep. Returns the owner of the last striking shot, or -1.
//
// A dead ship is struck by nothing, and nothing here brings it to life, so
// it is answered at once. Most shots are far from the ship: a shot whose f32
// difference dx or dy (x1 - x2, y1 - y2, as get_dist rounds them) is, in
// magnitude, at least `box` cannot strike, and only the others take the
// exact distance. Why that is safe, with d = get_dist(...):
//   dx * dx and dy * dy are exact in long double (24-bit significands give
//   48-bit products, within its 64 bits and its exponent range); their sum,
//   rounded, is not below dx * dx (dy * dy >= 0, rounding is monotone and
//   dx * dx is representable); the square root is monotone and correctly
//   rounded, so it is not below |dx| (exactly representable); rounding to
//   f32 is monotone and |dx| is an f32, so d >= |dx|, and likewise d >= |dy|.
//   box is the least f32 not below reach, so |dx| >= box gives
//   d >= |dx| >= box >= reach: d < reach is false, as the exact test finds.
//   A difference that is not a number fails both comparisons and goes to the
//   exact test; an infinite one (with d infinite or not a number) is
//   rejected, and the exact test rejects it too. This holds under every
//   rounding direction, at the 64-bit precision the control word sets.
//
// Many shots: the shots that can pass the box test lie in the index's
// cells that meet the box, or are among its shots whose place is not
// finite; the index hands over those that pass it, in list order, and each
// takes the same tests again, so every result, record and effect is that
// of the whole loop (shot_index_near says why no other can pass). The box
// tests are taken before the first effect: an effect may change its own
// shot and append or remove shots, but moves no other shot.
template <typename CountT, typename OnHit>
int32_t shot_hit_test(TShotList<CountT> &list, TShipRec &ship, const HitRules &rules, OnHit on_hit)
{
    if (!ship.alive) return -1;
    int32_t result = -1;
    const long double reach = ship.radius + rules.hit_margin;
    const float box = f32_at_least(reach);
    const float ship_x = ship.x, ship_y = ship.y; // nothing here moves the ship
    const int32_t n = static_cast<int32_t>(list.shot_count);
    const auto test = [&](int32_t i) {
        TShotRec &s = list.shots[static_cast<size_t>(i)];
        if (std::fabs(ship_x - s.x) >= box || std::fabs(ship_y - s.y) >= box) return;
        const float d = get_dist(ship.x, ship.y, s.x, s.y);
        if (d < reach) {
            result = s.owner;
            ship.hull = static_cast<float>(ship.hull - rules.damage);
            if (rules.knock_back) {
                ship.vx = static_cast<float>(ship.vx + s.vx / rules.knock_div);
                ship.vy = static_cast<float>(ship.vy + s.vy / rules.knock_div);
            }
            s.hit = -1.0f;
            on_hit(s);
        }
    };
    if (n >= shot_index_least) {
        if (!list.index.valid || list.index.indexed != static_cast<size_t>(n))
            shot_index_build(list.index, list.shots.data, static_cast<size_t>(n));
        size_t count = 0;
        if (shot_index_near(list.index, list.shots.data, ship_x, ship_y, box, count)) {
            const int32_t *near = list.index.scratch.data;
            for (size_t k = 0; k < count; ++k) {
                test(near[k]);
                // An effect that appended or removed a shot: the rest of the
                // list is looked at as the whole loop would.
                if (!list.index.valid) {
                    for (int32_t i = near[k] + 1; i < n; ++i) test(i);
                    return result;
                }
            }
            return result;
        }
    }
    for (int32_t i = 0; i < n; ++i) test(i);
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
