// bounds.h - what the machine can do with the same bytes: the reference
// passes every benchmark row is measured against, in the same process.
#pragma once

#include <cstddef> // sizes

// One streaming pass over the bytes an update touches, with no deaths:
// pos += vel, col -= step, vel *= damp for n particles (positions and
// velocities two floats each, colours and steps four, dampings one). The
// compiler does not make every way of writing it equally fast, so there
// are several forms of the same pass; a bound times them all and takes the
// fastest.
typedef void (*StreamPass)(float *pos, float *vel, float *col, const float *step, const float *damp, size_t n);
// Per particle, each record's lanes in a small loop of their own.
void stream_pass(float *pos, float *vel, float *col, const float *step, const float *damp, size_t n);
// Per particle, every field written out by name, as a plain loop reads.
void stream_pass_fields(float *pos, float *vel, float *col, const float *step, const float *damp, size_t n);
// Three passes, one per array written: positions, colours, velocities.
void stream_pass_split(float *pos, float *vel, float *col, const float *step, const float *damp, size_t n);

// The forms above with their names, for the report of which one won.
struct StreamForm {
    StreamPass pass;
    const char *name;
};
extern const StreamForm stream_forms[3];

// A copy of `bytes` bytes, out of line so the compiler cannot drop it: by the
// C library's memcpy, and by a plain loop of eight-byte words. The library's
// choice of method (string instructions) is fast on most machines and slow
// on some buffer placements under a hypervisor; a bound takes the faster.
void library_copy(void *to, const void *from, size_t bytes);
void plain_copy(void *to, const void *from, size_t bytes);
