// rt_trig.cpp - the general path of the runtime's sine and cosine, its exact
// path, and the tables of both (rt_trig.h holds the quick path).
//
// The general path takes every argument the inline quick path passes on.
// It reduces |x| exactly to k steps of pi/512 plus t: below 2^20 by
// subtracting k pi/512 in five parts with every rounding error kept, beyond
// by multiplying with the bits of 2/pi that matter (Payne-Hanek). With
// a = k pi/512 from the table, sin(a + t) = sin a cos t + cos a sin t, the
// leading products exact, comes as hi + lo within 2^-77 of the true value;
// when that could round to either of two long doubles, the exact path
// decides: the argument reduced again with 512 bits of 2/pi and the series
// summed in fixed point with 224 bits, well past the 150-odd bits that the
// hardest long double arguments need.
//
// Only plain long double and integer operations: under the plug-ins'
// control word (64-bit precision, round to nearest) every build rounds each
// step alike.
#include "rt_trig.h"        // RtSinCos, the quick path's data declared
#include "rt_trig_stages.h" // the stages, as the accuracy test sees them
#include "rt_trig_tables.h" // the table, the parts of pi/512, the bits of 2/pi

#include <cstdint> // fixed-point words, the long double's fields
#include <cstring> // memcpy of the long double's bytes

namespace {

namespace tab = rt_trig_tables;

//----------------------------------------------------------------------------
// The long double format
//----------------------------------------------------------------------------
// The x87 format on every build: a 64-bit significand with its leading bit,
// then the sign and a 15-bit exponent biased by 16383, in ten bytes.
struct Unpacked {
    uint64_t significand; // |x| = significand * 2^(exponent - 63)
    int exponent;
};

Unpacked unpack(long double x)
{
    unsigned char bytes[10];
    std::memcpy(bytes, &x, sizeof bytes);
    Unpacked u;
    uint16_t sign_exponent;
    std::memcpy(&u.significand, bytes, 8);
    std::memcpy(&sign_exponent, bytes + 8, 2);
    u.exponent = int(sign_exponent & 0x7FFF) - 16383;
    return u;
}

// significand * 2^(exponent - 63), positive; the significand has its top bit
// set and the exponent is in the normal range.
long double pack(uint64_t significand, int exponent)
{
    const uint16_t sign_exponent = uint16_t(exponent + 16383);
    unsigned char bytes[10];
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &sign_exponent, 2);
    long double x = 0;
    std::memcpy(&x, bytes, sizeof bytes);
    return x;
}

//----------------------------------------------------------------------------
// Fixed-point numbers: 32-bit words, least significant first
//----------------------------------------------------------------------------
using Word = uint32_t;

// p[0 .. na + nb) = a[0 .. na) * b[0 .. nb).
void multiply(const Word *a, int na, const Word *b, int nb, Word *p)
{
    for (int i = 0; i < na + nb; ++i) p[i] = 0;
    for (int i = 0; i < na; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < nb; ++j) {
            const uint64_t t = uint64_t(a[i]) * b[j] + p[i + j] + carry;
            p[i + j] = Word(t);
            carry = t >> 32;
        }
        p[i + nb] = Word(carry);
    }
}

// Bits [bit, bit + 32) of p[0 .. n); bits outside the number are zero.
Word word_at(const Word *p, int n, int bit)
{
    const int w = bit >= 0 ? bit / 32 : -((31 - bit) / 32);
    const int shift = bit - 32 * w;
    const uint64_t low = w >= 0 && w < n ? p[w] : 0;
    const uint64_t high = w + 1 >= 0 && w + 1 < n ? p[w + 1] : 0;
    return Word(((high << 32) | low) >> shift);
}

// p = 2^(32 n) - p: a fraction f becomes 1 - f.
void negate(Word *p, int n)
{
    uint64_t carry = 1;
    for (int i = 0; i < n; ++i) {
        const uint64_t t = uint64_t(Word(~p[i])) + carry;
        p[i] = Word(t);
        carry = t >> 32;
    }
}

