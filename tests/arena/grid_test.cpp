// grid_test.cpp - the grid forms of the host's nearby-ship questions give
// the answers of the all-pairs loops, in the same order, on seeded
// battles: crowds and open space, dead ships, radii from zero to large,
// places and radii that are not finite, ships moving between questions,
// and contacts that kill or move the ships they touch.
#include "ship_grid.h"   // the functions under test
#include "test_random.h" // the battles' seeded places

#include <gtest/gtest.h>

#include <cmath>   // INFINITY, NAN, fabs
#include <cstdint> // seeds
#include <ostream> // a battle printed
#include <string>  // case names, messages
#include <utility> // pairs
#include <vector>  // records

//----------------------------------------------------------------------------
// Seeded battles
//----------------------------------------------------------------------------
// One seeded battle: `ships` over a field of `side` units; with `odd`, a
// few places and radii that are not finite or are huge.
struct Battle {
    uint64_t seed;
    size_t ships;
    float side;
    bool odd;
};

// A battle in a failure's name of the case.
static void PrintTo(const Battle &b, std::ostream *os)
{
    *os << "seed " << b.seed << ", " << b.ships << " ships over " << b.side << " units" << (b.odd ? ", odd" : "");
}

// Five sizes of battle from 8 to 2,000 ships, three seeds each, the seeds
// counting up from 1 across the table.
static std::vector<Battle> battles()
{
    const Battle sizes[] = {
        {0, 8, 300, false}, {0, 64, 800, false}, {0, 300, 1500, true}, {0, 1024, 3000, false}, {0, 2000, 2500, true}};
    std::vector<Battle> out;
    uint64_t seed = 1;
    for (const Battle &b : sizes)
        for (int k = 0; k < 3; ++k) out.push_back({seed++, b.ships, b.side, b.odd});
    return out;
}

// The records of battle `b`, some ships crowded into a few clusters.
static std::vector<TShipRec> records_of(const Battle &b)
{
    SplitMix64 rng{b.seed};
    std::vector<TShipRec> recs(b.ships);
    for (TShipRec &r : recs) {
        r = TShipRec{};
        const bool clustered = rng.below_mod(3) == 0;
        const float cx = clustered ? float(rng.below_mod(4)) * b.side / 4 : 0;
        const float spread = clustered ? 40.0f : b.side;
        r.x = cx + rng.uniform(-spread, spread);
        r.y = cx + rng.uniform(-spread, spread);
        r.radius = rng.below_mod(10) == 0 ? rng.uniform(0, 60) : 14.0f;
        r.alive = rng.below_mod(8) != 0;
        if (b.odd) {
            const uint32_t k = rng.below_mod(40);
            if (k == 0) r.x = NAN;
            if (k == 1) r.y = INFINITY;
            if (k == 2) r.radius = NAN;
            if (k == 3) r.radius = INFINITY;
            if (k == 4) r.x = 3e38f;
            if (k == 5) r.radius = -5.0f;
        }
    }
    // Two ships exactly as far from a third, either side, for the ties.
    if (b.ships >= 3) {
        recs[2] = recs[0];
        recs[2].x = recs[0].x + 50;
        recs[1] = recs[0];
        recs[1].x = recs[0].x - 50;
    }
    return recs;
}

using Contacts = std::vector<std::pair<size_t, size_t>>;

// The contacts one form finds in `start`, with a contact that kills the
// second ship every 7th call and, with `moving`, moves the first 500 units
// every 5th.
static Contacts contacts_of(std::vector<TShipRec> recs, bool grid, bool moving)
{
    Contacts got;
    const ContactEligible eligible = [&](size_t i) { return recs[i].alive != 0; };
    const ContactFound found = [&](size_t i, size_t j) {
        got.push_back({i, j});
        if (got.size() % 7 == 0) recs[j].alive = 0;
        if (moving && got.size() % 5 == 0) recs[i].x += 500.0f;
    };
    if (grid)
        contacts_grid(recs, eligible, found);
    else
        contacts_all_pairs(recs, eligible, found);
    return got;
}

