// rt_trig.h - the platform layer's sine and cosine in extended precision.
//
// Every result is the long double nearest the true value (correctly
// rounded), for every argument up to the largest long double. The same code
// serves every system, only plain long double and integer operations under
// the control word the plug-ins set at load (64-bit precision, round to
// nearest), so all builds give the same bits. Zeros keep their sign in the
// sine, infinities give not-a-number and a not-a-number passes through
// quieted, as the C library's sinl and cosl do.
//
// The quick path below runs inline at every call: for |x| below 2^20 it
// reduces x to m steps of pi/512 plus t, takes sin and cos of m pi/512 from
// a table and short series in t, and keeps the result when it rounds the same
// way at both ends of its error bound. Everything else (tiny, huge or
// special arguments, x within 2^-14 of a step, a result in doubt) goes to
// rt_sincosl_general in rt_trig.cpp.
#pragma once

#include <cstddef> // offsetof: the quick path finds its constants by offset
#include <cstdint> // uintptr_t: the quick path's table entries

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------

// Sine and cosine of one argument, computed together.
struct RtSinCos {
    long double sin, cos;
};

// One step of the table: sin(i pi/512) = high + middle (high with 32
// significant bits, middle the next 53), and `bound`, 2^-76 times a bound on
// |sin(i pi/512 + t)| for |t| <= pi/1024.
struct RtSineEntry {
    double high, middle;
    float bound, unused;
};
static_assert(sizeof(RtSineEntry) == 24, "the quick path steps through the table in 24 bytes");

// The quick path's constants, as doubles and floats: the x87 takes those
// straight from memory, and loads a long double several times slower.
struct RtTrigConstants {
    float tiny;                             // 2^-32: below it sin x rounds to x, cos x to 1
    float limit;                            // 2^20: above it the reduction needs more parts of pi/512
    float round_shift;                      // 1.5 * 2^63: adding and subtracting it rounds to a whole number
    float near_step;                        // 2^-14: closer to a step the reduction's last rounding could show
    double steps_over_pi;                   // 512 / pi
    double pi_step[3];                      // pi/512 = [0] + [1] + [2]; k times [0] and [1] is exact
    double split_shift;                     // 1.5 * 2^39: rounds t to a multiple of 2^-24
    double sin3_high, sin3_low, sin5, sin7; // -1/6 in two parts, 1/120, -1/5040
    double cos4, cos6, half;                // -1/24, 1/720, 1/2
};

//----------------------------------------------------------------------------
// Data (rt_trig.cpp)
//----------------------------------------------------------------------------
extern const RtSineEntry rt_trig_sines[1024];
extern const RtTrigConstants rt_trig_constants;

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// sin x and cos x by the general path: every argument the quick path passes
// on, and any other.
RtSinCos rt_sincosl_general(long double x);

