// trig_time.cpp - the time of one sine-and-cosine pair, rt_sincosl beside the
// C library's sincosl, over play-like angles: for every Linux build, the
// 32-bit one included, which has no Google Benchmark (kit_bench holds the
// same row for the 64-bit build). Prints the faster of many passes.
//
//     trig_time [passes]
#include "rt_trig.h"   // rt_sincosl
#include "trig_args.h" // play-like angles

#include <chrono>  // steady_clock
#include <cmath>   // sincosl
#include <cstdint> // the control word
#include <cstdio>  // printf
#include <cstdlib> // atoi

//----------------------------------------------------------------------------
// Timing
//----------------------------------------------------------------------------
using Clock = std::chrono::steady_clock;

// Nanoseconds per angle of the fastest of `passes` passes of `fn` over
// `angles`.
template <typename F> double best_ns(const std::vector<long double> &angles, int passes, F fn)
{
    double best = 1e30;
    for (int p = 0; p < passes; ++p) {
        const auto start = Clock::now();
        for (const long double a : angles) fn(a);
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        if (s < best) best = s;
    }
    return 1e9 * best / double(angles.size());
}

int main(int argc, char **argv)
{
    // The plug-ins' control word: 64-bit precision, round to nearest.
    const uint16_t control = 0x133F;
    __asm__ volatile("fldcw %0" : : "m"(control));
    const int passes = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::vector<long double> angles = play_like_angles(4096);
    float sink = 0;
    const double ours = best_ns(angles, passes, [&](long double a) {
        const RtSinCos r = rt_sincosl(a);
        sink += float(r.sin) + float(r.cos);
    });
    const double library = best_ns(angles, passes, [&](long double a) {
        long double s, c;
        sincosl(a, &s, &c);
        sink += float(s) + float(c);
    });
    std::printf("rt_sincosl %.1f ns per pair, C library sincosl %.1f ns (goal 40 ns) [%g]\n", ours, library, sink);
    return 0;
}