// The number of zero bits above the leading one of p[0 .. n), 32 n for 0.
int leading_zeros(const Word *p, int n)
{
    for (int i = n - 1; i >= 0; --i)
        if (p[i]) return 32 * (n - 1 - i) + __builtin_clz(p[i]);
    return 32 * n;
}

//----------------------------------------------------------------------------
// Reduction with the bits of 2/pi
//----------------------------------------------------------------------------
// |x| 2^s / pi for |x| = significand * 2^(exponent - 63), from `window`
// words of 2/pi: returns the low 32 bits of the whole part (right in their
// low `whole_bits`) and puts the first `count` words of the fraction into
// `fraction`. The words of 2/pi before the window only add multiples of
// 2^whole_bits; those after it change the fraction by less than
// 2^(96 + whole_bits - 32 window).
template <int window>
Word reduce_bits(uint64_t significand, int exponent, int s, int whole_bits, Word *fraction, int count)
{
    const int e = exponent - 64 + s; // |x| 2^s / pi = significand * 2^e * (2/pi)
    const int first = e - whole_bits >= 0 ? (e - whole_bits) / 32 : 0;
    Word bits[window];
    for (int j = 0; j < window; ++j) bits[j] = tab::two_over_pi[first + window - 1 - j];
    const Word m[2] = {Word(significand), Word(significand >> 32)};
    Word product[window + 2];
    multiply(m, 2, bits, window, product);
    const int point = 32 * (first + window) - e; // the bit of weight 1
    for (int j = 0; j < count; ++j) fraction[j] = word_at(product, window + 2, point - 32 * (count - j));
    return word_at(product, window + 2, point);
}

//----------------------------------------------------------------------------
// The exact path: fixed point with one word above the point, seven below
//----------------------------------------------------------------------------
struct Fixed {
    Word w[8]; // value = sum of w[i] 2^(32 (i - 7))
};

// From a table row, word 0 above the point and the most significant first.
Fixed fixed_from(const uint32_t *row)
{
    Fixed f;
    for (int i = 0; i < 8; ++i) f.w[i] = row[7 - i];
    return f;
}

// a * b for a, b below 2, cut to 224 bits below the point.
Fixed mul(const Fixed &a, const Fixed &b)
{
    Word p[16];
    multiply(a.w, 8, b.w, 8, p);
    Fixed r;
    for (int i = 0; i < 8; ++i) r.w[i] = p[i + 7];
    return r;
}

// a - b for a >= b.
Fixed sub(const Fixed &a, const Fixed &b)
{
    Fixed r;
    uint64_t borrow = 0;
    for (int i = 0; i < 8; ++i) {
        const uint64_t t = uint64_t(a.w[i]) - b.w[i] - borrow;
        r.w[i] = Word(t);
        borrow = t >> 63;
    }
    return r;
}

// a / 2^bits, cut.
Fixed shift_down(const Fixed &a, int bits)
{
    Fixed r;
    for (int i = 0; i < 8; ++i) r.w[i] = word_at(a.w, 8, 32 * i + bits);
    return r;
}

// floor(log2 v) for v > 0.
int floor_log2(uint32_t v) { return 31 - __builtin_clz(v); }

// sum of (-1)^k z^k / (2k + odd)! for 0 <= z < 1 (odd 1: sin r / r with
// z = r^2; odd 0: cos r), summed until a term falls below 2^-232, by
// Horner's rule: every partial sum lies in (0, 1].
Fixed series(const Fixed &z, int odd)
{
    const int zeros = leading_zeros(z.w, 8) - 32; // z < 2^-zeros
    int terms = 0;
    for (int bits = 0; bits < 232 && 2 * terms + odd + 2 < tab::factorial_count;) {
        ++terms; // term `terms` is at most 2^-bits after this step
        bits += zeros + floor_log2(uint32_t((2 * terms + odd - 1) * (2 * terms + odd)));
    }
    Fixed sum = fixed_from(tab::inv_factorial[2 * (terms - 1) + odd]);
    for (int k = terms - 2; k >= 0; --k) sum = sub(fixed_from(tab::inv_factorial[2 * k + odd]), mul(z, sum));
    return sum;
}

