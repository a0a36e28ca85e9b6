// ship_grid.cpp - the uniform grid of the ships and the host's questions
// about nearby ships, each in its all-pairs form and its grid form.
#include "ship_grid.h"

#include <algorithm> // sort, unique, equal_range
#include <cmath>     // hypot, floor, isfinite
#include <cstring>   // memcmp: has a contact moved a ship

//----------------------------------------------------------------------------
// The grid
//----------------------------------------------------------------------------
// Cell coordinates are clamped here: clamping keeps neighbours neighbours,
// and every key fits in 64 bits.
static constexpr int64_t cell_limit = int64_t(1) << 30;

static int64_t cell_of(double v, double cell)
{
    const double c = std::floor(v / cell);
    if (c < double(-cell_limit)) return -cell_limit;
    if (c > double(cell_limit)) return cell_limit;
    return static_cast<int64_t>(c);
}

static uint64_t key_of(int64_t cx, int64_t cy)
{
    return static_cast<uint64_t>(cy + 2 * cell_limit) << 32 | static_cast<uint64_t>(cx + 2 * cell_limit);
}

static bool finite_place(const TShipRec &r) { return std::isfinite(r.x) && std::isfinite(r.y); }

void grid_build(ShipGrid &grid, const std::vector<TShipRec> &records, double cell)
{
    grid.cell = cell >= 1.0 ? cell : 1.0;
    grid.slots.clear();
    grid.everywhere.clear();
    grid.ships = records.size();
    grid.filed_x.resize(records.size());
    grid.filed_y.resize(records.size());
    grid.drift = 0.0;
    grid.lo_x = grid.lo_y = cell_limit;
    grid.hi_x = grid.hi_y = -cell_limit;
    for (size_t k = 0; k < records.size(); ++k) {
        const TShipRec &r = records[k];
        grid.filed_x[k] = r.x;
        grid.filed_y[k] = r.y;
        if (!finite_place(r) || !std::isfinite(r.radius)) {
            grid.everywhere.push_back(static_cast<int32_t>(k));
            continue;
        }
        const int64_t cx = cell_of(r.x, grid.cell), cy = cell_of(r.y, grid.cell);
        grid.lo_x = std::min(grid.lo_x, cx), grid.hi_x = std::max(grid.hi_x, cx);
        grid.lo_y = std::min(grid.lo_y, cy), grid.hi_y = std::max(grid.hi_y, cy);
        grid.slots.push_back({key_of(cx, cy), static_cast<int32_t>(k)});
    }
    std::sort(grid.slots.begin(), grid.slots.end());
}

void grid_moved(ShipGrid &grid, size_t k, const TShipRec &rec)
{
    const double dx = std::fabs(double(rec.x) - double(grid.filed_x[k]));
    const double dy = std::fabs(double(rec.y) - double(grid.filed_y[k]));
    const double step = std::max(dx, dy);
    if (step <= grid.drift) return;
    if (step <= grid.cell / 4) {
        grid.drift = step;
        return;
    }
    // Not a number fails both tests above and lands here too.
    const auto at = std::lower_bound(grid.everywhere.begin(), grid.everywhere.end(), static_cast<int32_t>(k));
    if (at == grid.everywhere.end() || *at != static_cast<int32_t>(k))
        grid.everywhere.insert(at, static_cast<int32_t>(k));
}

void grid_all(size_t n, std::vector<int32_t> &out)
{
    out.resize(n);
    for (size_t k = 0; k < n; ++k) out[k] = static_cast<int32_t>(k);
}

static void every_ship(const ShipGrid &grid, std::vector<int32_t> &out) { grid_all(grid.ships, out); }

bool grid_box(const ShipGrid &grid, double x0, double y0, double x1, double y1, std::vector<int32_t> &out)
{
    out.clear();
    x0 -= grid.drift, y0 -= grid.drift, x1 += grid.drift, y1 += grid.drift;
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) {
        every_ship(grid, out);
        return true;
    }
    int64_t cx0 = cell_of(x0, grid.cell) - 1, cx1 = cell_of(x1, grid.cell) + 1;
    int64_t cy0 = cell_of(y0, grid.cell) - 1, cy1 = cell_of(y1, grid.cell) + 1;
    const bool complete = cx0 <= grid.lo_x && cx1 >= grid.hi_x && cy0 <= grid.lo_y && cy1 >= grid.hi_y;
    cx0 = std::max(cx0, grid.lo_x), cx1 = std::min(cx1, grid.hi_x);
    cy0 = std::max(cy0, grid.lo_y), cy1 = std::min(cy1, grid.hi_y);
    if (complete ||
        (cx1 >= cx0 && cy1 >= cy0 && double(cx1 - cx0 + 1) * double(cy1 - cy0 + 1) > double(4 * grid.ships + 16))) {
        every_ship(grid, out);
        return true;
    }
    for (int64_t cy = cy0; cy <= cy1 && cx0 <= cx1; ++cy) {
        // A row of cells is one run of keys.
        const auto from =
            std::lower_bound(grid.slots.begin(), grid.slots.end(), std::make_pair(key_of(cx0, cy), INT32_MIN));
        const auto to = std::upper_bound(from, grid.slots.end(), std::make_pair(key_of(cx1, cy), INT32_MAX));
        for (auto s = from; s != to; ++s) out.push_back(s->second);
    }
    out.insert(out.end(), grid.everywhere.begin(), grid.everywhere.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return false;
}

//----------------------------------------------------------------------------
// Contacts
//----------------------------------------------------------------------------
// The contact test of the all-pairs loop.
static bool touching(const TShipRec &a, const TShipRec &b)
{
    return !(std::hypot(a.x - b.x, a.y - b.y) >= a.radius + b.radius);
}

