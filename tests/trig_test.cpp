// trig_test.cpp - the runtime's sine and cosine against MPFR: every result
// is the long double nearest the true value, over ten million arguments made
// the way the plug-ins make them and over the hard cases; each stage keeps
// the error bound its rounding test relies on; the quick path of rt_trig.h
// computes what its C++ steps do.
#include "genom.h"          // deg_to_rad, as the plug-ins turn degrees into radians
#include "rt_trig.h"        // rt_sincosl, rt_sinl, rt_cosl
#include "rt_trig_stages.h" // the quick terms, the general estimate, the exact path
#include "test_random.h"    // SplitMix64: one stream of arguments per task

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

//----------------------------------------------------------------------------
// Test environment
//----------------------------------------------------------------------------

// The plug-ins' control word: 64-bit precision, round to nearest, all
// exceptions masked. Every thread sets it, as a new thread starts from its own.
void set_control_word()
{
    const uint16_t control = 0x133F;
    __asm__ volatile("fldcw %0" : : "m"(control));
}

// The arguments of each kind: ten million in all, half that on 32-bit x86,
// where MPFR's reference takes twice as long. The sanitizer build looks for
// memory faults, not for rounding again: a tenth serves it.
#if defined(TRIG_TEST_SANITIZED)
constexpr long kPerKind = 125'000;
#elif defined(__x86_64__)
constexpr long kPerKind = 1'250'000;
#else
constexpr long kPerKind = 625'000;
#endif

bool same_bits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

std::string hex(long double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%La", v);
    return text;
}

// A long double from its fields: |x| = significand 2^(exponent - 63).
long double make_ld(bool negative, int biased_exponent, uint64_t significand)
{
    unsigned char bytes[10];
    const uint16_t se = uint16_t((negative ? 0x8000 : 0) | biased_exponent);
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &se, 2);
    long double x = 0;
    std::memcpy(&x, bytes, 10);
    return x;
}

// The neighbour `ulps` units in the last place away (either sign).
long double step_ulps(long double x, int ulps)
{
    for (; ulps > 0; --ulps) x = std::nextafter(x, INFINITY);
    for (; ulps < 0; ++ulps) x = std::nextafter(x, -INFINITY);
    return x;
}

//----------------------------------------------------------------------------
// The reference
//----------------------------------------------------------------------------
// MPFR's sine and cosine rounded once to 64 bits, to nearest: the correctly
// rounded long double. Also the exact error of an estimate a + b.
struct Reference {
    mpfr_t x, y, w, e;
    Reference()
    {
        mpfr_init2(x, 64);
        mpfr_init2(y, 64);
        mpfr_init2(w, 320);
        mpfr_init2(e, 320);
    }
    ~Reference() { mpfr_clears(x, y, w, e, static_cast<mpfr_ptr>(nullptr)); }
    long double sin(long double v)
    {
        mpfr_set_ld(x, v, MPFR_RNDN);
        mpfr_sin(y, x, MPFR_RNDN);
        return mpfr_get_ld(y, MPFR_RNDN);
    }
    long double cos(long double v)
    {
        mpfr_set_ld(x, v, MPFR_RNDN);
        mpfr_cos(y, x, MPFR_RNDN);
        return mpfr_get_ld(y, MPFR_RNDN);
    }
    // |a + b - f(v)|, f sine or cosine, to 320 bits, as a double.
    double error(long double v, bool cosine, long double a, long double b)
    {
        mpfr_set_ld(x, v, MPFR_RNDN);
        if (cosine)
            mpfr_cos(w, x, MPFR_RNDN);
        else
            mpfr_sin(w, x, MPFR_RNDN);
        mpfr_set_ld(e, a, MPFR_RNDN);
        mpfr_sub(w, w, e, MPFR_RNDN);
        mpfr_set_ld(e, b, MPFR_RNDN);
        mpfr_sub(w, w, e, MPFR_RNDN);
        return std::fabs(mpfr_get_d(w, MPFR_RNDN));
    }
    // |f(v)| as a double.
    double magnitude(long double v, bool cosine)
    {
        mpfr_set_ld(x, v, MPFR_RNDN);
        if (cosine)
            mpfr_cos(w, x, MPFR_RNDN);
        else
            mpfr_sin(w, x, MPFR_RNDN);
        return std::fabs(mpfr_get_d(w, MPFR_RNDN));
    }
    // The long double nearest a whole multiple n of pi/2^s near v: n is v
    // 2^s/pi rounded, worked to 200 bits more than v's exponent.
    long double multiple_of_pi(long double v, int s)
    {
        int exponent;
        std::frexp(v, &exponent);
        mpfr_t p, q;
        mpfr_inits2(std::max(exponent, 0) + 200, p, q, static_cast<mpfr_ptr>(nullptr));
        mpfr_const_pi(p, MPFR_RNDN);
        mpfr_div_2si(p, p, s, MPFR_RNDN);
        mpfr_set_ld(q, v, MPFR_RNDN);
        mpfr_div(q, q, p, MPFR_RNDN);
        mpfr_rint(q, q, MPFR_RNDN);
        mpfr_mul(q, q, p, MPFR_RNDN);
        const long double r = mpfr_get_ld(q, MPFR_RNDN);
        mpfr_clears(p, q, static_cast<mpfr_ptr>(nullptr));
        return r;
    }
};