// sin x and cos x, x in radians.
//
// The quick path is x87 code written out: with the compiler's own register
// allocation the series' eight-odd long doubles spill to memory, and an
// 80-bit store and load cost more than the arithmetic. The steps are those
// of rt_trig_stages::quick (rt_trig.cpp), which the tests hold it to bit for
// bit. On any way out but the last, both outputs are x again and ZF is clear.
__attribute__((always_inline)) inline RtSinCos rt_sincosl(long double x)
{
    long double cosine, sine;
    double scratch_k, scratch_th;
    uintptr_t sin_entry, cos_entry;
    bool quick;
    // The instructions keep the column of the x87 stack after each step.
    __asm__(
        // clang-format off
        // Range: 2^-32 <= |x| < 2^20 (not a number fails too).
        "fld %%st(0)\n\t"
        "fabs\n\t"                                  // |x| x
        "flds %c[o_tiny](%[constants])\n\t"
        "fcomip %%st(1), %%st\n\t"
        "ja 81f\n\t"
        "flds %c[o_limit](%[constants])\n\t"
        "fcomip %%st(1), %%st\n\t"
        "jbe 81f\n\t"
        "fstp %%st(0)\n\t"                          // x, kept at the bottom for the way out
        // k = x 512/pi rounded; m = k mod 1024 picks the table's entries.
        "fld %%st(0)\n\t"
        "fmull %c[o_steps_over_pi](%[constants])\n\t"
        "fadds %c[o_round_shift](%[constants])\n\t"
        "fsubs %c[o_round_shift](%[constants])\n\t" // k x
        "fstl %[scratch_k]\n\t"
        "cvttsd2si %[scratch_k], %k[sin_entry]\n\t"
        // t0 = x - k p0 (exact); t = t0 - k p1; lo = (t0 - t - k p1) - k p2.
        "fld %%st(0)\n\t"
        "fmull %c[o_p0](%[constants])\n\t"
        "fsubr %%st(2), %%st\n\t"                   // t0 k x
        "fld %%st(1)\n\t"
        "fmull %c[o_p1](%[constants])\n\t"          // b t0 k x
        "fld %%st(1)\n\t"
        "fsub %%st(1), %%st\n\t"                    // t b t0 k x
        "fld %%st(0)\n\t"
        "fabs\n\t"
        "flds %c[o_near_step](%[constants])\n\t"
        "fcomip %%st(1), %%st\n\t"
        "fstp %%st(0)\n\t"
        "ja 84f\n\t"                                // |t| < 2^-14
        "fxch %%st(2)\n\t"                          // t0 b t k x
        "fsub %%st(2), %%st\n\t"
        "fsubp %%st, %%st(1)\n\t"                   // e t k x
        "fxch %%st(2)\n\t"
        "fmull %c[o_p2](%[constants])\n\t"
        "fsubrp %%st, %%st(2)\n\t"                  // t lo x
        // S = the entry of m, C = the entry of m + 256: cos = sin a quarter on.
        "lea 256(%[sin_entry]), %[cos_entry]\n\t"
        "and $1023, %k[cos_entry]\n\t"
        "and $1023, %k[sin_entry]\n\t"
        "lea (%[sin_entry],%[sin_entry],2), %[sin_entry]\n\t"
        "lea (%[cos_entry],%[cos_entry],2), %[cos_entry]\n\t"
        "lea (%[table],%[sin_entry],8), %[sin_entry]\n\t"
        "lea (%[table],%[cos_entry],8), %[cos_entry]\n\t"
        // From here on x stays below the values shown.
        // th = t on a grid of 2^-24 (16 bits), u = (t - th) + lo - z lo/2.
        "fld %%st(0)\n\t"
        "faddl %c[o_split_shift](%[constants])\n\t"
        "fsubl %c[o_split_shift](%[constants])\n\t" // th t lo
        "fstl %[scratch_th]\n\t"
        "fsubr %%st(1), %%st\n\t"
        "fadd %%st(2), %%st\n\t"                    // (t-th)+lo t lo
        "fld %%st(1)\n\t"
        "fmul %%st(0), %%st\n\t"                    // z . t lo
        "fld %%st(3)\n\t"
        "fmul %%st(3), %%st\n\t"                    // t.lo z . t lo
        "fxch %%st(4)\n\t"
        "fmul %%st(1), %%st\n\t"
        "fmull %c[o_half](%[constants])\n\t"        // z.lo/2 z . t t.lo
        "fsubrp %%st, %%st(2)\n\t"                  // z u t t.lo
        // v = u + t^3 (s3 + s5 z + s7 z^2): sin(t + lo) - th.
        "fxch %%st(2)\n\t"
        "fmul %%st(2), %%st\n\t"                    // t^3 u z t.lo
        "fld %%st(2)\n\t"
        "fmul %%st(0), %%st\n\t"
        "fmull %c[o_sin7](%[constants])\n\t"        // s7z^2 t^3 u z t.lo
        "fld %%st(3)\n\t"
        "fmull %c[o_sin5](%[constants])\n\t"
        "faddl %c[o_sin3_low](%[constants])\n\t"
        "faddl %c[o_sin3_high](%[constants])\n\t"
        "faddp %%st, %%st(1)\n\t"                   // P t^3 u z t.lo
        "fmulp %%st, %%st(1)\n\t"
        "faddp %%st, %%st(1)\n\t"                   // v z t.lo
        // g = z/2 + z^2 (c4 + c6 z) + t lo: 1 - cos(t + lo).
        "fld %%st(1)\n\t"
        "fmull %c[o_cos6](%[constants])\n\t"
        "faddl %c[o_cos4](%[constants])\n\t"
        "fld %%st(2)\n\t"
        "fmul %%st(0), %%st\n\t"
        "fmulp %%st, %%st(1)\n\t"
        "faddp %%st, %%st(3)\n\t"                   // v z g'
        "fxch %%st(1)\n\t"
        "fmull %c[o_half](%[constants])\n\t"
        "faddp %%st, %%st(2)\n\t"                   // v g
        // ys = v C - g S, yc = v S + g C with S, C to 64 bits.
        "fldl (%[cos_entry])\n\t"
        "faddl 8(%[cos_entry])\n\t"
        "fldl (%[sin_entry])\n\t"
        "faddl 8(%[sin_entry])\n\t"                 // S C v g
        "fld %%st(2)\n\t"
        "fmul %%st(2), %%st\n\t"
        "fld %%st(4)\n\t"
        "fmul %%st(2), %%st\n\t"
        "fsubrp %%st, %%st(1)\n\t"                  // ys S C v g
        "fxch %%st(3)\n\t"
        "fmulp %%st, %%st(1)\n\t"                   // vS C ys g
        "fxch %%st(3)\n\t"
        "fmulp %%st, %%st(1)\n\t"                   // gC ys vS
        "faddp %%st, %%st(2)\n\t"                   // ys yc
        // sin: as = C.high th + S.high (exact: th has 16 bits, the sum fits
        // 64), ls = ys + (C.middle th + S.middle); both ends of ls + or - bound.
        "fldl 8(%[cos_entry])\n\t"
        "fmull %[scratch_th]\n\t"
        "faddl 8(%[sin_entry])\n\t"
        "faddp %%st, %%st(1)\n\t"                   // ls yc
        "fldl (%[cos_entry])\n\t"
        "fmull %[scratch_th]\n\t"
        "faddl (%[sin_entry])\n\t"                  // as ls yc
        "flds 16(%[sin_entry])\n\t"
        "fld %%st(2)\n\t"
        "fadd %%st(1), %%st\n\t"
        "fadd %%st(2), %%st\n\t"                    // s1 E as ls yc
        "fxch %%st(3)\n\t"
        "fsubp %%st, %%st(1)\n\t"
        "faddp %%st, %%st(1)\n\t"                   // s2 s1 yc
        "fucomip %%st(1), %%st\n\t"                 // s1 yc
        "jne 82f\n\t"
        // cos: ac = C.high - S.high th, lc = (C.middle - S.middle th) - yc.
        "fldl 8(%[sin_entry])\n\t"
        "fmull %[scratch_th]\n\t"
        "fsubrl 8(%[cos_entry])\n\t"
        "fsubp %%st, %%st(2)\n\t"                   // s1 lc
        "fldl (%[sin_entry])\n\t"
        "fmull %[scratch_th]\n\t"
        "fsubrl (%[cos_entry])\n\t"                 // ac s1 lc
        "flds 16(%[cos_entry])\n\t"
        "fld %%st(3)\n\t"
        "fadd %%st(1), %%st\n\t"
        "fadd %%st(2), %%st\n\t"                    // c1 E ac s1 lc
        "fxch %%st(4)\n\t"
        "fsubp %%st, %%st(1)\n\t"
        "faddp %%st, %%st(1)\n\t"                   // c2 s1 c1
        "fucomip %%st(2), %%st\n\t"                 // s1 c1 x
        "jne 82f\n\t"
        "fstp %%st(2)\n\t"                          // c1 s1, ZF set
        "jmp 89f\n"
        // The ways out, by what is left above x: 4, 2 or 1 values. They leave
        // x twice and clear ZF.
        "84:\tfstp %%st(0)\n\t"
        "fstp %%st(0)\n"
        "82:\tfstp %%st(0)\n"
        "81:\tfstp %%st(0)\n\t"
        "fld %%st(0)\n\t"
        "or $1, %k[cos_entry]\n"
        "89:"
        // clang-format on
        : "=t"(cosine), "=u"(sine), "=@ccz"(quick), [scratch_k] "=&m"(scratch_k), [scratch_th] "=&m"(scratch_th),
          [sin_entry] "=&r"(sin_entry), [cos_entry] "=&r"(cos_entry)
        : "0"(x), [table] "r"(rt_trig_sines), [constants] "r"(&rt_trig_constants),
          [o_tiny] "i"(offsetof(RtTrigConstants, tiny)), [o_limit] "i"(offsetof(RtTrigConstants, limit)),
          [o_round_shift] "i"(offsetof(RtTrigConstants, round_shift)),
          [o_near_step] "i"(offsetof(RtTrigConstants, near_step)),
          [o_steps_over_pi] "i"(offsetof(RtTrigConstants, steps_over_pi)),
          [o_p0] "i"(offsetof(RtTrigConstants, pi_step[0])), [o_p1] "i"(offsetof(RtTrigConstants, pi_step[1])),
          [o_p2] "i"(offsetof(RtTrigConstants, pi_step[2])),
          [o_split_shift] "i"(offsetof(RtTrigConstants, split_shift)),
          [o_sin3_high] "i"(offsetof(RtTrigConstants, sin3_high)),
          [o_sin3_low] "i"(offsetof(RtTrigConstants, sin3_low)), [o_sin5] "i"(offsetof(RtTrigConstants, sin5)),
          [o_sin7] "i"(offsetof(RtTrigConstants, sin7)), [o_cos4] "i"(offsetof(RtTrigConstants, cos4)),
          [o_cos6] "i"(offsetof(RtTrigConstants, cos6)), [o_half] "i"(offsetof(RtTrigConstants, half))
        : "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "cc");
    if (__builtin_expect(!quick, 0)) return rt_sincosl_general(sine);
    return {sine, cosine};
}

// sin x, x in radians.
inline long double rt_sinl(long double x) { return rt_sincosl(x).sin; }

// cos x, x in radians.
inline long double rt_cosl(long double x) { return rt_sincosl(x).cos; }
