// bounds.cpp - the reference passes, written as plainly as possible and
// compiled for the compiler's best vectorisation: they stand for the
// machine's limit, so they get every advantage the kit does not ask for.
#include "bounds.h"

#include <cstdint> // uint64_t words
#include <cstring> // memcpy

// The __restrict promise is the caller's to keep: no two of the five arrays may overlap, which
// lets the compiler vectorise without reloading after each store. The header leaves the qualifier
// out, yet the definitions match it and StreamPass, since a top-level qualifier on a parameter is
// not part of the function's type.
void stream_pass(float *__restrict pos, float *__restrict vel, float *__restrict col, const float *__restrict step,
                 const float *__restrict damp, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < 2; ++k) pos[2 * i + k] = pos[2 * i + k] + vel[2 * i + k];
        for (size_t k = 0; k < 4; ++k) col[4 * i + k] = col[4 * i + k] - step[4 * i + k];
        // Damping comes last, so the position moves by the undamped velocity: pos 1, vel 0.5, damp
        // 0.98 gives pos 1.5 and vel 0.49. Every form must keep this order to give the same
        // results.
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
    // Must run before the velocity loop, or the positions would move by velocities already damped.
    for (size_t k = 0; k < 2 * n; ++k) pos[k] = pos[k] + vel[k];
    for (size_t k = 0; k < 4 * n; ++k) col[k] = col[k] - step[k];
    // Two velocity lanes share one damping: k = 6 and 7 both read damp[3].
    for (size_t k = 0; k < 2 * n; ++k) vel[k] = vel[k] * damp[k / 2];
}

void stream_pass_once(float *__restrict pos, float *__restrict vel, float *__restrict col, const float *__restrict step,
                      const float *__restrict damp, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        // All loads come before the first store, so vx and vy are the undamped values in both the
        // move and the damping.
        const float px = pos[2 * i], py = pos[2 * i + 1], vx = vel[2 * i], vy = vel[2 * i + 1], d = damp[i];
        const float r = col[4 * i], g = col[4 * i + 1], b = col[4 * i + 2], a = col[4 * i + 3];
        const float sr = step[4 * i], sg = step[4 * i + 1], sb = step[4 * i + 2], sa = step[4 * i + 3];
        pos[2 * i] = px + vx;
        pos[2 * i + 1] = py + vy;
        col[4 * i] = r - sr;
        col[4 * i + 1] = g - sg;
        col[4 * i + 2] = b - sb;
        col[4 * i + 3] = a - sa;
        vel[2 * i] = vx * d;
        vel[2 * i + 1] = vy * d;
    }
}

void stream_pass_chunks(float *__restrict pos, float *__restrict vel, float *__restrict col,
                        const float *__restrict step, const float *__restrict damp, size_t n)
{
    constexpr size_t chunk = 64;
    for (size_t first = 0; first < n; first += chunk) {
        // The last chunk takes what is left: n = 150 runs as 64, 64 and 22. The subtraction cannot
        // wrap, because the loop holds first below n.
        const size_t m = n - first < chunk ? n - first : chunk;
        // Offsets count floats, not particles: first = 64 starts at pos + 128, col + 256 and damp
        // + 64.
        stream_pass_split(pos + 2 * first, vel + 2 * first, col + 4 * first, step + 4 * first, damp + first, m);
    }
}

// The benchmark uses a form's index here for both its timing slot and its label. Keep
// stream_form_count equal to the number of entries: a larger count would leave null passes at the
// end.
const StreamForm stream_forms[stream_form_count] = {
    {stream_pass, "lane loops"},
    {stream_pass_fields, "named fields"},
    {stream_pass_split, "three passes"},
    {stream_pass_once, "one loop, each array read once"},
    {stream_pass_chunks, "three passes a chunk"},
};

void library_copy(void *to, const void *from, size_t bytes) { std::memcpy(to, from, bytes); }

void plain_copy(void *to, const void *from, size_t bytes)
{
    unsigned char *__restrict out = static_cast<unsigned char *>(to);
    const unsigned char *__restrict in = static_cast<const unsigned char *>(from);
    size_t k = 0;
    // Adding to k instead of subtracting from bytes keeps sizes below 8 from wrapping. For 20
    // bytes, words go at 0 and 8, then the tail loop copies bytes 16 to 19.
    for (; k + 8 <= bytes; k += 8) {
        uint64_t word;
        // A fixed-size memcpy through a local works at any alignment and breaks no aliasing rule,
        // where a cast to uint64_t * could do both.
        std::memcpy(&word, in + k, 8);
        std::memcpy(out + k, &word, 8);
    }
    for (; k < bytes; ++k) out[k] = in[k];
}

void store_burst(const BurstArrays &to, const BurstValues &v, size_t count)
{
    float *__restrict pos = to.pos, *__restrict vel = to.vel, *__restrict col = to.col;
    float *__restrict step = to.step, *__restrict size = to.size, *__restrict damp = to.damp;
    // v is a reference to floats, so a store through a float pointer might change it as far as the
    // compiler knows; a local copy rules that out.
    const BurstValues b = v; // in registers, not read again through the arrays
    for (size_t k = 0; k < count; ++k) {
        pos[2 * k] = float(k);
        pos[2 * k + 1] = b.y;
        vel[2 * k] = b.vx;
        vel[2 * k + 1] = b.vy;
        for (size_t c = 0; c < 4; ++c) col[4 * k + c] = b.color[c];
        for (size_t c = 0; c < 4; ++c) step[4 * k + c] = b.step[c];
        size[k] = b.size;
        damp[k] = b.damping;
    }
}

void store_burst_arrays(const BurstArrays &to, const BurstValues &v, size_t count)
{
    float *__restrict pos = to.pos, *__restrict vel = to.vel, *__restrict col = to.col;
    float *__restrict step = to.step, *__restrict size = to.size, *__restrict damp = to.damp;
    const BurstValues b = v;
    // A 32-bit index converts to float in vector lanes; a burst is short.
    const int n = static_cast<int>(count);
    // The lane indices are int as well, so 4 * k + c must also fit in one, which limits count to
    // about a quarter of int's range.
    for (int k = 0; k < n; ++k) {
        pos[2 * k] = float(k);
        pos[2 * k + 1] = b.y;
    }
    for (int k = 0; k < n; ++k) {
        vel[2 * k] = b.vx;
        vel[2 * k + 1] = b.vy;
    }
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < 4; ++c) col[4 * k + c] = b.color[c];
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < 4; ++c) step[4 * k + c] = b.step[c];
    for (int k = 0; k < n; ++k) size[k] = b.size;
    for (int k = 0; k < n; ++k) damp[k] = b.damping;
}

void copy_burst(const BurstArrays &to, const BurstArrays &from, size_t count,
                void (*copy)(void *, const void *, size_t))
{
    // Bytes for one float per particle: 51 particles give 204, so positions take 408, colours 816,
    // and all six arrays 2856, or 56 a particle.
    const size_t floats = count * sizeof(float);
    copy(to.pos, from.pos, 2 * floats);
    copy(to.vel, from.vel, 2 * floats);
    copy(to.col, from.col, 4 * floats);
    copy(to.step, from.step, 4 * floats);
    copy(to.size, from.size, floats);
    copy(to.damp, from.damp, floats);
}