//----------------------------------------------------------------------------
// The arguments
//----------------------------------------------------------------------------
// One kind of argument: a name and how to make the i-th one.
struct Kind {
    const char *name;
    long double (*make)(SplitMix64 &rng, Reference &ref);
};

constexpr long double kGunAngle = 150.0L;

const Kind kKinds[] = {
    // Whole degrees: the particle directions U(360), and whole headings of
    // any size up to a million turns.
    {"whole degrees",
     [](SplitMix64 &rng, Reference &) {
         const long double d = rng.below_scaled(4)
                                   ? static_cast<long double>(rng.below_scaled(360))
                                   : static_cast<long double>(int64_t(rng.next() % 720000001) - 360000000);
         return deg_to_rad(d);
     }},
    // Headings as f32 records hold them, with the gun angle and the half
    // turn the firing steps add.
    {"f32 headings",
     [](SplitMix64 &rng, Reference &) {
         const float f = float(rng.unit() * 1440.0 - 720.0);
         const uint32_t offset = rng.below_scaled(4);
         const long double a = offset == 0 ? f : offset == 1 ? f + kGunAngle : offset == 2 ? f - kGunAngle : f + 180.0L;
         return deg_to_rad(a);
     }},
    // Headings that grew: f32 values of every size up to 1e9 degrees.
    {"grown headings",
     [](SplitMix64 &rng, Reference &) {
         const float f = float(std::ldexp(rng.unit(), int(rng.below_scaled(30))) * (rng.below_scaled(2) ? 1 : -1));
         return deg_to_rad(rng.below_scaled(2) ? static_cast<long double>(f) : f + 180.0L);
     }},
    // Any f32 heading at all, every exponent.
    {"any f32 heading",
     [](SplitMix64 &rng, Reference &) {
         uint32_t bits = uint32_t(rng.next());
         if ((bits & 0x7F800000u) == 0x7F800000u) bits &= 0xBFFFFFFFu; // finite
         float f;
         std::memcpy(&f, &bits, 4);
         return deg_to_rad(f);
     }},
    // Random directions in radians, and directions with a random jitter.
    {"directions",
     [](SplitMix64 &rng, Reference &) {
         const long double r = (long double)(rng.next() >> 1) * 0x1p-63L;
         return rng.below_scaled(2) ? (r * 4 - 2) * 3.14159265358979323846264338327950288L
                                    : deg_to_rad(static_cast<long double>(rng.below_scaled(360)) + (r * 10 - 5));
     }},
    // Any long double, every exponent up to the largest.
    {"any long double",
     [](SplitMix64 &rng, Reference &) {
         return make_ld(rng.below_scaled(2), int(1 + rng.below_scaled(32766)), rng.next() | (uint64_t(1) << 63));
     }},
    // The long doubles nearest whole multiples of pi/2, and of the table's
    // step pi/512, and a few units in the last place either side: the
    // reduced argument is as small as a long double allows.
    {"near multiples of pi/2",
     [](SplitMix64 &rng, Reference &ref) {
         const int e = rng.below_scaled(8) ? int(rng.below_scaled(70)) : int(rng.below_scaled(16380));
         const long double v = make_ld(false, 16383 + e, rng.next() | (uint64_t(1) << 63));
         const long double m = ref.multiple_of_pi(v, rng.below_scaled(2) ? 1 : 9);
         const long double x = step_ulps(m, int(rng.below_scaled(7)) - 3);
         return rng.below_scaled(2) ? x : -x;
     }},
    // Tiny arguments (down to the smallest subnormal) and the bounds of the
    // quick path: 2^-32, 2^20, and 2^-14 from a step of pi/512.
    {"tiny and bounds",
     [](SplitMix64 &rng, Reference &ref) {
         const uint32_t which = rng.below_scaled(4);
         if (which == 0) { // normal below 2^-20, or subnormal (exponent field 0, no leading bit)
             const int e = rng.below_scaled(8) ? int(1 + rng.below_scaled(16383 - 21)) : 0;
             const uint64_t m = rng.next();
             return make_ld(rng.below_scaled(2), e, e ? m | uint64_t(1) << 63 : m & ~(uint64_t(1) << 63));
         }
         if (which == 1) return step_ulps(0x1p-32L, int(rng.below_scaled(2001)) - 1000);
         if (which == 2) return step_ulps(rng.below_scaled(2) ? 0x1p20L : -0x1p20L, int(rng.below_scaled(2001)) - 1000);
         const long double m = ref.multiple_of_pi(static_cast<long double>(rng.below_scaled(1 << 20)) * 0x1p-9L, 9);
         const long double near = std::ldexp(1.0L + (rng.unit() - 0.5) * 0x1p-6, -14);
         return m + (rng.below_scaled(2) ? near : -near);
     }},
};
constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];

