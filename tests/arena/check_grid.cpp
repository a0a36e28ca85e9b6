// check_grid.cpp - the grid forms of the host's nearby-ship questions give
// the answers of the all-pairs loops, in the same order, on seeded
// battles: crowds and open space, dead ships, radii from zero to large,
// places and radii that are not finite, ships moving between questions,
// and contacts that kill or move the ships they touch.
//
// usage: arena_check_grid
#include "check_run.h" // check
#include "ship_grid.h" // the functions under test

#include <cmath>   // INFINITY, NAN
#include <cstdint> // the generator
#include <cstdio>  // the verdict
#include <string>  // messages
#include <utility> // pairs
#include <vector>  // records

//----------------------------------------------------------------------------
// Seeded battles
//----------------------------------------------------------------------------
struct Rng {
    uint64_t s;
    uint32_t next()
    {
        s = s * 6364136223846793005u + 1442695040888963407u;
        return static_cast<uint32_t>(s >> 33);
    }
    float uniform(float lo, float hi) { return lo + (hi - lo) * float(next() >> 8) / float(1 << 24); }
};

// `n` ships over a field of `side` units, some crowded into a few clusters;
// with `odd`, a few places and radii that are not finite or are huge.
static std::vector<TShipRec> battle(uint64_t seed, size_t n, float side, bool odd)
{
    Rng rng{seed};
    std::vector<TShipRec> recs(n);
    for (TShipRec &r : recs) {
        r = TShipRec{};
        const bool clustered = rng.next() % 3 == 0;
        const float cx = clustered ? float(rng.next() % 4) * side / 4 : 0, spread = clustered ? 40.0f : side;
        r.x = cx + rng.uniform(-spread, spread);
        r.y = cx + rng.uniform(-spread, spread);
        r.radius = rng.next() % 10 == 0 ? rng.uniform(0, 60) : 14.0f;
        r.alive = rng.next() % 8 != 0;
        if (odd) {
            const uint32_t k = rng.next() % 40;
            if (k == 0) r.x = NAN;
            if (k == 1) r.y = INFINITY;
            if (k == 2) r.radius = NAN;
            if (k == 3) r.radius = INFINITY;
            if (k == 4) r.x = 3e38f;
            if (k == 5) r.radius = -5.0f;
        }
    }
    // Two ships exactly as far from a third, either side, for the ties.
    if (n >= 3) {
        recs[2] = recs[0];
        recs[2].x = recs[0].x + 50;
        recs[1] = recs[0];
        recs[1].x = recs[0].x - 50;
    }
    return recs;
}

//----------------------------------------------------------------------------
// Checks
//----------------------------------------------------------------------------
static size_t contacts_seen = 0;

// The contacts of both forms, with a contact that sometimes kills the
// second ship and, with `moving`, sometimes moves the first.
static void check_contacts(uint64_t seed, const std::vector<TShipRec> &start, bool moving)
{
    std::vector<std::pair<size_t, size_t>> got[2];
    std::vector<TShipRec> after[2];
    for (int form = 0; form < 2; ++form) {
        std::vector<TShipRec> recs = start;
        const ContactEligible eligible = [&](size_t i) { return recs[i].alive != 0; };
        size_t calls = 0;
        const ContactFound found = [&](size_t i, size_t j) {
            got[form].push_back({i, j});
            ++calls;
            if (calls % 7 == 0) recs[j].alive = 0;
            if (moving && calls % 5 == 0) recs[i].x += 500.0f;
        };
        if (form == 0) contacts_all_pairs(recs, eligible, found);
        else contacts_grid(recs, eligible, found);
        after[form] = recs;
    }
    size_t same = 0;
    while (same < got[0].size() && same < got[1].size() && got[0][same] == got[1][same]) ++same;
    std::string detail;
    if (same < got[0].size()) detail += " first missing " + std::to_string(got[0][same].first) + "-" + std::to_string(got[0][same].second);
    if (same < got[1].size()) detail += " first extra " + std::to_string(got[1][same].first) + "-" + std::to_string(got[1][same].second);
    check(got[0] == got[1],
          "seed " + std::to_string(seed) + ": the same " + std::to_string(got[0].size()) + " contacts in the same order" + detail);
    contacts_seen += got[0].size();
}

// The nearest living ship of both forms for every ship, the ships moving
// one by one between the questions as they do in a frame.
static void check_nearest(uint64_t seed, std::vector<TShipRec> recs, double cell)
{
    ShipGrid grid;
    grid_build(grid, recs, cell);
    Rng rng{seed};
    int differ = 0;
    for (size_t i = 0; i < recs.size(); ++i) {
        differ += nearest_living_all(int(i), recs) != nearest_living_grid(int(i), recs, grid);
        // A step, now and then a respawn far away.
        TShipRec &r = recs[i];
        if (rng.next() % 50 == 0) r.x = rng.uniform(-5000, 5000);
        else r.x += rng.uniform(-6, 6), r.y += rng.uniform(-6, 6);
        grid_moved(grid, i, r);
    }
    check(differ == 0, "seed " + std::to_string(seed) + ": the same nearest ship for every ship (" +
                           std::to_string(differ) + " differ)");
}

// Counts within a box of both forms.
static void check_counts(uint64_t seed, const std::vector<TShipRec> &recs, double half_w, double half_h)
{
    ShipGrid grid;
    grid_build(grid, recs, half_w);
    const NearTest near = [&](size_t a, size_t b) {
        return recs[b].alive && std::fabs(recs[a].x - recs[b].x) <= half_w && std::fabs(recs[a].y - recs[b].y) <= half_h;
    };
    int differ = 0;
    for (size_t i = 0; i < recs.size(); ++i)
        differ += count_near_all(i, recs.size(), near) != count_near_grid(i, recs, grid, half_w, half_h, near);
    check(differ == 0, "seed " + std::to_string(seed) + ": the same count in the box for every ship");
}

int main()
{
    struct Case {
        size_t ships;
        float side;
        bool odd;
    };
    const Case cases[] = {{8, 300, false}, {64, 800, false}, {300, 1500, true}, {1024, 3000, false}, {2000, 2500, true}};
    uint64_t seed = 1;
    for (const Case &c : cases) {
        for (int k = 0; k < 3; ++k, ++seed) {
            const std::vector<TShipRec> recs = battle(seed, c.ships, c.side, c.odd);
            check_contacts(seed, recs, false);
            check_contacts(seed, recs, true);
            check_nearest(seed, recs, 28.0);
            check_nearest(seed, recs, 128.0);
            check_counts(seed, recs, 700.0, 400.0);
        }
    }
    check(contacts_seen > 1000, "the battles have contacts: " + std::to_string(contacts_seen));
    std::printf("%s\n", check_failures() ? "FAIL" : "ok");
    return check_failures() ? 1 : 0;
}
