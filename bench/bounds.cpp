// bounds.cpp - the reference passes, written as plainly as possible and
// compiled for the compiler's best vectorisation: they stand for the
// machine's limit, so they get every advantage the kit does not ask for.
#include "bounds.h"

#include <cstdint> // uint64_t words
#include <cstring> // memcpy

// The __restrict qualifiers promise that the five arrays never overlap, so the loops can be
// vectorised without overlap checks; overlapping arguments are undefined behaviour.
void stream_pass(float *__restrict pos, float *__restrict vel, float *__restrict col, const float *__restrict step,
                 const float *__restrict damp, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < 2; ++k) pos[2 * i + k] = pos[2 * i + k] + vel[2 * i + k];
        for (size_t k = 0; k < 4; ++k) col[4 * i + k] = col[4 * i + k] - step[4 * i + k];
        // Damping comes last because the position step above must use the undamped velocity; the
        // other forms keep this order.
        for (size_t k = 0; k < 2; ++k) vel[2 * i + k] = vel[2 * i + k] * damp[i];
    }
}

void stream_pass_fields(float *__restrict pos, float *__restrict vel, float *__restrict col,
                        const float *__restrict step, const float *__restrict damp, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        pos[2 * i] = pos[2 * i] + vel[2 * i];
        pos[2 * i + 1] = pos[2 * i + 1] + vel[2 * i + 1];
        col[4 * i] = col[4 * i] - step[4 * i];
        col[4 * i + 1] = col[4 * i + 1] - step[4 * i + 1];
        col[4 * i + 2] = col[4 * i + 2] - step[4 * i + 2];
        col[4 * i + 3] = col[4 * i + 3] - step[4 * i + 3];
        vel[2 * i] = vel[2 * i] * damp[i];
        vel[2 * i + 1] = vel[2 * i + 1] * damp[i];
    }
}

void stream_pass_split(float *__restrict pos, float *__restrict vel, float *__restrict col,
                       const float *__restrict step, const float *__restrict damp, size_t n)
{
    // Finishing all positions before the velocity loop below gives the same sums as working
    // particle by particle.
    for (size_t k = 0; k < 2 * n; ++k) pos[k] = pos[k] + vel[k];
    for (size_t k = 0; k < 4 * n; ++k) col[k] = col[k] - step[k];
    // Two velocity lanes share one damping: k = 6 and k = 7 both read damp[3].
    for (size_t k = 0; k < 2 * n; ++k) vel[k] = vel[k] * damp[k / 2];
}

// The length must match the extern declaration in the header, which also gives this const array
// external linkage.
const StreamForm stream_forms[3] = {
    {stream_pass, "lane loops"},
    {stream_pass_fields, "named fields"},
    {stream_pass_split, "three passes"},
};

void library_copy(void *to, const void *from, size_t bytes) { std::memcpy(to, from, bytes); }

void plain_copy(void *to, const void *from, size_t bytes)
{
    unsigned char *__restrict out = static_cast<unsigned char *>(to);
    const unsigned char *__restrict in = static_cast<const unsigned char *>(from);
    size_t k = 0;
    // Written as k + 8 <= bytes because bytes - 8 would wrap for sizes below 8. With 20 bytes,
    // words go at 0 and 8, and the tail loop copies bytes 16 to 19.
    for (; k + 8 <= bytes; k += 8) {
        uint64_t word;
        // Going through memcpy allows buffers of any alignment and type.
        std::memcpy(&word, in + k, 8);
        std::memcpy(out + k, &word, 8);
    }
    for (; k < bytes; ++k) out[k] = in[k];
}
