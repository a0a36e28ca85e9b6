// genom.cpp - exchanges and distance.
#include "genom.h"

#include <cmath>   // sqrtl
#include <cstring> // memcpy for the exchanges

// One exchange for every width: the compiler turns the fixed-size copies into
// plain loads and stores.
template <unsigned Bytes> static void swap_bytes(void *a, void *b)
{
    unsigned char tmp[Bytes];
    std::memcpy(tmp, a, Bytes);
    std::memcpy(a, b, Bytes);
    std::memcpy(b, tmp, Bytes);
}

void swap_4(void *a, void *b) { swap_bytes<4>(a, b); }
void swap_8(void *a, void *b) { swap_bytes<8>(a, b); }
void swap_16(void *a, void *b) { swap_bytes<16>(a, b); }

float get_dist(float x1, float y1, float x2, float y2)
{
    const float dx = x1 - x2;
    const float dy = y1 - y2;
    return static_cast<float>(sqrtl(static_cast<long double>(dx) * dx + static_cast<long double>(dy) * dy));
}
