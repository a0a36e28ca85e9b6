// pilot.cpp - the AI pilots. A pilot only writes the four input wishes of
// its ship; the ship plug-in turns them into motion and the weapons decide
// whether a shot leaves.
//
// Steering works on the turn rate, because the jets change `spin` by a small
// step per frame rather than the heading itself: the pilot picks the rate
// that would bring the nose onto the aim point and fires the jet that moves
// `spin` towards it.
#include "pilot.h"

#include "arena_math.h" // pi: headings in degrees

#include <algorithm> // clamp
#include <cmath>     // atan2, hypot

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
static constexpr double jet_step = 0.08;    // what one jet adds to `spin` per frame
static constexpr double spin_cap = 2.8;     // the ship's own limit is 3 before damping
static constexpr double spin_slack = 0.05;  // no jet while the rate is this close
static constexpr double thrust_cone = 30.0; // degrees: the main engine only pushes roughly at the aim
static constexpr double twin_jet_cone = 8.0;

// Per weapon slot: the range the pilot fires from, the distance it keeps,
// the shot speed its aim leads with, and the energy a shot needs.
struct SlotTactics {
    double range;
    double standoff;
    double shot_speed;
    double energy_needed;
};
static constexpr SlotTactics tactics[SLOT_MAX] = {
    {650.0, 260.0, 9.0, 10.5},  // rocket: slow to build speed, lead a lot
    {70.0, 0.0, 5.0, 0.0},      // burst: from the centre, so ram the enemy first
    {600.0, 220.0, 22.0, 5.5},  // plasma
    {520.0, 200.0, 20.0, 4.5},  // rapid fire
    {520.0, 200.0, 20.0, 4.5},  // a weapon from elsewhere: flown as a gun like the rapid fire
};

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
struct PilotState {
    int target = -1;
    int retarget_in = 0;
};

static std::vector<PilotState> pilots;
static uint64_t rng_state = 1;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
void host_random_seed(uint64_t seed)
{
    rng_state = seed;
}

// splitmix64: small, fast and the same on every machine.
uint32_t host_random(uint32_t n)
{
    rng_state += 0x9E3779B97F4A7C15ull;
    uint64_t z = rng_state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return n ? static_cast<uint32_t>(((z >> 32) * n) >> 32) : 0;
}

void pilot_reset(int ships, uint64_t seed)
{
    pilots.assign(static_cast<size_t>(ships), PilotState{});
    host_random_seed(seed);
}

// Degrees in (-180, 180]; headings are never wrapped in the record.
static double wrap_degrees(double a)
{
    a = std::fmod(a, 360.0);
    if (a > 180.0) a -= 360.0;
    if (a <= -180.0) a += 360.0;
    return a;
}

static int nearest_enemy(int self, const std::vector<TShipRec> &records)
{
    const TShipRec &me = records[static_cast<size_t>(self)];
    int best = -1;
    double best_d = 0.0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (static_cast<int>(i) == self || !records[i].alive) continue;
        const double d = std::hypot(records[i].x - me.x, records[i].y - me.y);
        if (best < 0 || d < best_d) {
            best = static_cast<int>(i);
            best_d = d;
        }
    }
    return best;
}

// Fragments spread from the thrower's centre and slow down: throw with any
// enemy close, or a little farther when it is closing in.
static bool burst_worth_it(int self, const std::vector<TShipRec> &records, double range)
{
    const TShipRec &me = records[static_cast<size_t>(self)];
    for (size_t i = 0; i < records.size(); ++i) {
        const TShipRec &e = records[i];
        if (static_cast<int>(i) == self || !e.alive) continue;
        const double dx = e.x - me.x, dy = e.y - me.y, d = std::hypot(dx, dy);
        const double closing = d > 0.0 ? -((e.vx - me.vx) * dx + (e.vy - me.vy) * dy) / d : 0.0;
        if (d < range || (d < 1.6 * range && closing > 1.5)) return true;
    }
    return false;
}

ShipInput pilot_fly(int self, const std::vector<TShipRec> &records, int slot, const ShipBook &book)
{
    ShipInput in;
    const TShipRec &me = records[static_cast<size_t>(self)];
    if (!me.alive) return in;
    PilotState &p = pilots[static_cast<size_t>(self)];
    // Retarget now and then, not every frame: a pilot that switches between
    // two equally near enemies never lines up on either.
    if (--p.retarget_in <= 0 || p.target < 0 || !records[static_cast<size_t>(p.target)].alive) {
        p.target = nearest_enemy(self, records);
        p.retarget_in = 25 + static_cast<int>(host_random(25));
    }

    const SlotTactics &t = tactics[slot];
    double aim_x = 0.0, aim_y = 0.0, dist = 0.0, closing = 0.0;
    if (p.target >= 0) {
        const TShipRec &e = records[static_cast<size_t>(p.target)];
        const double dx = e.x - me.x, dy = e.y - me.y;
        dist = std::hypot(dx, dy);
        const double rvx = e.vx - me.vx, rvy = e.vy - me.vy;
        closing = dist > 0.0 ? -(rvx * dx + rvy * dy) / dist : 0.0;
        // Lead by where the enemy drifts while the shot flies (the shot
        // starts with the firing ship's own velocity).
        const double flight = t.shot_speed > 0.0 ? std::min(dist / t.shot_speed, 60.0) : 0.0;
        aim_x = dx + rvx * flight;
        aim_y = dy + rvy * flight;
    } else {
        // Nobody left to fight: drift back towards the middle of the arena.
        aim_x = -me.x;
        aim_y = -me.y;
        dist = std::hypot(aim_x, aim_y);
    }

    const double wanted = std::atan2(aim_y, aim_x) * 180.0 / pi;
    const double off = wrap_degrees(wanted - me.angle);
    // The fastest turn that the opposite jet can still stop on the aim.
    const double want_spin = std::copysign(std::min(spin_cap, 0.9 * std::sqrt(2.0 * jet_step * std::fabs(off))), off);
    const double err = want_spin - me.spin;
    in.turn_pos = err > spin_slack;
    in.turn_neg = err < -spin_slack;

    const bool has_target = p.target >= 0;
    const double standoff = has_target ? t.standoff : 250.0;
    const bool rushing = closing > 3.0 && dist < standoff * 2.0;
    in.thrust = std::fabs(off) < thrust_cone && dist > standoff && !rushing;
    // Both jets together push along the nose and leave the turn rate alone:
    // used while lined up, always by a burst ship closing in, now and then
    // by the others.
    const bool lined_up = std::fabs(off) < twin_jet_cone && std::fabs(err) < 0.3;
    if (lined_up && !rushing && dist > standoff * 0.5 && (slot == SLOT_BURST || host_random(3) == 0))
        in.turn_pos = in.turn_neg = true;

    if (has_target) {
        if (slot == SLOT_BURST) {
            in.fire = book.burst_cooldown == 0 && burst_worth_it(self, records, t.range);
        } else {
            // The cone narrows with distance: a ship is about 30 units wide.
            const double cone = std::clamp(std::atan2(26.0, dist) * 180.0 / pi, 4.0, 20.0);
            in.fire = std::fabs(off) < cone && dist < t.range && me.energy > t.energy_needed;
        }
    }
    return in;
}
