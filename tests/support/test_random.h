// test_random.h - the seeded generators of the tests' and benchmarks' own
// workloads: never the plug-ins' generator, so a workload stays the same
// whatever the plug-ins draw. Each sequence is fixed by its seed; the
// recorded hashes and figures that rest on them must not move, so a form
// here changes only with every result recorded from it.
#pragma once

#include <cstdint> // the states and draws

// lo + (hi - lo) * bits / 2^24, for `bits` below 2^24: a float in [lo, hi)
// from the top 24 bits of a draw.
inline float uniform_from_24_bits(uint32_t bits, float lo, float hi)
{
    return lo + (hi - lo) * float(bits) / float(1 << 24);
}

// splitmix64: 64-bit draws of good quality from any seed, 0 included.
struct SplitMix64 {
    uint64_t s;

    // The next 64-bit draw.
    uint64_t next()
    {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, n) as the remainder of a draw by n.
    uint32_t below_mod(uint32_t n) { return uint32_t(next() % n); }
    // [0, n) as the draw's top 32 bits scaled by n: a different value from
    // the same draw than below_mod.
    uint32_t below_scaled(uint32_t n) { return uint32_t((next() >> 32) * n >> 32); }
    // True `percent` times in 100 (from below_mod).
    bool chance(uint32_t percent) { return below_mod(100) < percent; }
    // [0, 1) from the draw's top 53 bits.
    double unit() { return double(next() >> 11) * 0x1p-53; }
    // [lo, hi) from the draw's top 24 bits.
    float uniform(float lo, float hi) { return uniform_from_24_bits(uint32_t(next() >> 40), lo, hi); }
};

// The 32-bit linear congruential generator (multiplier 1664525, increment
// 1013904223): cheap, and enough for a benchmark's spread of data.
struct Lcg32 {
    uint32_t s;

    // The next 32-bit draw (the new state).
    uint32_t next() { return s = s * 1664525u + 1013904223u; }
    // [lo, hi) from the draw's top 24 bits.
    float uniform(float lo, float hi) { return uniform_from_24_bits(next() >> 8, lo, hi); }
};
