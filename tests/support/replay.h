// replay.h - a plug-in's random generator, replayed beside it, so a test can
// predict every draw the plug-in makes.
#pragma once

#include <cstdint>

// The generator from a known state (0 at load): each draw advances the state
// once and gives U(n), the upper 32 bits of state * n.
struct Lcg {
    uint32_t state = 0;
    uint32_t next(uint32_t n)
    {
        state = state * 134775813u + 1u;
        return uint32_t((uint64_t(state) * n) >> 32);
    }
    // The same draw in the extended precision the plug-ins compute in.
    long double draw(uint32_t n) { return (long double)next(n); }
};
