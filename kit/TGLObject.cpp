// TGLObject.cpp - the shot record's exchange, the index of the shots the
// hit tests share, and the gun weapons' firing steps that need no template.
#include "TGLObject.h"

#include <cstddef>     // offsetof
#include <cstring>     // memset
#include <emmintrin.h> // SSE2

void swap_shot(TShotRec &a, TShotRec &b)
{
    const TShotRec tmp = a;
    a = b;
    b = tmp;
}

//----------------------------------------------------------------------------
// The index of the shots
//----------------------------------------------------------------------------
// Side of a cell, world units: a ship's reach (radius and margin) spans one
// or two.
static constexpr double index_cell = 64.0;
// Cell coordinates are clamped: clamping keeps neighbours neighbours.
static constexpr double index_cell_limit = 1073741824.0; // 2^30
// Cells a hit test may look at before the whole list is cheaper.
static constexpr int64_t index_most_cells = 16;

// `a` holds exactly n elements (their values undefined).
template <typename T> static void set_length(RtArray<T> &a, size_t n)
{
    if (a.capacity < n) a.data = static_cast<T *>(rt_reserve(a.data, a.capacity, n, sizeof(T)));
    a.length = n;
}

// Both coordinates' cells at once, in the SSE2 registers every build has:
// in 32 bits and without a call to floor (the i386 build converts a double
// to a 64-bit integer through the x87 and its control word, slowly), and
// without a branch (whether a place rounds down or stays is as random as
// the place: a mispredicted branch for each coordinate took most of the
// build). Operands stand so that not a number passes the clamp as it is,
// and the conversion makes it INT32_MIN.
static ShotCell index_cells(__m128d v)
{
    const __m128d scaled = _mm_mul_pd(v, _mm_set1_pd(1.0 / index_cell));
    const __m128d c = _mm_min_pd(_mm_set1_pd(index_cell_limit), _mm_max_pd(_mm_set1_pd(-index_cell_limit), scaled));
    const __m128i t = _mm_cvttpd_epi32(c); // towards zero, in the low two lanes
    // All ones, i.e. -1, where truncation went up: the two 64-bit masks
    // moved into the low two 32-bit lanes.
    const __m128i above = _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(t), c));
    const __m128i cell = _mm_add_epi32(t, _mm_shuffle_epi32(above, _MM_SHUFFLE(3, 3, 2, 0)));
    return {_mm_cvtsi128_si32(cell), _mm_cvtsi128_si32(_mm_shuffle_epi32(cell, 1))};
}

ShotCell shot_index_cells(double x, double y) { return index_cells(_mm_set_pd(y, x)); }

// The cells of a shot's place: its x and y, side by side in the record,
// widened to doubles together.
static_assert(offsetof(TShotRec, y) == offsetof(TShotRec, x) + sizeof(float), "x and y side by side");
static ShotCell place_cells(const TShotRec &s)
{
    return index_cells(_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&s.x)))));
}

static uint32_t index_bucket(const TShotIndex &index, int32_t cx, int32_t cy)
{
    const uint32_t h = static_cast<uint32_t>(cx) * 0x9E3779B1u ^ static_cast<uint32_t>(cy) * 0x85EBCA77u;
    return (h ^ h >> 15) & index.bucket_mask;
}

