// pilot.cpp - the AI pilots. A pilot only writes the four input wishes of
// its ship; the ship plug-in turns them into motion and the weapons decide
// whether a shot leaves.
//
// Steering works on the turn rate, because the jets change `spin` by a small
// step per frame rather than the heading itself: the pilot picks the rate
// that would bring the nose onto the aim point and fires the jet that moves
// `spin` towards it.
#include "pilot.h"

#include "arena_math.h"   // pi: headings in degrees
#include "ship_grid.h"    // the searches for nearby ships
#include "weapon_facts.h" // reach, lead and flight of each weapon, the burst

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

static constexpr int ballistics_steps = 160; // the longest flight the aim looks ahead

// A human with no other ship within this distance is sought out by this
// many of the pilots nearest to it.
static constexpr double human_alone_distance = 900.0;
static constexpr int human_seekers = 2;

// A person's ship is no pilot's target while its spawn shield lasts (shots
// at it are wasted) nor, in a life where it has touched no key and fired
// nothing, for this many frames (about 10 s): a new player gets the time to
// find the keys, and the pilots fight each other meanwhile.
static constexpr int human_grace_frames = 600;

// Enemies farther than this are out of every fragment's reach.
static constexpr double burst_look = 400.0;
// Fragments that make a throw worth it at once (90 hull), and worth it
// when the chance is passing.
static constexpr double burst_strong = 8.0;
static constexpr double burst_worth = 2.0;

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
// Per gun and step count n: how far a shot has moved after n steps per unit
// of the ship's velocity (carry) and per unit of push along its heading (push).
struct Flight {
    double carry[ballistics_steps + 1];
    double push[ballistics_steps + 1];
};
static Flight flights[SLOT_MAX];

struct PilotState {
    int target = -1;
    int retarget_in = 0;
    double burst_expected = 0.0; // fragments a burst would have struck with last frame
};

static std::vector<PilotState> pilots;
// The ships filed this frame; not ready before the first frame.
static ShipGrid ship_grid;
static bool grid_ready = false;
// Side of the pilots' cells: a few ships' lengths.
static constexpr double pilot_cell = 128.0;
static int human_ship = -1;
// The human's ship in its present life: frames lived, whether it has flown
// or fired, and whether the pilots leave it alone this frame.
static int human_age = 0;
static bool human_acted = false;
static bool human_spared = false;
static uint64_t rng_state = 1;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
void host_random_seed(uint64_t seed) { rng_state = seed; }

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

// Fills the flight tables from the ballistics, step by step as a shot moves.
static void fill_flights()
{
    for (int w = 0; w < SLOT_MAX; ++w) {
        Flight &f = flights[w];
        const double d = weapon_facts[w].flight.drag;
        double carry_v = 1.0, push_v = 0.0; // velocity per unit of ship velocity, per unit of push
        f.carry[0] = f.push[0] = 0.0;
        for (int n = 1; n <= ballistics_steps; ++n) {
            carry_v *= d;
            push_v *= d;
            f.carry[n] = f.carry[n - 1] + carry_v;
            f.push[n] = f.push[n - 1] + push_v;
            push_v += 1.0;
        }
    }
}

void pilot_reset(int ships, uint64_t seed, int human)
{
    pilots.assign(static_cast<size_t>(ships), PilotState{});
    human_ship = human;
    human_age = 0;
    human_acted = human_spared = false;
    grid_ready = false;
    host_random_seed(seed);
    if (flights[0].carry[1] == 0.0) fill_flights();
}

// Where to aim a gun at enemy `e` so that shot and enemy meet: the first
// step count n at which a shot can have flown as far as the enemy has come
// (it keeps its velocity; the shot carries the ship's with the drag), and
// the enemy's place then, relative to the ship. False when no shot of its
// life reaches that far; the aim is then where the enemy is at the end of it.
static bool gun_lead(int slot, const TShipRec &me, const TShipRec &e, double &aim_x, double &aim_y)
{
    const Ballistics &b = weapon_facts[slot].flight;
    const Flight &f = flights[slot];
    const double px = e.x - me.x, py = e.y - me.y;
    const int life = std::min(b.life, ballistics_steps);
    for (int n = 1; n <= life; ++n) {
        aim_x = px + e.vx * static_cast<float>(n) - me.vx * f.carry[n];
        aim_y = py + e.vy * static_cast<float>(n) - me.vy * f.carry[n];
        if (b.accel * f.push[n] + gun_muzzle_ahead >= std::hypot(aim_x, aim_y)) return true;
    }
    return false;
}

