// particle.cpp - TParticlGL: emit, step, remove and draw particles.
#include "particle.h"
#include "rt_array.h" // rt_reserve, rt_release: the block, error 203

#include <GL/gl.h> // the particles are one GL_QUADS batch

#include <cstring> // memmove of the arrays when the block grows; vector loads

//----------------------------------------------------------------------------
// Storage
//----------------------------------------------------------------------------
// Room of the first block: the largest burst an effect emits (121) fits, so
// a burst into an empty system allocates once.
static constexpr size_t first_capacity = 128;

TParticlGL::~TParticlGL() { rt_release(block); }

void TParticlGL::reserve(size_t needed)
{
    const size_t old_capacity = capacity;
    block = rt_reserve(block, capacity, needed < first_capacity ? first_capacity : needed, particle_bytes);
    // The block kept its bytes where they were; each array moves up to its
    // new place, the last one first, so none overwrites one not yet moved.
    // A fresh block (the system was empty) has nothing to move, and takes
    // the short way: a burst into an empty system pays for this once.
    const size_t length = static_cast<size_t>(Count);
    if (length > 0) {
        // Each array's place per particle of room and its element size,
        // the last array first (the positions stay at the block's start).
        const size_t places[5][2] = {{dampings_at, sizeof(float)},
                                     {sizes_at, sizeof(float)},
                                     {color_steps_at, sizeof(TParticleColor)},
                                     {colors_at, sizeof(TParticleColor)},
                                     {velocities_at, sizeof(TParticleVec)}};
        char *base = static_cast<char *>(block);
        for (const auto &place : places)
            std::memmove(base + capacity * place[0], base + old_capacity * place[0], length * place[1]);
    }
    Positions.data = in_block<TParticleVec>(block, capacity, positions_at);
    Velocities.data = in_block<TParticleVec>(block, capacity, velocities_at);
    Colors.data = in_block<TParticleColor>(block, capacity, colors_at);
    ColorSteps.data = in_block<TParticleColor>(block, capacity, color_steps_at);
    Sizes.data = in_block<float>(block, capacity, sizes_at);
    Dampings.data = in_block<float>(block, capacity, dampings_at);
}

void TParticlGL::shrink_to(size_t count)
{
    Count = static_cast<int64_t>(count);
    if (count > 0) return;
    // An emptied system holds no storage.
    rt_release(block);
    block = nullptr;
    capacity = 0;
    Positions.data = Velocities.data = nullptr;
    Colors.data = ColorSteps.data = nullptr;
    Sizes.data = Dampings.data = nullptr;
}

inline void TParticlGL::move_particle(size_t from, size_t to)
{
    Positions.data[to] = Positions.data[from];
    Velocities.data[to] = Velocities.data[from];
    Colors.data[to] = Colors.data[from];
    ColorSteps.data[to] = ColorSteps.data[from];
    Sizes.data[to] = Sizes.data[from];
    Dampings.data[to] = Dampings.data[from];
}

//----------------------------------------------------------------------------
// Operations
//----------------------------------------------------------------------------
// The colours are copied before the block moves: the caller's records might
// lie in it.
void TParticlGL::add_growing(TParticleColor Color, TParticleColor ColorStep, float X, float Y, float VX, float VY,
                             float Size, float Damping)
{
    reserve(static_cast<size_t>(Count) + 1);
    AddParticle(Color, ColorStep, X, Y, VX, VY, Size, Damping);
}

void TParticlGL::KillParticle(size_t Index)
{
    const size_t last = static_cast<size_t>(Count) - 1;
    move_particle(last, Index);
    shrink_to(last);
}

// A particle lives on while its alpha is not below zero and is a number.
static inline bool alive(const TParticleColor &c) { return c.a >= 0.0f; }

// Moves, fades and damps `count` particles. A particle's new values depend
// on its own old ones only, so they may be computed for all particles at
// once, in any order. The dying are damped too: they are removed before
// their velocity is seen again.
// One particle's step, in three parts: the place moves by the old velocity,
// the colour fades by its step, the velocity is damped.
static inline TParticleVec moved(TParticleVec p, TParticleVec v) { return TParticleVec{p.x + v.x, p.y + v.y}; }
static inline TParticleColor faded(TParticleColor c, const TParticleColor &s)
{
    return TParticleColor{c.r - s.r, c.g - s.g, c.b - s.b, c.a - s.a};
}
static inline TParticleVec damped(TParticleVec v, float d) { return TParticleVec{v.x * d, v.y * d}; }

static inline void step_particles(TParticleVec *__restrict pos, TParticleVec *__restrict vel,
                                  TParticleColor *__restrict col, const TParticleColor *__restrict step,
                                  const float *__restrict damp, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        pos[i] = moved(pos[i], vel[i]);
        col[i] = faded(col[i], step[i]);
        vel[i] = damped(vel[i], damp[i]);
    }
}

