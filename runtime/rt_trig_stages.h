// rt_trig_stages.h - the stages behind rt_sincosl, open to the accuracy
// test: the quick path's steps in C++, the general path's estimate with its
// error bound, and the exact path that decides what both leave in doubt.
#pragma once

namespace rt_trig_stages {

// The quick path of rt_trig.h, step for step: sin x ~ sin_a + sin_l and
// cos x ~ cos_a + cos_l, each within half its bound (2^-76 times a bound on
// the result), when `reduced`; otherwise the quick path passes x on.
struct QuickTerms {
    long double sin_a, sin_l, cos_a, cos_l;
    float sin_bound, cos_bound;
    bool reduced;
};
QuickTerms quick(long double x);

// The general path's estimate: sin x ~ sin_hi + sin_lo and cos x ~ cos_hi +
// cos_lo, each within general_error times the true value, when `bounded`;
// otherwise the exact path takes x. For a finite x with |x| >= 2^-32.
struct Estimate {
    long double sin_hi, sin_lo, cos_hi, cos_lo;
    bool bounded;
};
extern const long double general_error;
Estimate general(long double x);

// The correctly rounded sine and cosine by fixed-point arithmetic of 224
// bits, for a finite x with |x| >= 2^-32.
long double exact_sin(long double x);
long double exact_cos(long double x);

} // namespace rt_trig_stages