// Degrees in (-180, 180]; headings are never wrapped in the record.
static double wrap_degrees(double a)
{
    a = std::fmod(a, 360.0);
    if (a > 180.0) a -= 360.0;
    if (a <= -180.0) a += 360.0;
    return a;
}

// The human's ship when it has flown so far from every other ship that the
// pilots, each busy with a nearer enemy, would never come to it, and `self`
// is one of the pilots nearest to it; else -1. A person who flies away from
// the fight is followed, by a few.
static int distant_human(int self, const std::vector<TShipRec> &records)
{
    if (human_ship < 0 || human_ship == self || static_cast<size_t>(human_ship) >= records.size()) return -1;
    const TShipRec &h = records[static_cast<size_t>(human_ship)];
    if (!h.alive || human_spared) return -1;
    const double mine =
        std::hypot(records[static_cast<size_t>(self)].x - h.x, records[static_cast<size_t>(self)].y - h.y);
    double nearest = 0.0;
    int nearer = 0; // living pilots nearer to the human than `self`
    bool any = false;
    for (size_t i = 0; i < records.size(); ++i) {
        if (static_cast<int>(i) == human_ship || !records[i].alive) continue;
        const double d = std::hypot(records[i].x - h.x, records[i].y - h.y);
        nearest = any ? std::min(nearest, d) : d;
        any = true;
        if (static_cast<int>(i) != self && d < mine) ++nearer;
    }
    return any && nearest > human_alone_distance && nearer < human_seekers ? human_ship : -1;
}

// The nearest living ship to `self` but `skip`, looked at one by one.
static int nearest_living_but(int self, int skip, const std::vector<TShipRec> &records)
{
    const TShipRec &me = records[static_cast<size_t>(self)];
    int best = -1;
    double best_d = 0.0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (static_cast<int>(i) == self || static_cast<int>(i) == skip || !records[i].alive) continue;
        const double d = std::hypot(records[i].x - me.x, records[i].y - me.y);
        if (best < 0 || d < best_d) best = static_cast<int>(i), best_d = d;
    }
    return best;
}

static int nearest_enemy(int self, const std::vector<TShipRec> &records)
{
    const int human = distant_human(self, records);
    if (human >= 0) return human;
    const int nearest = grid_ready && ship_grid.ships == records.size() ? nearest_living_grid(self, records, ship_grid)
                                                                        : nearest_living_all(self, records);
    // Only while the human is spared, and only when it is the nearest.
    return nearest >= 0 && nearest == human_ship && human_spared ? nearest_living_but(self, human_ship, records)
                                                                 : nearest;
}

// The fragments a burst thrown now would strike `e` with: for speeds across
// the fragments' range, whether the ring of that speed meets the enemy
// (moving on at its velocity) while such fragments live, times the share of
// the ring the enemy covers there. The ring's centre moves with 0.6 of the
// thrower's velocity and, like the fragments, slows by the drag each step.
static double burst_hits_expected(const TShipRec &me, const TShipRec &e)
{
    static constexpr int speeds = 8;
    double expected = 0.0;
    for (int k = 0; k < speeds; ++k) {
        const double speed =
            burst_facts.speed_min + (k + 0.5) * (burst_facts.speed_max - burst_facts.speed_min) / speeds;
        const int life = static_cast<int>(burst_facts.life_per_speed * speed);
        double travelled = 0.0, drag = 1.0; // the sum of the drag factors so far
        for (int t = 1; t <= life; ++t) {
            drag *= burst_facts.drag;
            travelled += drag;
            const double cx = me.x + burst_facts.ship_share * me.vx * travelled;
            const double cy = me.y + burst_facts.ship_share * me.vy * travelled;
            const double d =
                std::hypot(e.x + e.vx * static_cast<float>(t) - cx, e.y + e.vy * static_cast<float>(t) - cy);
            const double ring = speed * travelled;
            if (std::fabs(d - ring) < burst_facts.reach) {
                expected += std::min(1.0, burst_facts.reach / (pi * std::max(d, burst_facts.reach)));
                break;
            }
            if (ring > d + burst_facts.reach) break; // the ring has passed it
        }
    }
    return expected * burst_facts.fragments / speeds;
}

