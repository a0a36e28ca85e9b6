// trig_args.h - the angles the sine-and-cosine timings run over, made as
// play makes them: f32 headings with the gun angle or the half turn added,
// whole-degree particle directions, and now and then a heading that grew
// over a long game; all turned into radians by deg_to_rad.
#pragma once

#include "genom.h" // deg_to_rad

#include <cstddef> // size_t
#include <cstdint> // the generator's state
#include <vector>  // the angles

// n angles in radians, the same on every run.
inline std::vector<long double> play_like_angles(size_t n)
{
    uint32_t s = 2024;
    const auto next = [&s] { return s = s * 1664525u + 1013904223u; };
    const auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(next() >> 8) / float(1 << 24); };
    std::vector<long double> angles(n);
    for (long double &a : angles) {
        const uint32_t kind = next() % 100;
        const float heading = uniform(-720, 720);
        if (kind < 40)
            a = deg_to_rad(heading); // the sweep's push, a ship's heading
        else if (kind < 60)
            a = deg_to_rad(static_cast<long double>(heading) + (kind & 1 ? 150.0L : -150.0L)); // a muzzle
        else if (kind < 70)
            a = deg_to_rad(static_cast<long double>(heading) + 180.0L); // the recoil
        else if (kind < 95)
            a = deg_to_rad(static_cast<long double>(next() % 360)); // a particle's direction
        else
            a = deg_to_rad(uniform(-1e6f, 1e6f)); // a heading after hours of turning
    }
    return angles;
}
