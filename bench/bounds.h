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

// Per particle, one loop that reads each array's values once into locals and
// writes each once: the form the compiler vectorises best on most sizes.
void stream_pass_once(float *pos, float *vel, float *col, const float *step, const float *damp, size_t n);
// The three passes, a chunk of 64 particles at a time (a chunk stays in the
// first-level cache between its passes): the fastest form where the arrays
// spill out of the last-level cache.
void stream_pass_chunks(float *pos, float *vel, float *col, const float *step, const float *damp, size_t n);

// The forms above with their names, for the report of which one won.
struct StreamForm {
    StreamPass pass;
    const char *name;
};
constexpr size_t stream_form_count = 5;
extern const StreamForm stream_forms[stream_form_count];

// A copy of `bytes` bytes, out of line so the compiler cannot drop it: by the
// C library's memcpy, and by a plain loop of eight-byte words. The library's
// choice of method (string instructions) is fast on most machines and slow
// on some buffer placements under a hypervisor; a bound takes the faster.
void library_copy(void *to, const void *from, size_t bytes);
void plain_copy(void *to, const void *from, size_t bytes);

// What a burst stores: particle k of a burst at (k, y), the rest the same
// for every particle of it.
struct BurstValues {
    float color[4], step[4];
    float y, vx, vy, size, damping;
};
// The store bound of AddParticle, "the copy of a burst": the `count`
// particles of a burst stored into six plain arrays with room for them
// (positions and velocities two floats each, colours and steps four, sizes
// and dampings one: 56 bytes a particle). Two forms: one loop over the
// particles, and one loop per array (which the compiler vectorises across
// particles).
struct BurstArrays {
    float *pos, *vel, *col, *step, *size, *damp;
};
void store_burst(const BurstArrays &to, const BurstValues &v, size_t count);
void store_burst_arrays(const BurstArrays &to, const BurstValues &v, size_t count);
// The same bytes copied from a burst laid out in six arrays into six
// others, array by array, by `copy` (library_copy or plain_copy).
void copy_burst(const BurstArrays &to, const BurstArrays &from, size_t count,
                void (*copy)(void *, const void *, size_t));
