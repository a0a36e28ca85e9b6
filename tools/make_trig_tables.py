#!/usr/bin/env python3
# make_trig_tables.py - writes runtime/rt_trig_tables.h, the constants of the
# runtime's sine and cosine, from pi computed here with integers alone.
#
#     tools/make_trig_tables.py > runtime/rt_trig_tables.h
#
# Every value is derived from one integer approximation of pi with far more
# bits than any constant keeps, so each constant is rounded once, from a
# value whose error lies thousands of bits below it.
import sys

# ----------------------------------------------------------------------------
# Exact arithmetic
# ----------------------------------------------------------------------------
GUARD = 64
PREC = 17408 + GUARD  # bits after the point of every fixed-point value here
ONE = 1 << PREC
SIN_PREC = 512


def arctan_inv(n):
    """arctan(1/n) * 2^PREC, to within a few units."""
    total, term, k, n2 = 0, ONE // n, 0, n * n
    while term:
        total += term // (2 * k + 1) if k % 2 == 0 else -(term // (2 * k + 1))
        term //= n2
        k += 1
    return total


# Machin's formula: pi = 16 arctan(1/5) - 4 arctan(1/239).
PI = 16 * arctan_inv(5) - 4 * arctan_inv(239)


def sin_fixed(a):
    """sin a * 2^PREC for a fixed-point 0 <= a <= 2 (Taylor), carried with
    SIN_PREC bits: the table keeps fewer than 100 of them."""
    drop = PREC - SIN_PREC
    a >>= drop
    one = 1 << SIN_PREC
    s, term, k = 0, a, 1  # term = (-1)^(k/2) a^k / k!
    while term:
        s += term
        term = -term * a * a // one // one // ((k + 1) * (k + 2))
        k += 2
    return s << drop


# ----------------------------------------------------------------------------
# Rounding to the long double format (64-bit significand)
# ----------------------------------------------------------------------------
def round_bits(v, bits):
    """(significand, exponent) of v * 2^-PREC rounded to `bits` significant
    bits, to nearest: v/2^PREC ~ significand * 2^exponent."""
    if v == 0:
        return 0, 0
    sign = -1 if v < 0 else 1
    v = abs(v)
    shift = v.bit_length() - bits
    q, r = divmod(v, 1 << shift) if shift > 0 else (v << -shift, 0)
    if shift > 0 and (2 * r > (1 << shift) or (2 * r == (1 << shift) and q & 1)):
        q += 1
        if q.bit_length() > bits:
            q >>= 1
            shift += 1
    return sign * q, shift - PREC


def round_up_bits(v, bits):
    """(significand, exponent) of v * 2^-PREC > 0 rounded up to `bits` bits."""
    sig, exp = round_bits(v, bits)
    if value_of(sig, exp) < v:
        sig += 1
        if sig.bit_length() > bits:
            sig >>= 1
            exp += 1
    return sig, exp


def value_of(sig, exp):
    """The fixed-point value of significand * 2^exponent."""
    return sig << (exp + PREC) if exp + PREC >= 0 else sig >> -(exp + PREC)


def literal(sig, exp, bits=64):
    """A long double literal (bits 64) or a double one (bits 53), its
    significand written with all its bits."""
    suffix = "L" if bits == 64 else ""
    if sig == 0:
        return "0.0" + suffix
    sign = "-" if sig < 0 else ""
    sig = abs(sig)
    pad = 64 - sig.bit_length()
    return f"{sign}0x{sig << pad:016X}P{exp - pad}{suffix}"


def split_constant(v, pieces, bits, last_bits=64):
    """v as `pieces` parts of `bits` significant bits each and a last part of
    `last_bits`, each rounded from what the parts before it leave."""
    parts, rest = [], v
    for k in range(pieces + 1):
        sig, exp = round_bits(rest, last_bits if k == pieces else bits)
        parts.append((sig, exp))
        rest -= value_of(sig, exp)
    return parts


def words(v, count, int_words=0):
    """The first `count` 32-bit words of the non-negative fixed-point v, the
    first `int_words` of them above the point, rounded to nearest."""
    frac_bits = 32 * (count - int_words)
    w = (v + (1 << (PREC - frac_bits - 1))) >> (PREC - frac_bits)
    return [(w >> (32 * (count - 1 - k))) & 0xFFFFFFFF for k in range(count)]


def word_rows(ws, per_row=6, indent="    "):
    out = []
    for k in range(0, len(ws), per_row):
        out.append(indent + ", ".join(f"0x{w:08X}u" for w in ws[k:k + per_row]) + ",")
    return "\n".join(out)


# ----------------------------------------------------------------------------
# The constants
# ----------------------------------------------------------------------------
STEPS = 512            # the table's angles are i pi / STEPS
TABLE = STEPS // 2 + 1 # i = 0 .. STEPS/2: sines from 0 to pi/2, the rest by symmetry
PIECE_BITS = 36        # Cody-Waite parts: k * part exact for k < 2^28
PIECES = 4
TWO_OVER_PI_WORDS = 532
SLOW_WORDS = 8         # the exact path's numbers: one word above the point, seven below
FACTORIALS = 64

