// rt_trig_win32.cpp - sinl, cosl and sincosl of the Windows build: the
// argument is brought into [-pi/4, pi/4] exactly, then the x87's fsin and
// fcos take the remainder.
//
// The C runtime's own versions hand the whole argument to fsin and fcos,
// whose reduction uses a 66-bit pi. Near a whole multiple of 90 degrees the
// true result is a tiny remainder (about 1e-19 for the radian value of 180
// degrees), and theirs is a different tiny value than the Linux C library's:
// a ship at heading 180 with no vertical speed would thrust to a vy of other
// bits, and the record would differ from the Linux builds'. Here pi/2 is
// subtracted in three parts, the first two short enough that k times them
// is exact, so the remainder is right to its last bit as on Linux. These
// definitions take the place of the C runtime's in every plug-in DLL.
#include <cmath> // fabsl, the declarations replaced here

//----------------------------------------------------------------------------
// Constants
//----------------------------------------------------------------------------
namespace {

// pi/2 = pio2_1 + pio2_2 + pio2_3 to 152 bits; pio2_1 and pio2_2 have 44
// significant bits, so k * pio2_1 and k * pio2_2 are exact for |k| < 2^20.
constexpr long double pio2_1 = 0xC90FDAA221700000P-63L;
constexpr long double pio2_2 = -0xE7B9676733B00000P-108L;
constexpr long double pio2_3 = 0xB80DC1CD129024E1P-155L;
constexpr long double two_over_pi = 0xA2F9836E4E44152AP-64L;
constexpr long double pi_over_4 = 0xC90FDAA22168C235P-64L;
constexpr long double max_quadrants = 1048576.0L; // 2^20

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
inline long double x87_fsin(long double x)
{
    long double y;
    __asm__("fsin" : "=t"(y) : "0"(x));
    return y;
}

inline long double x87_fcos(long double x)
{
    long double y;
    __asm__("fcos" : "=t"(y) : "0"(x));
    return y;
}

// x rounded to a whole number in the current rounding mode (to nearest).
inline long double x87_round(long double x)
{
    long double y;
    __asm__("frndint" : "=t"(y) : "0"(x));
    return y;
}

// Sine and cosine of x.
void sin_cos(long double x, long double &s, long double &c)
{
    if (!(fabsl(x) > pi_over_4)) { // small, or not a number
        s = x87_fsin(x);
        c = x87_fcos(x);
        return;
    }
    if (fabsl(x) == __builtin_infl()) {
        s = c = x - x; // not a number
        return;
    }
    const long double k = x87_round(x * two_over_pi);
    if (!(fabsl(k) < max_quadrants)) { // past 1.6 million radians: the x87's own reduction
        s = x87_fsin(x);
        c = x87_fcos(x);
        return;
    }
    const long double r = ((x - k * pio2_1) - k * pio2_2) - k * pio2_3;
    const long double sr = x87_fsin(r);
    const long double cr = x87_fcos(r);
    switch (static_cast<long>(k) & 3) { // the quadrant, also for k < 0
    case 0: s = sr, c = cr; break;
    case 1: s = cr, c = -sr; break;
    case 2: s = -sr, c = -cr; break;
    default: s = -cr, c = sr; break;
    }
}

} // namespace

extern "C" long double sinl(long double x)
{
    long double s, c;
    sin_cos(x, s, c);
    return s;
}

extern "C" long double cosl(long double x)
{
    long double s, c;
    sin_cos(x, s, c);
    return c;
}

extern "C" void sincosl(long double x, long double *s, long double *c) { sin_cos(x, *s, *c); }
