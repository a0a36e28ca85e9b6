// The shots' index, which the hit tests of a frame share: its cell of a
// coordinate must be the one the first, branching form gave for every
// double (or the buckets, and so the shots a hit test looks at, would
// move), and a look-up must hand over every shot that can pass the hit
// test's box test, once each, in list order.
#include "TGLObject.h"   // shot_index_cells, shot_index_build, shot_index_near
#include "test_random.h" // SplitMix64

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The platform layer runs a start-up block at load; this test has none.
void plugin_startup() {}

namespace {

// The cell as the index first took it, branch by branch.
int32_t branching_cell(double v)
{
    double c = v * (1.0 / 64.0);
    if (c < -1073741824.0) c = -1073741824.0;
    if (c > 1073741824.0) c = 1073741824.0;
    const int32_t t = static_cast<int32_t>(c);
    return static_cast<double>(t) > c ? t - 1 : t;
}

double from_bits(uint64_t bits)
{
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Both signs of every edge of the cells, the clamp, the int32 range and
// the double's range, each with its neighbours three steps either way;
// then the values that are not numbers or not finite.
std::vector<double> edge_values()
{
    const double bases[] = {0.0,        0.5,       1.0,        63.0,        64.0,       65.0,    128.0,
                            64.0 * 1e3, 0x1p24,    0x1p29,     0x1p30,      0x1p35,     0x1p36,  0x1p37,
                            0x1p38,     0x1p53,    0x1p62,     0x1p63,      FLT_MAX,    DBL_MIN, DBL_TRUE_MIN,
                            DBL_MAX,    0x1p-1022, 64.0 * 1e9, 0x1p36 - 64, 0x1p36 + 64};
    std::vector<double> out;
    for (const double base : bases)
        for (const double sign : {1.0, -1.0}) {
            double up = sign * base, down = sign * base;
            out.push_back(up);
            for (int k = 0; k < 3; ++k) {
                out.push_back(up = std::nextafter(up, INFINITY));
                out.push_back(down = std::nextafter(down, -INFINITY));
            }
        }
    const double inf = std::numeric_limits<double>::infinity();
    for (const double v :
         {inf, -inf, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
          from_bits(0x7FF0000000000001ull), from_bits(0xFFF8DEADBEEF0000ull)})
        out.push_back(v);
    return out;
}

TEST(ShotIndex, CellIsTheBranchingOnesEverywhere)
{
    // Any double at all (every exponent alike), any f32 place, and places
    // in the range play and the clamp reach.
    std::vector<double> values = edge_values();
    SplitMix64 rng{20270103};
    for (int k = 0; k < 1000000; ++k) {
        const uint64_t bits = rng.next();
        float f;
        const uint32_t low = uint32_t(bits);
        std::memcpy(&f, &low, sizeof f);
        values.push_back(from_bits(bits));
        values.push_back(f);
        values.push_back((rng.unit() * 2 - 1) * std::ldexp(1.0, int(rng.below_mod(80))));
    }
    // Both coordinates of a cell are taken together: each value is x of
    // one place and y of the next.
    for (size_t k = 0; k < values.size(); ++k) {
        const double x = values[k], y = values[(k + 1) % values.size()];
        const ShotCell cell = shot_index_cells(x, y);
        ASSERT_EQ(cell.x, branching_cell(x)) << x;
        ASSERT_EQ(cell.y, branching_cell(y)) << y;
    }
}

// The hit test's box test: passes unless a difference is, in magnitude,
// at least `box` (not a number passes).
bool in_box(const TShotRec &s, float x, float y, float box)
{
    return !(std::fabs(x - s.x) >= box || std::fabs(y - s.y) >= box);
}

// A place near a cell's edge, in the field, beyond the clamp, or not finite.
float wild_place(SplitMix64 &rng)
{
    const uint32_t kind = rng.below_mod(20);
    if (kind < 10) return rng.uniform(-3000, 3000);
    if (kind < 15) {
        float v = float(64 * (int(rng.below_mod(80)) - 40));
        for (int k = int(rng.below_mod(5)) - 2; k != 0; k += k > 0 ? -1 : 1)
            v = std::nextafter(v, k > 0 ? INFINITY : -INFINITY);
        return v;
    }
    static const float far[] = {1e12f,
                                -1e12f,
                                FLT_MAX,
                                -FLT_MAX,
                                6.87194767e10f, // 2^36: the clamp's edge
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()};
    return far[rng.below_mod(sizeof far / sizeof far[0])];
}

TEST(ShotIndex, LookUpHandsOverEveryShotInTheBoxInListOrder)
{
    SplitMix64 rng{7};
    std::vector<TShotRec> shots(3000);
    for (TShotRec &s : shots) {
        std::memset(&s, 0, sizeof s);
        s.x = wild_place(rng);
        s.y = wild_place(rng);
    }
    TShotIndex index;
    shot_index_build(index, shots.data(), shots.size());
    // Boxes of a ship's reach, one just off an f32 step, one the size of a
    // cell, and ones the index must decline (too many cells, not finite).
    const float boxes[] = {0.5f, 17.0f, 17.000002f, 64.0f, 100.0f, 1e6f, std::numeric_limits<float>::infinity()};
    int answered = 0;
    for (int q = 0; q < 4000; ++q) {
        const float x = rng.chance(50) ? shots[rng.below_mod(3000)].x : wild_place(rng);
        const float y = rng.chance(50) ? shots[rng.below_mod(3000)].y : wild_place(rng);
        const float box = boxes[rng.below_mod(sizeof boxes / sizeof boxes[0])];
        size_t count = 0;
        if (!shot_index_near(index, shots.data(), x, y, box, count)) continue;
        ++answered;
        const std::vector<int32_t> near(index.scratch.data, index.scratch.data + count);
        for (size_t k = 1; k < near.size(); ++k) ASSERT_LT(near[k - 1], near[k]) << "query " << q;
        size_t k = 0;
        for (int32_t i = 0; i < int32_t(shots.size()); ++i) {
            while (k < near.size() && near[k] < i) ++k;
            const bool handed_over = k < near.size() && near[k] == i;
            ASSERT_TRUE(handed_over || !in_box(shots[size_t(i)], x, y, box))
                << "query " << q << " at " << x << ", " << y << " box " << box << " misses shot " << i;
        }
    }
    EXPECT_GT(answered, 1000); // the look-up, not the whole list, was tested
    index.release();
}

} // namespace