pi_step = PI // STEPS
sine_values = []
for i in range(TABLE):
    s = sin_fixed(PI * i // STEPS)
    if i == STEPS // 2:
        s = ONE
    sine_values.append(s)
# The whole circle: sin(i pi / STEPS) for i in [0, 2 STEPS), from the first
# quarter by symmetry.
circle = []
for i in range(2 * STEPS):
    quarter, j = divmod(i, STEPS // 2)
    v = sine_values[j] if quarter % 2 == 0 else sine_values[STEPS // 2 - j]
    circle.append(-v if quarter >= 2 else v)
table = []
for i, s in enumerate(circle):
    high = round_bits(s, 32)
    middle = round_bits(s - value_of(*high), 53)
    c = circle[(i + STEPS // 2) % (2 * STEPS)]
    # 2^-76 times a bound on |sin(a + t)| <= |sin a| + |cos a| |t| for
    # |t| <= pi / (2 STEPS), and a little more
    bound = (abs(s) + abs(c) * PI // (2 * STEPS) // ONE + (ONE >> 20)) >> 76
    table.append((high, middle, round_up_bits(bound, 24)))

cody_waite = split_constant(pi_step, PIECES, PIECE_BITS)
pi_step_rest = round_bits(pi_step - value_of(*cody_waite[0]) - value_of(*cody_waite[1]), 53)
steps_over_pi = round_bits(ONE * ONE * STEPS // PI, 53)
two_over_pi = words(2 * ONE * ONE // PI, TWO_OVER_PI_WORDS)
pi_over_4 = words(PI // 4, SLOW_WORDS)
inv_factorial = []
f = 1
for n in range(FACTORIALS):
    if n:
        f *= n
    inv_factorial.append(words(ONE // f, SLOW_WORDS, int_words=1))

# ----------------------------------------------------------------------------
# The header
# ----------------------------------------------------------------------------
out = sys.stdout
out.write(f"""// rt_trig_tables.h - the constants of rt_trig.cpp, written by
// tools/make_trig_tables.py from pi computed there with integers; do not edit.
#pragma once

#include "rt_trig.h" // RtSineEntry, the table's declaration

#include <cstdint> // the 32-bit words of the fixed-point constants

// sin(i pi / {STEPS}) for i in [0, {2 * STEPS}), the whole circle: high + middle to
// 2^-85 of it, and 2^-76 times a bound on |sin(i pi / {STEPS} + t)| for
// |t| <= pi / {2 * STEPS}, the margin of the rounding test.
const RtSineEntry rt_trig_sines[{2 * STEPS}] = {{
""")
for (h, m, b) in table:
    out.write(f"    {{{literal(*h, 53)}, {literal(*m, 53)}, {literal(*b, 53)}f, 0.0f}},\n")
out.write(f"""}};

namespace rt_trig_tables {{

//----------------------------------------------------------------------------
// The quick path
//----------------------------------------------------------------------------
// The angles of the table are i pi / {STEPS}.
constexpr int steps = {STEPS};

// pi / {STEPS} in {PIECES + 1} parts: the first {PIECES} with {PIECE_BITS} significant bits (their
// products with a whole k below 2^28 are exact), the last rounded to 64.
constexpr double pi_step_part[{PIECES}] = {{
""")
for p in cody_waite[:PIECES]:
    out.write(f"    {literal(*p, 53)},\n")
out.write(f"""}};
constexpr long double pi_step_last = {literal(*cody_waite[PIECES])};
// pi / {STEPS} less the first two parts, rounded to 53 bits.
constexpr double pi_step_rest = {literal(*pi_step_rest, 53)};

// {STEPS} / pi to 53 bits: estimates k, the nearest whole number of steps.
constexpr double steps_over_pi = {literal(*steps_over_pi, 53)};

//----------------------------------------------------------------------------
// Reduction of large arguments
//----------------------------------------------------------------------------
// 2 / pi = sum of two_over_pi[i] 2^(-32 (i + 1)): enough bits for the
// largest long double ({TWO_OVER_PI_WORDS * 32} bits).
constexpr int two_over_pi_count = {TWO_OVER_PI_WORDS};
constexpr uint32_t two_over_pi[{TWO_OVER_PI_WORDS}] = {{
{word_rows(two_over_pi)}
}};

// pi / 4 = sum of pi_over_4[i] 2^(-32 (i + 1)).
constexpr uint32_t pi_over_4[{SLOW_WORDS}] = {{
{word_rows(pi_over_4, 4)}
}};

//----------------------------------------------------------------------------
// The exact path
//----------------------------------------------------------------------------
// 1 / n! for n = 0 .. {FACTORIALS - 1}: word 0 above the point, words 1 .. {SLOW_WORDS - 1} below.
constexpr int factorial_count = {FACTORIALS};
constexpr uint32_t inv_factorial[{FACTORIALS}][{SLOW_WORDS}] = {{
""")
for ws in inv_factorial:
    out.write("    {" + ", ".join(f"0x{w:08X}u" for w in ws) + "},\n")
out.write("""};

} // namespace rt_trig_tables
""")