//----------------------------------------------------------------------------
// Running the checks
//----------------------------------------------------------------------------
// What one task found: how many checks failed, the first few of them, and
// the largest error ratio seen.
struct Findings {
    long checked = 0;
    long failed = 0;
    double worst = 0;
    std::vector<std::string> examples;
    void fail(const std::string &what)
    {
        if (examples.size() < 5) examples.push_back(what);
        ++failed;
    }
    void merge(const Findings &o)
    {
        checked += o.checked;
        failed += o.failed;
        worst = std::max(worst, o.worst);
        for (const std::string &e : o.examples)
            if (examples.size() < 10) examples.push_back(e);
    }
};

// Runs `check(x, ref, findings)` on `count` arguments of each kind, spread
// over the machine's cores.
template <typename Check> Findings run(long count, uint64_t seed, Check check)
{
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<Findings> found(threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            set_control_word();
            {
                Reference ref;
                for (int k = 0; k < kKindCount; ++k) {
                    SplitMix64 rng{seed ^ (uint64_t(k) << 40) ^ (uint64_t(t) << 56)};
                    for (long i = t; i < count; i += threads)
                        check(kKinds[k].make(rng, ref), ref, found[t], kKinds[k].name);
                }
            }
            // MPFR keeps its constants (pi for the reduction) per thread.
            mpfr_free_cache();
        });
    for (std::thread &th : pool) th.join();
    Findings all;
    for (const Findings &f : found) all.merge(f);
    return all;
}

std::string report(const Findings &f)
{
    std::string text = std::to_string(f.failed) + " of " + std::to_string(f.checked) + " failed";
    for (const std::string &e : f.examples) text += "\n  " + e;
    return text;
}

//----------------------------------------------------------------------------
// Tests
//----------------------------------------------------------------------------

// Every result of rt_sincosl, rt_sinl and rt_cosl is the correctly rounded
// one, over kPerKind arguments of each kind.
TEST(Trig, EveryResultIsCorrectlyRounded)
{
    const Findings f = run(kPerKind, 0x7129, [](long double x, Reference &ref, Findings &out, const char *kind) {
        const RtSinCos r = rt_sincosl(x);
        const long double s = ref.sin(x), c = ref.cos(x);
        ++out.checked;
        if (!same_bits(r.sin, s) || !same_bits(r.cos, c) || !same_bits(rt_sinl(x), s) || !same_bits(rt_cosl(x), c))
            out.fail(std::string(kind) + " " + hex(x) + ": sin " + hex(r.sin) + " (nearest " + hex(s) + "), cos " +
                     hex(r.cos) + " (nearest " + hex(c) + ")");
    });
    EXPECT_EQ(f.checked, kPerKind * kKindCount);
    EXPECT_EQ(f.failed, 0) << report(f);
}

// Zeros, infinities and not-a-numbers come out as the C library's give them,
// bit for bit; the largest and smallest finite values are correctly rounded.
TEST(Trig, SpecialValuesAsTheCLibraryGivesThem)
{
    set_control_word();
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double specials[] = {0.0L,
                                    -0.0L,
                                    inf,
                                    -inf,
                                    std::numeric_limits<long double>::quiet_NaN(),
                                    -__builtin_nanl("0x123"),
                                    __builtin_nansl("5"),
                                    -__builtin_nansl("0x7")};
    for (const long double x : specials) {
        const RtSinCos r = rt_sincosl(x);
        const volatile long double v = x; // the C library's own, not folded
        EXPECT_TRUE(same_bits(r.sin, sinl(v))) << hex(x) << ": " << hex(r.sin) << " against " << hex(sinl(v));
        EXPECT_TRUE(same_bits(r.cos, cosl(v))) << hex(x) << ": " << hex(r.cos) << " against " << hex(cosl(v));
    }
    Reference ref;
    const long double denorm = std::numeric_limits<long double>::denorm_min();
    const long double finite[] = {LDBL_MAX, -LDBL_MAX, LDBL_MIN,  -LDBL_MIN, denorm,
                                  -denorm,  0x1p-32L,  -0x1p-32L, 0x1p20L};
    for (const long double x : finite) {
        const RtSinCos r = rt_sincosl(x);
        EXPECT_TRUE(same_bits(r.sin, ref.sin(x))) << hex(x) << ": " << hex(r.sin) << " against " << hex(ref.sin(x));
        EXPECT_TRUE(same_bits(r.cos, ref.cos(x))) << hex(x) << ": " << hex(r.cos) << " against " << hex(ref.cos(x));
    }
}