static bool finite_place(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

void shot_index_build(TShotIndex &index, const TShotRec *shots, size_t count)
{
    uint32_t buckets = 16;
    while (buckets < count) buckets *= 2;
    index.bucket_mask = buckets - 1;
    set_length(index.starts, size_t(buckets) + 1);
    set_length(index.scratch, count);
    index.anywhere.length = 0;
    // Held here: stores through them could otherwise be the index's own
    // fields, reloaded at every shot.
    uint32_t *const starts = index.starts.data;
    int32_t *const bucket_of = index.scratch.data; // each shot's bucket, -1: anywhere
    std::memset(starts, 0, (size_t(buckets) + 1) * sizeof *starts);
    size_t filed = 0;
    for (size_t i = 0; i < count; ++i) {
        const TShotRec &s = shots[i];
        if (!finite_place(s.x, s.y)) {
            index.anywhere.grow() = static_cast<int32_t>(i);
            bucket_of[i] = -1;
            continue;
        }
        const ShotCell cell = place_cells(s);
        const uint32_t b = index_bucket(index, cell.x, cell.y);
        bucket_of[i] = static_cast<int32_t>(b);
        ++starts[b];
        ++filed;
    }
    // Each bucket's end, then its shots from the last down: every bucket
    // begins where its start now says, its shots in list order.
    uint32_t end = 0;
    for (size_t b = 0; b < buckets; ++b) starts[b] = end += starts[b];
    starts[buckets] = end;
    set_length(index.order, filed);
    int32_t *const order = index.order.data;
    for (size_t i = count; i-- > 0;) {
        const int32_t b = bucket_of[i];
        if (b >= 0) order[--starts[static_cast<size_t>(b)]] = static_cast<int32_t>(i);
    }
    index.indexed = count;
    index.valid = true;
}

// Why no other shot can pass the hit test's box test: a shot passes only
// when the f32 difference |ship_x - s.x| is below box; the difference is
// the exact one rounded, rounding is monotone and box is an f32, so the
// exact difference is below box too. Such a shot lies in the cells from
// that of x - box to that of x + box (widened by a slack far above the
// rounding of those sums in double), and so in one of the buckets here,
// unless its place is not finite: those are all in `anywhere`. Each of
// those shots then takes the box test itself, as the hit test writes it.
bool shot_index_near(TShotIndex &index, const TShotRec *shots, float x, float y, float box, size_t &count)
{
    if (!finite_place(x, y) || !std::isfinite(box)) return false;
    const double reach = static_cast<double>(box) + 1.0 + 1e-6 * (std::fabs(double(x)) + std::fabs(double(y)) + box);
    const ShotCell low = shot_index_cells(double(x) - reach, double(y) - reach);
    const ShotCell high = shot_index_cells(double(x) + reach, double(y) + reach);
    const int32_t cx0 = low.x, cx1 = high.x, cy0 = low.y, cy1 = high.y;
    if ((int64_t(cx1) - cx0 + 1) * (int64_t(cy1) - cy0 + 1) > index_most_cells) return false;

    // The runs to look at: each bucket once, and the shots anywhere.
    struct Run {
        const int32_t *at, *end;
    } runs[index_most_cells + 1];
    size_t run_count = 0, total = 0;
    uint32_t seen[index_most_cells];
    size_t seen_count = 0;
    for (int32_t cy = cy0; cy <= cy1; ++cy) {
        for (int32_t cx = cx0; cx <= cx1; ++cx) {
            const uint32_t b = index_bucket(index, cx, cy);
            bool again = false;
            for (size_t k = 0; k < seen_count; ++k) again |= seen[k] == b;
            if (again) continue;
            seen[seen_count++] = b;
            const uint32_t from = index.starts[b], to = index.starts[size_t(b) + 1];
            if (from == to) continue;
            runs[run_count++] = {index.order.data + from, index.order.data + to};
            total += to - from;
        }
    }
    if (index.anywhere.length > 0) {
        runs[run_count++] = {index.anywhere.data, index.anywhere.data + index.anywhere.length};
        total += index.anywhere.length;
    }
    // Each run's shots in the box, the run's order kept. Most shots of a
    // cell lie outside the box, and which do is as random as their places:
    // each is written, and counted only when it passes.
    set_length(index.boxed, total);
    int32_t *boxed = index.boxed.data;
    size_t passed = 0;
    for (size_t r = 0; r < run_count; ++r) {
        const size_t first = passed;
        for (const int32_t *at = runs[r].at; at != runs[r].end; ++at) {
            const TShotRec &s = shots[*at];
            boxed[passed] = *at;
            passed += !((std::fabs(x - s.x) >= box) | (std::fabs(y - s.y) >= box));
        }
        runs[r] = {boxed + first, boxed + passed};
    }
    // Every shot is in one run only: merging them gives list order.
    set_length(index.scratch, passed);
    int32_t *out = index.scratch.data;
    for (size_t k = 0; k < passed; ++k) {
        size_t best = run_count;
        for (size_t r = 0; r < run_count; ++r)
            if (runs[r].at != runs[r].end && (best == run_count || *runs[r].at < *runs[best].at)) best = r;
        out[k] = *runs[best].at++;
    }
    count = passed;
    return true;
}

//----------------------------------------------------------------------------
// Firing steps
//----------------------------------------------------------------------------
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
