/* stdcall_probe.h - checks that an export removes its own arguments (the
 * stdcall convention of 32-bit x86), for the i386 Linux test and the Windows
 * test host. C and C++. Only on 32-bit x86. */
#ifndef STDCALL_PROBE_H
#define STDCALL_PROBE_H

#include <stdint.h> /* uint32_t arguments, uintptr_t stack addresses */

#if defined(__i386__)

/* Calls `fn` with `count` (0 to 4) 32-bit arguments `args`, pushed right to
 * left from a 16-byte aligned stack, and returns how many bytes of them the
 * callee left on the stack: 0 for stdcall, 4 * count for a C (cdecl)
 * function. The stack pointer is put back either way. */
static inline uint32_t stdcall_probe_left(const void *fn, const uint32_t *args, uint32_t count)
{
    const uint32_t pad = (16u - 4u * count % 16u) % 16u; /* aligned at the call */
    uint32_t after, saved, scratch_c, scratch_d;
    __asm__ volatile("movl %%esp, %%esi\n\t"
                     "andl $-16, %%esp\n\t"
                     "subl %%edx, %%esp\n\t"
                     "testl %%ecx, %%ecx\n\t"
                     "jz 2f\n"
                     "1:\n\t"
                     "pushl -4(%%ebx,%%ecx,4)\n\t"
                     "decl %%ecx\n\t"
                     "jnz 1b\n"
                     "2:\n\t"
                     "call *%%edi\n\t"
                     "movl %%esp, %%eax\n\t"
                     "movl %%esi, %%esp"
                     : "=a"(after), "=S"(saved), "=c"(scratch_c), "=d"(scratch_d)
                     : "D"(fn), "b"(args), "2"(count), "3"(pad)
                     : "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
    (void)scratch_c;
    (void)scratch_d;
    const uint32_t before = ((saved & ~15u) - pad);
    return before - after;
}

/* The current stack pointer. */
static inline uintptr_t stdcall_probe_sp(void)
{
    uintptr_t sp;
    __asm__ volatile("movl %%esp, %0" : "=r"(sp));
    return sp;
}

#endif /* __i386__ */

#endif /* STDCALL_PROBE_H */
