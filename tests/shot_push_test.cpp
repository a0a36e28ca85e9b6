// The shot's push kept as two doubles: rounded value and remainder must add
// up, in extended precision, to the extended value bit for bit, or every
// push the sweep adds would move. Zeros keep their sign, infinities and
// not-a-number stay so, and the pushes play makes (accel times a cosine or
// sine of any heading) come back whole.
#include "TGLObject.h" // shot_push

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The bits of an extended value that count: 64-bit significand, sign and
// exponent (the rest of its storage is padding).
bool same_extended(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

long double rebuilt(double value, double rest) { return static_cast<long double>(value) + rest; }

TEST(ShotPush, AddsUpToTheExtendedValue)
{
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double cases[] = {
        0.0L,
        -0.0L,
        1.0L,
        -2.455L,
        0.355L * 0.70710678118654752440L,
        std::nextafter(1.0L, 2.0L), // a last bit no double holds
        -std::nextafter(0.205L, 0.0L),
        0.355L * 1e-20L, // a heading just off a right angle
        0x1p-1000L,      // far nearer zero than any push
        inf,
        -inf,
    };
    for (const long double v : cases) {
        const TShotPush push = shot_push(v, -v);
        EXPECT_TRUE(same_extended(rebuilt(push.x, push.x_rest), v)) << static_cast<double>(v);
        EXPECT_TRUE(same_extended(rebuilt(push.y, push.y_rest), -v)) << static_cast<double>(v);
        EXPECT_TRUE(push.taken);
    }
    const TShotPush nan = shot_push(std::numeric_limits<long double>::quiet_NaN(), 0.0L);
    EXPECT_TRUE(std::isnan(rebuilt(nan.x, nan.x_rest)));
}

TEST(ShotPush, EveryWholeHeadingComesBackWhole)
{
    // accel times the cosine and sine of whole and half degrees, as the
    // gun weapons push their shots.
    for (const long double accel : {0.355L, 2.455L, 0.205L})
        for (int half = -1440; half <= 1440; ++half) {
            const long double a = static_cast<long double>(half) * 0.5L * 3.14159265358979323846264L / 180.0L;
            const long double x = accel * std::cos(a), y = accel * std::sin(a);
            const TShotPush push = shot_push(x, y);
            ASSERT_TRUE(same_extended(rebuilt(push.x, push.x_rest), x)) << half;
            ASSERT_TRUE(same_extended(rebuilt(push.y, push.y_rest), y)) << half;
        }
}

} // namespace