// Where two lists of contacts first part, for the failure message.
static std::string first_difference(const Contacts &all, const Contacts &grid)
{
    size_t same = 0;
    while (same < all.size() && same < grid.size() && all[same] == grid[same]) ++same;
    std::string detail = "the lists agree on their first " + std::to_string(same) + " contacts";
    if (same < all.size())
        detail += "; first missing " + std::to_string(all[same].first) + "-" + std::to_string(all[same].second);
    if (same < grid.size())
        detail += "; first extra " + std::to_string(grid[same].first) + "-" + std::to_string(grid[same].second);
    return detail;
}

//----------------------------------------------------------------------------
// The grid against the all-pairs loops, battle by battle
//----------------------------------------------------------------------------
class ShipGridBattle : public testing::TestWithParam<Battle> {
protected:
    const std::vector<TShipRec> recs = records_of(GetParam());
};

TEST_P(ShipGridBattle, ContactsAreThoseOfAllPairsInTheSameOrder)
{
    for (const bool moving : {false, true}) {
        SCOPED_TRACE(moving ? "contacts that kill and move ships" : "contacts that kill ships");
        const Contacts all = contacts_of(recs, false, moving), grid = contacts_of(recs, true, moving);
        EXPECT_TRUE(all == grid) << all.size() << " contacts of all pairs, " << grid.size()
                                 << " on the grid: " << first_difference(all, grid);
    }
}

TEST_P(ShipGridBattle, NearestLivingShipIsThatOfAllPairsAsShipsMove)
{
    for (const double cell : {28.0, 128.0}) {
        SCOPED_TRACE("cells of " + std::to_string(int(cell)) + " units");
        std::vector<TShipRec> moved = recs;
        ShipGrid grid;
        grid_build(grid, moved, cell);
        // The moves draw from the battle's seed again.
        SplitMix64 rng{GetParam().seed};
        int differ = 0, first = -1;
        for (size_t i = 0; i < moved.size(); ++i) {
            if (nearest_living_all(int(i), moved) != nearest_living_grid(int(i), moved, grid)) {
                if (differ++ == 0) first = int(i);
            }
            // A step, now and then a respawn far away, as ships move in a frame.
            TShipRec &r = moved[i];
            if (rng.below_mod(50) == 0)
                r.x = rng.uniform(-5000, 5000);
            else
                r.x += rng.uniform(-6, 6), r.y += rng.uniform(-6, 6);
            grid_moved(grid, i, r);
        }
        EXPECT_EQ(differ, 0) << "ships whose nearest living ship differs, the first ship " << first;
    }
}

TEST_P(ShipGridBattle, ShipsInABoxAreCountedAsByAllPairs)
{
    constexpr double half_w = 700.0, half_h = 400.0;
    ShipGrid grid;
    grid_build(grid, recs, half_w);
    const NearTest near = [&](size_t a, size_t b) {
        return recs[b].alive && std::fabs(recs[a].x - recs[b].x) <= half_w &&
               std::fabs(recs[a].y - recs[b].y) <= half_h;
    };
    int differ = 0, first = -1;
    for (size_t i = 0; i < recs.size(); ++i) {
        if (count_near_all(i, recs.size(), near) != count_near_grid(i, recs, grid, half_w, half_h, near)) {
            if (differ++ == 0) first = int(i);
        }
    }
    EXPECT_EQ(differ, 0) << "ships whose count in the box differs, the first ship " << first;
}

INSTANTIATE_TEST_SUITE_P(SeededBattles, ShipGridBattle, testing::ValuesIn(battles()),
                         [](const testing::TestParamInfo<Battle> &info) {
                             const Battle &b = info.param;
                             return "seed" + std::to_string(b.seed) + "_" + std::to_string(b.ships) + "ships" +
                                    (b.odd ? "_odd" : "");
                         });

// The battles must touch, or the contact cases would agree on nothing.
TEST(ShipGridBattles, HaveContactsEnoughToCompare)
{
    size_t contacts = 0;
    for (const Battle &b : battles())
        for (const bool moving : {false, true}) contacts += contacts_of(records_of(b), false, moving).size();
    EXPECT_GT(contacts, 1000u) << "contacts over every battle, with and without moving contacts: " << contacts;
}