// Bit k set when particle k of the `count` (at most 8) from `c` on dies.
// The short tail of a chunk; whole groups of eight get theirs from
// fade_eight.
static inline unsigned dying_mask(const TParticleColor *c, size_t count)
{
    unsigned mask = 0;
    for (size_t k = 0; k < count; ++k) mask |= static_cast<unsigned>(!alive(c[k])) << k;
    return mask;
}

// Four floats at a time with GCC's vector extension: vector instructions
// where the machine has them, plain float operations elsewhere, the same
// operation on each lane either way. Loads and stores go through memcpy,
// since the arrays are aligned to their element only.
typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneInts __attribute__((vector_size(16)));
static inline Lanes load4(const float *p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
static inline void store4(float *p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// Lanes i0..i3 of a and b side by side (4..7 are b's): GCC's builtin, and
// clang's spelling of it, which clang-tidy parses this file with.
#if defined(__clang__)
#define SHUFFLE4(a, b, i0, i1, i2, i3) __builtin_shufflevector(a, b, i0, i1, i2, i3)
#else
#define SHUFFLE4(a, b, i0, i1, i2, i3) __builtin_shuffle(a, b, LaneInts{i0, i1, i2, i3})
#endif

// Bit k set where lane k of a comparison is true (all ones).
static inline unsigned lane_bits(LaneInts m)
{
#if defined(__SSE__)
    return static_cast<unsigned>(__builtin_ia32_movmskps(reinterpret_cast<Lanes>(m)));
#else
    return static_cast<unsigned>((m[0] & 1) | (m[1] & 2) | (m[2] & 4) | (m[3] & 8));
#endif
}

// The lane offsets below are products of loop counters under 4: int
// arithmetic that cannot overflow before it widens to a pointer offset.
// NOLINTBEGIN(bugprone-implicit-widening-of-multiplication-result)

// Moves and damps the eight particles at the given places (as
// step_particles does, each operation the same one on the same operands).
// Positions and velocities hold two particles per four floats; each
// damping serves two lanes, loaded as the pair it is.
static inline void move_eight(float *__restrict pos, float *__restrict vel, const float *__restrict damp)
{
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        float pair[4] = {damp[2 * j], damp[2 * j], damp[2 * j + 1], damp[2 * j + 1]};
        const Lanes d = load4(pair);
        const Lanes v = load4(vel + 4 * j);
        store4(pos + 4 * j, load4(pos + 4 * j) + v);
        store4(vel + 4 * j, v * d);
    }
}

// Fades the four particles at the given places and returns their dying
// mask, taken from the new colours while they are in registers.
static inline unsigned fade_four(float *__restrict col, const float *__restrict step)
{
    // One particle's colour per four floats.
    Lanes c[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        c[k] = load4(col + 4 * k) - load4(step + 4 * k);
        store4(col + 4 * k, c[k]);
    }
    // The four alphas side by side, compared at once.
    const Lanes ba01 = SHUFFLE4(c[0], c[1], 2, 6, 3, 7);
    const Lanes ba23 = SHUFFLE4(c[2], c[3], 2, 6, 3, 7);
    const Lanes alphas = SHUFFLE4(ba01, ba23, 2, 3, 6, 7);
    return ~lane_bits(alphas >= 0.0f) & 0xFu;
}
#undef SHUFFLE4
// NOLINTEND(bugprone-implicit-widening-of-multiplication-result)

// The same for eight particles.
static inline unsigned fade_eight(float *__restrict col, const float *__restrict step)
{
    return fade_four(col, step) | fade_four(col + 16, step + 16) << 4;
}

void TParticlGL::Update()
{
    if (static_cast<int32_t>(Count) <= 0) return;
    const size_t n = static_cast<size_t>(Count);
    TParticleVec *const pos = Positions.data;
    TParticleVec *const vel = Velocities.data;
    TParticleColor *const col = Colors.data;
    TParticleColor *const step = ColorSteps.data;
    float *const size = Sizes.data;
    float *const damp = Dampings.data;
    const auto step_range = [&](size_t first, size_t count) {
        step_particles(pos + first, vel + first, col + first, step + first, damp + first, count);
    };

    // Removing in ascending slot order, each time moving the last particle
    // into the hole and looking at the hole again, gives the holes, in
    // ascending order, the survivors from the end, in descending order,
    // until the two meet: the last particle is taken each time, and a dead
    // one taken is removed in its turn. That pairing is made here directly,
    // a chunk at a time (a chunk stays in the first-level cache): the chunk
    // steps, eight particles at a time in vector lanes, noting which die,
    // then its holes take their survivors from the end, each stepped first
    // if it has not stepped yet. Every particle alive at entry steps
    // exactly once.
    // `top`: every slot from it on is dead or has given its particle away;
    // the slots from the chunk's `end` to `top` have not stepped.
    constexpr size_t lanes = 8, chunk = 8 * lanes, ahead = 16, sizes_ahead = 2 * chunk;
    constexpr size_t word_bits = 8 * sizeof(size_t);
    static_assert(sizeof(size_t) == sizeof(unsigned long), "the holes are found with __builtin_ctzl");
    // The stepping reads no size, but the holes' sizes are written: in a
    // large block (a quarter of a million particles, 15 MB, and more) their
    // lines are fetched two chunks ahead, not at the hole. In a smaller one
    // the fetches cost more than the misses they save.
    constexpr size_t far_count = size_t(1) << 18;
    const bool fetch_sizes = n >= far_count;
    size_t top = n;
    for (size_t first = 0; first < top; first += chunk) {
        const size_t end = top - first < chunk ? top : first + chunk;
        if (fetch_sizes && first + sizes_ahead + chunk <= top)
            for (size_t k = 0; k < chunk; k += 16) __builtin_prefetch(size + first + sizes_ahead + k, 1);
        // Bit k set when particle first + k dies, in machine words: the
        // chunk's holes are found by one loop per word, whose end the
        // branch predictor foresees far better than one loop per group.
        size_t dying[chunk / word_bits] = {};
        // Motion and colour in two passes over the chunk: each pass keeps
        // its few array places in registers, even where there are few.
        size_t i = first;
        for (; i + lanes <= end; i += lanes) move_eight(&pos[i].x, &vel[i].x, damp + i);
        if (i == first + chunk) {
            // A whole chunk, unrolled: each word's mask is gathered in a
            // register with shifts known in advance, which leaves the loop
            // no counters to keep (i386 has registers for few).
#pragma GCC unroll 8
            for (size_t w = 0; w < chunk / word_bits; ++w) {
                size_t mask = 0;
#pragma GCC unroll 8
                for (size_t g = 0; g < word_bits / lanes; ++g) {
                    const size_t k = first + w * word_bits + g * lanes;
                    mask |= static_cast<size_t>(fade_eight(&col[k].r, &step[k].r)) << g * lanes;
                }
                dying[w] = mask;
            }
        } else {
            for (size_t k = first; k < i; k += lanes) {
                const size_t bit = k - first;
                dying[bit / word_bits] |= static_cast<size_t>(fade_eight(&col[k].r, &step[k].r)) << bit % word_bits;
            }
        }
        if (i < end) {
            const size_t bit = i - first;
            step_range(i, end - i);
            dying[bit / word_bits] |= static_cast<size_t>(dying_mask(col + i, end - i)) << bit % word_bits;
        }

        // Filling a hole writes only the hole, so the mask taken above still
        // holds for the slots below `top`. A survivor that has not stepped
        // yet steps on its way into the hole: its slot is given away, so
        // its old values are read once and the new ones written once (a
        // value stored in halves and read back whole would wait for the
        // stores). False once the holes reach `top`.
        const auto fill_holes = [&](size_t holes, size_t base) {
            for (; holes != 0; holes &= holes - 1) {
                const size_t hole = base + static_cast<size_t>(__builtin_ctzl(holes));
                if (hole >= top) return false;
                bool fresh;
                TParticleColor c;
                do {
                    if (--top == hole) return false;
                    fresh = top >= end;
                    c = fresh ? faded(col[top], step[top]) : col[top];
                } while (!alive(c));
                if (top >= ahead) {
                    // The survivors after this one come from just below it.
                    __builtin_prefetch(pos + top - ahead);
                    __builtin_prefetch(vel + top - ahead);
                    __builtin_prefetch(col + top - ahead);
                    __builtin_prefetch(step + top - ahead);
                    __builtin_prefetch(size + top - ahead);
                    __builtin_prefetch(damp + top - ahead);
                }
                const TParticleVec p = pos[top], v = vel[top];
                const float d = damp[top];
                pos[hole] = fresh ? moved(p, v) : p;
                vel[hole] = fresh ? damped(v, d) : v;
                col[hole] = c;
                step[hole] = step[top];
                size[hole] = size[top];
                damp[hole] = d;
            }
            return true;
        };
        for (size_t w = 0; w < chunk / word_bits; ++w)
            if (!fill_holes(dying[w], first + w * word_bits)) break;
    }
    if (top < n) shrink_to(top);
}

void TParticlGL::Draw()
{
    glDepthMask(GL_FALSE);
    glBegin(GL_QUADS);
    const int32_t n = static_cast<int32_t>(Count);
    for (int32_t i = 0; i < n; ++i) {
        const TParticleVec &p = Positions[static_cast<size_t>(i)];
        const TParticleColor &c = Colors[static_cast<size_t>(i)];
        const float h = Sizes[static_cast<size_t>(i)] * 0.5f;
        glColor4f(c.r, c.g, c.b, c.a);
        glVertex2f(p.x - h, p.y - h);
        glVertex2f(p.x - h, p.y + h);
        glVertex2f(p.x + h, p.y + h);
        glVertex2f(p.x + h, p.y - h);
    }
    glEnd();
    glDepthMask(GL_TRUE);
}