// The long double nearest v 2^scale, for 0 < v < 2.
long double nearest(const Fixed &v, int scale)
{
    const int lead = 255 - leading_zeros(v.w, 8); // the leading one's bit
    uint64_t significand = uint64_t(word_at(v.w, 8, lead - 31)) << 32 | word_at(v.w, 8, lead - 63);
    int exponent = lead - 224 + scale;
    if (word_at(v.w, 8, lead - 64) & 1) { // the first bit below: round up
        if (++significand == 0) {
            significand = uint64_t(1) << 63;
            ++exponent;
        }
    }
    return pack(significand, exponent);
}

// |x| = (quadrant + f) pi/2 with |f| <= 1/2, f < 0 when `negative`;
// |f| = n 2^-zeros with n in [1/2, 1), and m = n pi/4 in [pi/8, pi/4): so the
// remainder r = f pi/2 has |r| = m 2^(1 - zeros).
struct ExactAngle {
    unsigned quadrant;
    bool negative;
    Fixed m;
    int zeros;
};

ExactAngle exact_reduce(long double ax)
{
    const Unpacked u = unpack(ax);
    Word f[16];
    ExactAngle a;
    a.quadrant = reduce_bits<20>(u.significand, u.exponent, 1, 2, f, 16) & 3;
    a.negative = f[15] >> 31;
    if (a.negative) { // f >= 1/2: the next quadrant, less 1 - f
        negate(f, 16);
        a.quadrant = (a.quadrant + 1) & 3;
    }
    a.zeros = leading_zeros(f, 16);
    Fixed normal{};
    for (int j = 0; j < 7; ++j) normal.w[6 - j] = word_at(f, 16, 512 - a.zeros - 32 * (j + 1));
    Fixed pi_over_4{};
    for (int j = 0; j < 7; ++j) pi_over_4.w[6 - j] = tab::pi_over_4[j];
    a.m = mul(normal, pi_over_4);
    return a;
}

// sin |r| and cos |r| for |r| = m 2^(1 - zeros).
long double exact_sin_of(const ExactAngle &a)
{
    const Fixed z = shift_down(mul(a.m, a.m), 2 * a.zeros - 2);
    return nearest(mul(a.m, series(z, 1)), 1 - a.zeros);
}

long double exact_cos_of(const ExactAngle &a)
{
    const Fixed z = shift_down(mul(a.m, a.m), 2 * a.zeros - 2);
    const Fixed c = series(z, 0);
    return c.w[7] ? 1.0L : nearest(c, 0); // 1 only when r^2 is below 2^-224
}

// sin |x| and cos |x|, correctly rounded.
__attribute__((noinline)) long double exact_sin_abs(long double ax)
{
    const ExactAngle a = exact_reduce(ax);
    const bool odd = a.quadrant & 1;
    const long double v = odd ? exact_cos_of(a) : exact_sin_of(a);
    return (a.quadrant >= 2) != (!odd && a.negative) ? -v : v;
}

__attribute__((noinline)) long double exact_cos_abs(long double ax)
{
    const ExactAngle a = exact_reduce(ax);
    const bool odd = a.quadrant & 1;
    const long double v = odd ? exact_sin_of(a) : exact_cos_of(a);
    return (a.quadrant == 1 || a.quadrant == 2) != (odd && a.negative) ? -v : v;
}

//----------------------------------------------------------------------------
// The general path: reduction to k steps of pi/512
//----------------------------------------------------------------------------
// Below it sin x rounds to x and cos x to 1: the next terms are under half a
// unit in the last place.
constexpr float tiny = 0x1p-32f;
// Adding and subtracting it rounds any |y| below 2^62 to a whole number.
constexpr float round_shift = 0x1.8p63f;
// Below it the reduction subtracts k pi/512 in parts, k < 2^28.
constexpr float moderate_limit = 0x1p20f;
// Closer to a step than this the fast reduction's last rounding could show.
constexpr float near_step = 0x1p-14f;

// |x| = steps pi/512 + hi + lo, modulo 2 pi (steps in [0, 1024)), with
// |hi + lo| <= pi/1024 within 2^-99 of it and |lo| <= 2^-43 |hi| when
// `bounded`.
struct Angle {
    unsigned steps;
    long double hi, lo;
    bool bounded;
};