// The quick path's terms a + l lie within half their bound of the true
// value (the rounding test's margin is the whole bound), and whenever both
// ends of the bound round alike, rt_sincosl returns that value: the x87
// code of rt_trig.h does what its C++ steps do.
TEST(Trig, QuickPathKeepsItsBoundAndMatchesItsSteps)
{
    const Findings f = run(kPerKind / 10, 0x5150, [](long double x, Reference &ref, Findings &out, const char *kind) {
        const rt_trig_stages::QuickTerms q = rt_trig_stages::quick(x);
        if (!q.reduced) return;
        ++out.checked;
        const double es = ref.error(x, false, q.sin_a, q.sin_l), ec = ref.error(x, true, q.cos_a, q.cos_l);
        out.worst = std::max({out.worst, es / (q.sin_bound * 0.5), ec / (q.cos_bound * 0.5)});
        if (es > q.sin_bound * 0.5 || ec > q.cos_bound * 0.5)
            out.fail(std::string(kind) + " " + hex(x) + ": errors " + std::to_string(es / q.sin_bound) + " and " +
                     std::to_string(ec / q.cos_bound) + " of the bounds");
        const long double s1 = q.sin_a + (q.sin_l + q.sin_bound), s2 = q.sin_a + (q.sin_l - q.sin_bound);
        const long double c1 = q.cos_a + (q.cos_l + q.cos_bound), c2 = q.cos_a + (q.cos_l - q.cos_bound);
        const RtSinCos r = rt_sincosl(x);
        if (s1 == s2 && c1 == c2 && (!same_bits(r.sin, s1) || !same_bits(r.cos, c1)))
            out.fail(std::string(kind) + " " + hex(x) + ": the quick path gave " + hex(r.sin) + ", " + hex(r.cos) +
                     ", its steps " + hex(s1) + ", " + hex(c1));
    });
    EXPECT_GT(f.checked, kPerKind / 20);
    EXPECT_EQ(f.failed, 0) << report(f);
    std::printf("quick path: largest error %.3f of half its bound\n", f.worst);
}

// The general path's estimate hi + lo lies within general_error of the true
// value, relative to it.
TEST(Trig, GeneralEstimateKeepsItsBound)
{
    const Findings f = run(kPerKind / 10, 0x6e67, [](long double x, Reference &ref, Findings &out, const char *kind) {
        if (!(std::fabs(x) >= 0x1p-32L)) return;
        const rt_trig_stages::Estimate e = rt_trig_stages::general(x);
        if (!e.bounded) return;
        ++out.checked;
        const double rs = ref.error(x, false, e.sin_hi, e.sin_lo) / ref.magnitude(x, false);
        const double rc = ref.error(x, true, e.cos_hi, e.cos_lo) / ref.magnitude(x, true);
        const double bound = double(rt_trig_stages::general_error);
        out.worst = std::max({out.worst, rs / bound, rc / bound});
        if (rs > bound || rc > bound)
            out.fail(std::string(kind) + " " + hex(x) + ": relative errors " + std::to_string(std::log2(rs)) + ", " +
                     std::to_string(std::log2(rc)) + " (log2)");
    });
    EXPECT_GT(f.checked, kPerKind / 2);
    EXPECT_EQ(f.failed, 0) << report(f);
    std::printf("general path: largest error %.3f of its bound\n", f.worst);
}

// The exact path alone gives the correctly rounded results: it decides
// every result the other stages leave in doubt.
TEST(Trig, ExactPathIsCorrectlyRounded)
{
    const Findings f = run(kPerKind / 40, 0xe8ac, [](long double x, Reference &ref, Findings &out, const char *kind) {
        if (!(std::fabs(x) >= 0x1p-32L)) return;
        ++out.checked;
        const long double s = rt_trig_stages::exact_sin(x), c = rt_trig_stages::exact_cos(x);
        if (!same_bits(s, ref.sin(x)) || !same_bits(c, ref.cos(x)))
            out.fail(std::string(kind) + " " + hex(x) + ": " + hex(s) + ", " + hex(c));
    });
    EXPECT_GT(f.checked, kPerKind / 10);
    EXPECT_EQ(f.failed, 0) << report(f);
}

} // namespace
