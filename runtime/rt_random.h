// rt_random.h - the plug-in's own pseudo-random generator.
//
// One 32-bit state per plug-in (this layer is compiled into each one). A draw
// in [0, n) sets state = state * 134775813 + 1 and yields the upper 32 bits
// of state * n. The state starts at 0 at every load.
#pragma once

#include <cstdint> // uint32_t state

// One draw of a uniform integer in [0, n); 0 when n is 0.
uint32_t rt_random(uint32_t n);

// Sets / reads the generator state.
void rt_randseed(uint32_t seed);
uint32_t rt_randstate();