// s + e = a + b exactly.
inline void two_sum(long double a, long double b, long double &s, long double &e)
{
    s = a + b;
    const long double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// An argument within 2^-14 of a whole step: each part is subtracted with its
// rounding error kept. Whenever a difference is inexact it is large enough
// that the errors kept after it are far below it; exactly on a step, 2^-100
// is more than the parts resolve.
__attribute__((noinline)) Angle reduce_near_step(long double t0, long double b, long double k, unsigned steps)
{
    long double s1, e1, s2, e2, s3, e3, hi, lo;
    two_sum(t0, -b, s1, e1);
    two_sum(s1, -(k * tab::pi_step_part[2]), s2, e2);
    two_sum(s2, -(k * tab::pi_step_part[3]), s3, e3);
    two_sum(s3, ((e1 + e2) + e3) - k * tab::pi_step_last, hi, lo);
    return {steps, hi, lo, __builtin_fabsl(hi) >= 0x1p-100L};
}

// |x| below 2^20. k pi_step_part[i] is exact; x - k pi_step_part[0] is
// exact, the two being within a factor two of each other.
inline Angle reduce_moderate(long double ax)
{
    const long double k = (ax * tab::steps_over_pi + round_shift) - round_shift;
    const unsigned steps = unsigned(static_cast<int32_t>(static_cast<double>(k))) & 1023;
    const long double t0 = ax - k * tab::pi_step_part[0];
    const long double b = k * tab::pi_step_part[1]; // below 2^-19
    const long double s = t0 - b;
    if (!(__builtin_fabsl(s) >= near_step)) return reduce_near_step(t0, b, k, steps);
    const long double e = (t0 - s) - b; // exact: |t0| > |b|
    return {steps, s, e - (k * tab::pi_step_part[2] + k * tab::pi_step_part[3]), true};
}

// |x| from 2^20 up: 320 bits of 2/pi give the fraction of |x| 512/pi to 2^-192;
// 128 bits of it times pi/512 make hi + lo. Bounded unless the fraction has
// more than 64 leading zeros.
__attribute__((noinline)) Angle reduce_large(long double ax)
{
    const Unpacked u = unpack(ax);
    Word f[6];
    unsigned steps = reduce_bits<10>(u.significand, u.exponent, 9, 10, f, 6);
    const bool negative = f[5] >> 31;
    if (negative) { // fraction >= 1/2: the next step, less 1 - fraction
        negate(f, 6);
        ++steps;
    }
    const int zeros = leading_zeros(f, 6);
    if (zeros > 64) return {0, 0, 0, false};
    Word g[4], pi_over_4[4], h[8];
    for (int j = 0; j < 4; ++j) {
        g[3 - j] = word_at(f, 6, 192 - zeros - 32 * (j + 1));
        pi_over_4[3 - j] = tab::pi_over_4[j];
    }
    multiply(g, 4, pi_over_4, 4, h); // in [pi/8, pi/4) 2^256
    const int lead = 255 - leading_zeros(h, 8);
    const uint64_t high = uint64_t(word_at(h, 8, lead - 31)) << 32 | word_at(h, 8, lead - 63);
    const uint64_t low = uint64_t(word_at(h, 8, lead - 95)) << 32 | word_at(h, 8, lead - 127);
    const int exponent = lead - 256 - zeros - 7; // t = h 2^(-256 - zeros) pi/4 / 128
    const long double hi = pack(high, exponent);
    const long double lo = static_cast<long double>(low) * pack(uint64_t(1) << 63, exponent - 127);
    return negative ? Angle{steps & 1023, -hi, -lo, true} : Angle{steps & 1023, hi, lo, true};
}

inline Angle reduce(long double ax) { return ax < moderate_limit ? reduce_moderate(ax) : reduce_large(ax); }

//----------------------------------------------------------------------------
// The general path: the table and the series
//----------------------------------------------------------------------------
// For the reduced angle t + lo, |t| <= pi/1024 and |lo| <= 2^-43 |t|:
// t = th + tl, th with 32 significant bits so that its product with a
// table's high part is exact; sigma = sin(t + lo) - (t + lo) and
// gamma = 1 - cos(t + lo), lo entering them to first order; and
// v = tl + lo + sigma, the rest of sin(t + lo) beyond th. The first terms
// left out are below 2^-85 of sin t and 2^-82 of cos t.
struct Series {
    long double th, v, gamma;
};

constexpr double split_factor = 0x1.00000001p32; // 2^32 + 1
// -1/6 to 64 bits as two doubles; the other coefficients multiply terms
// below 2^-30 of the result, where a double's rounding is far below 2^-77.
constexpr double s3_high = -1.0 / 6;
constexpr double s3_low = static_cast<double>(-1.0L / 6 - s3_high);
constexpr double s5 = 1.0 / 120, s7 = -1.0 / 5040, c4 = -1.0 / 24, c6 = 1.0 / 720;

inline Series series(long double t, long double lo)
{
    const long double c = t * split_factor;
    const long double th = c - (c - t);
    const long double z = t * t;
    const long double sigma = z * (t * (s3_high + (s3_low + z * (s5 + z * s7))) - 0.5 * lo);
    const long double gamma = z * (0.5 + z * (c4 + z * c6)) + t * lo;
    return {th, ((t - th) + lo) + sigma, gamma};
}

struct HiLo {
    long double hi, lo;
};

// sin(a + t) = S + C th + C v - S gamma, S = sin a and C = cos a of
// a = n pi/512, n in [0, 256), each the table's high + middle; the small
// terms first, the largest correction last. S high + C high th is exact:
// S high >= |C th|, or S is 0.
inline HiLo sin_near(unsigned n, const Series &s)
{
    const RtSineEntry &S = rt_trig_sines[n], &C = rt_trig_sines[256 - n];
    const long double p = s.th * C.high;
    const long double a = p + S.high;
    const long double ea = (S.high - a) + p;
    const long double small = ((ea + S.middle) + s.th * C.middle) + s.v * (static_cast<long double>(C.high) + C.middle);
    const long double l = small - s.gamma * (static_cast<long double>(S.high) + S.middle);
    const long double hi = a + l;
    return {hi, (a - hi) + l};
}

// cos(a + t) = C - S th - S v - C gamma; C high >= |S th| as C >= sin(pi/512).
inline HiLo cos_near(unsigned n, const Series &s)
{
    const RtSineEntry &S = rt_trig_sines[n], &C = rt_trig_sines[256 - n];
    const long double p = s.th * S.high;
    const long double a = C.high - p;
    const long double ea = (C.high - a) - p;
    const long double small = ((ea + C.middle) - s.th * S.middle) - s.v * (static_cast<long double>(S.high) + S.middle);
    const long double l = small - s.gamma * (static_cast<long double>(C.high) + C.middle);
    const long double hi = a + l;
    return {hi, (a - hi) + l};
}

// The bound the general path keeps, and the factor of the rounding test: hi
// is the nearest long double to the true value when hi + lo e rounds to hi
// itself, e = 1 + 2^65 general_bound with a margin for the rounding of lo e.
constexpr long double general_bound = 0x1p-77L;
constexpr float round_test_margin = 0x1.004p-12f; // e - 1

inline bool rounds_clearly(const HiLo &v) { return v.hi + (v.lo + v.lo * round_test_margin) == v.hi; }

inline HiLo negated(const HiLo &v, bool negate) { return negate ? HiLo{-v.hi, -v.lo} : v; }

// The quick path's steps of rt_trig.h, written in C++ for the tests: the
// same operations on the same operands, so the same bits.
rt_trig_stages::QuickTerms quick_terms(long double x)
{
    const RtTrigConstants &q = rt_trig_constants;
    rt_trig_stages::QuickTerms r{};
    if (!(__builtin_fabsl(x) >= q.tiny && __builtin_fabsl(x) < q.limit)) return r;
    const long double k = (x * q.steps_over_pi + q.round_shift) - q.round_shift;
    const unsigned m = unsigned(static_cast<int32_t>(static_cast<double>(k)));
    const long double t0 = x - k * q.pi_step[0];
    const long double b = k * q.pi_step[1];
    const long double t = t0 - b;
    if (!(__builtin_fabsl(t) >= q.near_step)) return r;
    const long double lo = ((t0 - t) - b) - k * q.pi_step[2];
    const RtSineEntry &S = rt_trig_sines[m & 1023], &C = rt_trig_sines[(m + 256) & 1023];
    const long double th = (t + q.split_shift) - q.split_shift;
    const long double z = t * t;
    const long double u = ((t - th) + lo) - (lo * z) * q.half;
    const long double z2 = z * z;
    const long double p = z2 * q.sin7 + (((z * q.sin5) + q.sin3_low) + q.sin3_high);
    const long double v = u + (t * z) * p;
    const long double g = z * q.half + ((z * q.cos6 + q.cos4) * z2 + t * lo);
    const long double cs = static_cast<long double>(C.high) + C.middle;
    const long double sn = static_cast<long double>(S.high) + S.middle;
    const long double ys = v * cs - g * sn, yc = v * sn + g * cs;
    r.sin_a = C.high * th + S.high;
    r.sin_l = ys + (C.middle * th + S.middle);
    r.cos_a = C.high - S.high * th;
    r.cos_l = (C.middle - S.middle * th) - yc;
    r.sin_bound = S.bound;
    r.cos_bound = C.bound;
    r.reduced = true;
    return r;
}

} // namespace

