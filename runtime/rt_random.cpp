// rt_random.cpp - the plug-in's linear congruential generator.
#include "rt_random.h"

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static uint32_t random_state = 0;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
uint32_t rt_random(uint32_t n)
{
    // Unsigned overflow supplies the modulus 2^32; a draw with n = 0 still advances the state.
    random_state = random_state * 134775813u + 1u;
    // Scales state / 2^32 by n: state 0x80000000 with n = 6 gives 3.
    return static_cast<uint32_t>((static_cast<uint64_t>(random_state) * n) >> 32);
}

void rt_randseed(uint32_t seed) { random_state = seed; }

// Handing this value back to rt_randseed replays the draws that followed it.
uint32_t rt_randstate() { return random_state; }
