// ship_grid.h - the ships on a uniform grid, rebuilt each frame, so the
// host's questions about nearby ships (contacts, the nearest enemy, how many
// ships a camera box holds) cost per ship what a few cells hold, not the
// whole battle.
//
// Every question has two forms: the all-pairs loop it replaces and the grid
// form, which gives the same answers in the same order. The grid only
// chooses which ships to look at (a superset of those that can pass); each
// is then put through the very test of the all-pairs loop, in ascending
// index order. Ships with a coordinate or radius that is not finite are
// looked at by every question, as the all-pairs loop would.
#pragma once

#include "shiprec.h" // TShipRec

#include <cstddef>    // size_t
#include <cstdint>    // cell keys
#include <functional> // the callbacks
#include <vector>     // the records, the cells

//----------------------------------------------------------------------------
// The grid
//----------------------------------------------------------------------------
struct ShipGrid {
    double cell = 1.0;                                // side of a cell, world units
    std::vector<std::pair<uint64_t, int32_t>> slots;  // (cell key, ship), sorted
    std::vector<int32_t> everywhere;                  // ships every question looks at, ascending
    std::vector<float> filed_x, filed_y;              // where each ship was filed
    double drift = 0.0;                               // the farthest a filed ship has moved since
    int64_t lo_x = 0, lo_y = 0, hi_x = -1, hi_y = -1; // the occupied cells' extent
    size_t ships = 0;
};

// Files every ship of `records` in cells of side `cell` (at least 1).
void grid_build(ShipGrid &grid, const std::vector<TShipRec> &records, double cell);

// Ship k has moved to `rec`'s place since the grid was built: a short step
// widens every question by it, a long one (a respawn) or one to a place
// that is not finite puts the ship among those looked at everywhere.
void grid_moved(ShipGrid &grid, size_t k, const TShipRec &rec);

// The ships filed in the cells that meet the box [x0, x1] x [y0, y1] (one
// cell more on every side, for rounding, and the drift) and the ships looked
// at everywhere, in ascending order, once each. Every ship when the box is
// not finite or spans more cells than there are ships. True when every ship
// is in `out`.
bool grid_box(const ShipGrid &grid, double x0, double y0, double x1, double y1, std::vector<int32_t> &out);

// Every ship of `n`, in ascending order: what a question without a grid
// looks at.
void grid_all(size_t n, std::vector<int32_t> &out);

//----------------------------------------------------------------------------
// Contacts
//----------------------------------------------------------------------------
// Whether ship i may touch anything this frame (alive, no shield).
using ContactEligible = std::function<bool(size_t i)>;
// Called for each touching pair (i < j); it may change the records.
using ContactFound = std::function<void(size_t i, size_t j)>;

// The pairs i < j, in the order of the loop over i then j, whose circles
// overlap: every pair tested.
void contacts_all_pairs(std::vector<TShipRec> &records, const ContactEligible &eligible, const ContactFound &found);

// The same pairs in the same order, testing only the ships near each. A
// contact that moves a ship or changes its radius leaves the grid behind:
// the rest of the frame is then tested pair by pair.
void contacts_grid(std::vector<TShipRec> &records, const ContactEligible &eligible, const ContactFound &found);

//----------------------------------------------------------------------------
// The nearest living ship
//----------------------------------------------------------------------------
// The living ship other than `self` at the least distance from it, the
// lowest index on a tie, or -1: every ship looked at.
int nearest_living_all(int self, const std::vector<TShipRec> &records);

// The same ship, from the grid of `records` (built this frame).
int nearest_living_grid(int self, const std::vector<TShipRec> &records, const ShipGrid &grid);

//----------------------------------------------------------------------------
// Ships in a box
//----------------------------------------------------------------------------
// Whether ship j counts for ship i.
using NearTest = std::function<bool(size_t i, size_t j)>;

// Ships j for which `near(i, j)`, every ship tested.
int count_near_all(size_t i, size_t n, const NearTest &near);

// The same count, testing only the ships the grid files within `half_w`
// and `half_h` of ship i in x and y (near(i, j) must be false for every
// other finite ship).
int count_near_grid(size_t i, const std::vector<TShipRec> &records, const ShipGrid &grid, double half_w, double half_h,
                    const NearTest &near);