static void contacts_from(std::vector<TShipRec> &records, const ContactEligible &eligible, const ContactFound &found,
                          size_t first_i, size_t first_j)
{
    for (size_t i = first_i; i < records.size(); ++i) {
        for (size_t j = i == first_i ? first_j : i + 1; j < records.size(); ++j) {
            if (!eligible(i) || !eligible(j)) continue;
            if (!touching(records[i], records[j])) continue;
            found(i, j);
        }
    }
}

void contacts_all_pairs(std::vector<TShipRec> &records, const ContactEligible &eligible, const ContactFound &found)
{
    contacts_from(records, eligible, found, 0, 1);
}

// Whether a contact moved a ship or changed its radius: bit for bit, so that
// a -0 for a +0 or a NaN counts as a change.
static bool same_place(const TShipRec &r, float x, float y, float radius)
{
    // NOLINTBEGIN(bugprone-suspicious-memory-comparison): the bits are the point
    return std::memcmp(&r.x, &x, sizeof x) == 0 && std::memcmp(&r.y, &y, sizeof y) == 0 &&
           std::memcmp(&r.radius, &radius, sizeof radius) == 0;
    // NOLINTEND(bugprone-suspicious-memory-comparison)
}

void contacts_grid(std::vector<TShipRec> &records, const ContactEligible &eligible, const ContactFound &found)
{
    const size_t n = records.size();
    // Two ships touch only closer than the sum of their radii: no finite
    // ship reaches farther than its radius and the largest.
    float largest = 0.0f;
    std::vector<float> radius(n);
    for (size_t k = 0; k < n; ++k) {
        radius[k] = records[k].radius;
        if (std::isfinite(records[k].radius)) largest = std::max(largest, records[k].radius);
    }
    ShipGrid grid;
    grid_build(grid, records, 2.0 * double(largest));
    std::vector<int32_t> near;
    for (size_t i = 0; i < n; ++i) {
        const TShipRec &a = records[i];
        // A radius that is not a number reaches every ship.
        const double sum = double(a.radius) + double(largest), reach = sum < 0 ? 0.0 : sum;
        grid_box(grid, double(a.x) - reach, double(a.y) - reach, double(a.x) + reach, double(a.y) + reach, near);
        for (const int32_t k : near) {
            const size_t j = static_cast<size_t>(k);
            if (j <= i) continue;
            if (!eligible(i) || !eligible(j)) continue;
            if (!touching(records[i], records[j])) continue;
            found(i, j);
            if (!same_place(records[i], grid.filed_x[i], grid.filed_y[i], radius[i]) ||
                !same_place(records[j], grid.filed_x[j], grid.filed_y[j], radius[j])) {
                // The grid no longer says where the ships are.
                contacts_from(records, eligible, found, i, j + 1);
                return;
            }
        }
    }
}

//----------------------------------------------------------------------------
// The nearest living ship
//----------------------------------------------------------------------------
// The distance of the all-pairs search.
static double distance(const TShipRec &other, const TShipRec &me) { return std::hypot(other.x - me.x, other.y - me.y); }

int nearest_living_all(int self, const std::vector<TShipRec> &records)
{
    const TShipRec &me = records[static_cast<size_t>(self)];
    int best = -1;
    double best_d = 0.0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (static_cast<int>(i) == self || !records[i].alive) continue;
        const double d = distance(records[i], me);
        if (best < 0 || d < best_d) {
            best = static_cast<int>(i);
            best_d = d;
        }
    }
    return best;
}

int nearest_living_grid(int self, const std::vector<TShipRec> &records, const ShipGrid &grid)
{
    const TShipRec &me = records[static_cast<size_t>(self)];
    if (!finite_place(me)) return nearest_living_all(self, records);
    // The loop's first living ship is its answer until a strictly nearer
    // one comes: when its distance is not a number, nothing is nearer.
    int best = -1;
    for (size_t i = 0; i < records.size() && best < 0; ++i)
        if (static_cast<int>(i) != self && records[i].alive) best = static_cast<int>(i);
    if (best < 0) return -1;
    double best_d = distance(records[static_cast<size_t>(best)], me);
    if (std::isnan(best_d)) return best;
    // Otherwise the answer is the least distance, the lowest index among
    // equals: boxes twice as wide each time until the best lies well inside
    // one, so every ship outside it is strictly farther.
    std::vector<int32_t> near;
    for (double half = grid.cell;; half *= 2) {
        const bool complete =
            grid_box(grid, double(me.x) - half, double(me.y) - half, double(me.x) + half, double(me.y) + half, near);
        for (const int32_t k : near) {
            const size_t i = static_cast<size_t>(k);
            if (k == self || !records[i].alive) continue;
            const double d = distance(records[i], me);
            if (d < best_d || (d == best_d && k < best)) {
                best = k;
                best_d = d;
            }
        }
        if (complete || best_d <= half / 2) return best;
    }
}

//----------------------------------------------------------------------------
// Ships in a box
//----------------------------------------------------------------------------
int count_near_all(size_t i, size_t n, const NearTest &near)
{
    int count = 0;
    for (size_t j = 0; j < n; ++j) count += near(i, j) ? 1 : 0;
    return count;
}

int count_near_grid(size_t i, const std::vector<TShipRec> &records, const ShipGrid &grid, double half_w, double half_h,
                    const NearTest &near)
{
    const TShipRec &a = records[i];
    if (!finite_place(a)) return count_near_all(i, records.size(), near);
    std::vector<int32_t> cands;
    grid_box(grid, double(a.x) - half_w, double(a.y) - half_h, double(a.x) + half_w, double(a.y) + half_h, cands);
    int count = 0;
    for (const int32_t k : cands) count += near(i, static_cast<size_t>(k)) ? 1 : 0;
    return count;
}