// Throw when a burst now would strike an enemy hard, or when the best it
// would do is falling (the enemy is getting away) and is still worth a
// throw: a burst costs no energy, only the wait until the next.
static bool burst_worth_it(int self, const std::vector<TShipRec> &records, PilotState &p)
{
    const TShipRec &me = records[static_cast<size_t>(self)];
    double best = 0.0;
    // The best of the enemies in reach, in any order: only those the grid
    // files near are looked at.
    std::vector<int32_t> near;
    if (grid_ready && ship_grid.ships == records.size())
        grid_box(ship_grid, double(me.x) - burst_look, double(me.y) - burst_look, double(me.x) + burst_look,
                 double(me.y) + burst_look, near);
    else
        grid_all(records.size(), near);
    for (const int32_t k : near) {
        const size_t i = static_cast<size_t>(k);
        const TShipRec &e = records[i];
        if (static_cast<int>(i) == self || !e.alive) continue;
        if (std::hypot(e.x - me.x, e.y - me.y) > burst_look) continue;
        best = std::max(best, burst_hits_expected(me, e));
    }
    const bool falling = best < p.burst_expected;
    p.burst_expected = best;
    return best >= burst_strong || (falling && best >= burst_worth);
}

void pilots_begin_frame(const std::vector<TShipRec> &records, const ShipBook *human)
{
    grid_build(ship_grid, records, pilot_cell);
    grid_ready = true;
    if (!human || human_ship < 0 || static_cast<size_t>(human_ship) >= records.size()) return;
    const TShipRec &h = records[static_cast<size_t>(human_ship)];
    if (!h.alive) {
        human_age = 0;
        human_acted = false;
    } else {
        ++human_age;
        const ShipInput &in = human->input;
        human_acted = human_acted || in.thrust || in.turn_neg || in.turn_pos || in.fire;
    }
    human_spared = h.alive && (human->spawn_shield > 0 || (!human_acted && human_age <= human_grace_frames));
}

void pilots_ship_moved(int ship, const TShipRec &record)
{
    if (grid_ready && static_cast<size_t>(ship) < ship_grid.ships)
        grid_moved(ship_grid, static_cast<size_t>(ship), record);
}

int pilot_human_grace_left() { return human_spared && !human_acted ? std::max(0, human_grace_frames - human_age) : 0; }

ShipInput pilot_fly(int self, const std::vector<TShipRec> &records, int slot, const ShipBook &book)
{
    ShipInput in;
    const TShipRec &me = records[static_cast<size_t>(self)];
    if (!me.alive) return in;
    PilotState &p = pilots[static_cast<size_t>(self)];
    // Retarget now and then, not every frame: a pilot that switches between
    // two equally near enemies never lines up on either.
    const bool spared = p.target >= 0 && p.target == human_ship && human_spared;
    if (--p.retarget_in <= 0 || p.target < 0 || !records[static_cast<size_t>(p.target)].alive || spared) {
        p.target = nearest_enemy(self, records);
        p.retarget_in = 25 + static_cast<int>(host_random(25));
    }

    const WeaponFacts &t = weapon_facts[slot];
    double aim_x = 0.0, aim_y = 0.0, dist = 0.0, closing = 0.0;
    bool in_reach = true;
    if (p.target >= 0) {
        const TShipRec &e = records[static_cast<size_t>(p.target)];
        const double dx = e.x - me.x, dy = e.y - me.y;
        dist = std::hypot(dx, dy);
        const double rvx = e.vx - me.vx, rvy = e.vy - me.vy;
        closing = dist > 0.0 ? -(rvx * dx + rvy * dy) / dist : 0.0;
        if (t.flight.accel > 0.0) {
            // A known gun: where its shot and the enemy meet.
            in_reach = gun_lead(slot, me, e, aim_x, aim_y);
        } else {
            // Lead by where the enemy drifts while the shot flies, as if it
            // flew straight at one speed with the firing ship's velocity.
            const double flight = t.shot_speed > 0.0 ? std::min(dist / t.shot_speed, 60.0) : 0.0;
            aim_x = dx + rvx * flight;
            aim_y = dy + rvy * flight;
        }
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
    if (lined_up && !rushing && dist > standoff * 0.5 && (t.burst || host_random(3) == 0))
        in.turn_pos = in.turn_neg = true;

    if (has_target) {
        if (t.burst) {
            in.fire = book.burst_cooldown == 0 && burst_worth_it(self, records, p);
        } else {
            // The cone narrows with distance: a ship is about 30 units wide.
            const double cone = std::clamp(std::atan2(26.0, dist) * 180.0 / pi, 4.0, 20.0);
            in.fire = in_reach && std::fabs(off) < cone && dist < t.range && me.energy > t.energy_needed;
        }
    }
    return in;
}
