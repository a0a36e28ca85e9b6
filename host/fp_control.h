/* fp_control.h - the floating-point control words a host computes under, read
 * and written: the x87 control word and SSE's MXCSR. A plug-in that leaves
 * either changed changes every later call's arithmetic, so the arena and
 * plugin-check compare them around each call and put them back. Elsewhere
 * than x86 they read as 0 and writing does nothing. C and C++. */
#pragma once

#include <stdint.h> /* the words */

/* MXCSR's exception flags (the low six bits) stick after any inexact result:
 * only the control bits above them change a result. */
#define FP_MXCSR_CONTROL 0xFFC0u

/* The x87 control word now. */
static inline uint16_t fp_x87_word(void)
{
    uint16_t word = 0;
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("fnstcw %0" : "=m"(word));
#endif
    return word;
}

/* Sets the x87 control word. */
static inline void fp_set_x87_word(uint16_t word)
{
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("fldcw %0" : : "m"(word));
#else
    (void)word;
#endif
}

/* MXCSR now. */
static inline uint32_t fp_sse_word(void)
{
    uint32_t word = 0;
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("stmxcsr %0" : "=m"(word));
#endif
    return word;
}

/* Sets MXCSR. */
static inline void fp_set_sse_word(uint32_t word)
{
#if defined(__i386__) || defined(__x86_64__)
    __asm__ volatile("ldmxcsr %0" : : "m"(word));
#else
    (void)word;
#endif
}