//----------------------------------------------------------------------------
// The quick path's data
//----------------------------------------------------------------------------
const RtTrigConstants rt_trig_constants = {
    0x1p-32f,
    0x1p20f,
    0x1.8p63f,
    0x1p-14f,
    tab::steps_over_pi,
    {tab::pi_step_part[0], tab::pi_step_part[1], tab::pi_step_rest},
    0x1.8p39,
    s3_high,
    s3_low,
    s5,
    s7,
    c4,
    c6,
    0.5,
};

//----------------------------------------------------------------------------
// The stages, for the accuracy test
//----------------------------------------------------------------------------
namespace rt_trig_stages {

const long double general_error = general_bound;

QuickTerms quick(long double x) { return quick_terms(x); }

Estimate general(long double x)
{
    const Angle a = reduce(__builtin_fabsl(x));
    const Series s = series(a.hi, a.lo);
    const unsigned q = a.steps >> 8, n = a.steps & 255;
    const HiLo sn = sin_near(n, s), cs = cos_near(n, s);
    const HiLo sine = negated(q & 1 ? cs : sn, (q >= 2) != (x < 0));
    const HiLo cosine = negated(q & 1 ? sn : cs, q == 1 || q == 2);
    return {sine.hi, sine.lo, cosine.hi, cosine.lo, a.bounded};
}

long double exact_sin(long double x)
{
    const long double v = exact_sin_abs(__builtin_fabsl(x));
    return x < 0 ? -v : v;
}

long double exact_cos(long double x) { return exact_cos_abs(__builtin_fabsl(x)); }

} // namespace rt_trig_stages

//----------------------------------------------------------------------------
// The general path
//----------------------------------------------------------------------------
RtSinCos rt_sincosl_general(long double x)
{
    const long double ax = __builtin_fabsl(x);
    if (ax < tiny) return {x, 1.0L};
    if (!(ax - ax == 0)) return {x - x, x - x}; // infinite: not a number; not a number: itself, quieted
    const Angle a = reduce(ax);
    long double rs = 0, rc = 0;
    bool sin_done = false, cos_done = false;
    if (a.bounded) {
        const Series s = series(a.hi, a.lo);
        const unsigned q = a.steps >> 8, n = a.steps & 255;
        const HiLo sn = sin_near(n, s), cs = cos_near(n, s);
        const HiLo &vs = q & 1 ? cs : sn, &vc = q & 1 ? sn : cs;
        if ((sin_done = rounds_clearly(vs))) rs = q >= 2 ? -vs.hi : vs.hi;
        if ((cos_done = rounds_clearly(vc))) rc = q == 1 || q == 2 ? -vc.hi : vc.hi;
    }
    if (!sin_done) rs = exact_sin_abs(ax);
    if (!cos_done) rc = exact_cos_abs(ax);
    return {x < 0 ? -rs : rs, rc};
}
