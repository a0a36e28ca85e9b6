// particle.cpp - TParticlGL: emit, step, remove and draw particles.
#include "particle.h"
#include "rt_array.h" // rt_reserve, rt_release: the block, error 203

#include <GL/gl.h> // the particles are one GL_QUADS batch

#include <cstring> // memmove of the arrays when the block grows

//----------------------------------------------------------------------------
// Storage
//----------------------------------------------------------------------------
// Bytes one particle takes across the six arrays.
static constexpr size_t particle_bytes =
    2 * sizeof(TParticleVec) + 2 * sizeof(TParticleColor) + 2 * sizeof(float);
// Room of the first block: the largest burst an effect emits (121) fits, so
// a burst into an empty system allocates once.
static constexpr size_t first_capacity = 128;

// Where each array starts in a block of `capacity` particles, and its
// element size, in the order they lie: the 16-byte elements stay aligned
// while the capacity is a multiple of 4.
struct ArrayPlace {
    size_t offset, elem;
};
static void array_places(size_t capacity, ArrayPlace out[6])
{
    const size_t elems[6] = {sizeof(TParticleVec), sizeof(TParticleVec), sizeof(TParticleColor),
                             sizeof(TParticleColor), sizeof(float), sizeof(float)};
    size_t offset = 0;
    for (int k = 0; k < 6; ++k) {
        out[k] = {offset, elems[k]};
        offset += capacity * elems[k];
    }
}

TParticlGL::~TParticlGL() { rt_release(block); }

void TParticlGL::reserve(size_t needed)
{
    ArrayPlace from[6], to[6];
    array_places(capacity, from);
    block = rt_reserve(block, capacity, needed < first_capacity ? first_capacity : needed, particle_bytes);
    array_places(capacity, to);
    // The block kept its bytes where they were; each array moves up to its
    // new place, the last one first, so none overwrites one not yet moved.
    char *base = static_cast<char *>(block);
    const size_t length = static_cast<size_t>(Count);
    for (int k = 5; k > 0; --k) std::memmove(base + to[k].offset, base + from[k].offset, length * to[k].elem);
    Positions.data = reinterpret_cast<TParticleVec *>(base + to[0].offset);
    Velocities.data = reinterpret_cast<TParticleVec *>(base + to[1].offset);
    Colors.data = reinterpret_cast<TParticleColor *>(base + to[2].offset);
    ColorSteps.data = reinterpret_cast<TParticleColor *>(base + to[3].offset);
    Sizes.data = reinterpret_cast<float *>(base + to[4].offset);
    Dampings.data = reinterpret_cast<float *>(base + to[5].offset);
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
static inline void step_particles(TParticleVec *__restrict pos, TParticleVec *__restrict vel,
                                  TParticleColor *__restrict col, const TParticleColor *__restrict step,
                                  const float *__restrict damp, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        pos[i].x = pos[i].x + vel[i].x;
        pos[i].y = pos[i].y + vel[i].y;
        col[i].r = col[i].r - step[i].r;
        col[i].g = col[i].g - step[i].g;
        col[i].b = col[i].b - step[i].b;
        col[i].a = col[i].a - step[i].a;
        vel[i].x = vel[i].x * damp[i];
        vel[i].y = vel[i].y * damp[i];
    }
}

// Bit k set when particle k of the `count` (at most 8) from `c` on dies.
// Eight are compared four at a time with GCC's vector extension (vector
// instructions where the machine has them, plain compares elsewhere).
static inline unsigned dying_mask(const TParticleColor *c, size_t count)
{
    unsigned mask = 0;
    if (count < 8) {
        for (size_t k = 0; k < count; ++k) mask |= static_cast<unsigned>(!alive(c[k])) << k;
        return mask;
    }
    typedef float alphas __attribute__((vector_size(16)));
    const alphas low = {c[0].a, c[1].a, c[2].a, c[3].a};
    const alphas high = {c[4].a, c[5].a, c[6].a, c[7].a};
    const auto l = low >= 0.0f, h = high >= 0.0f; // all ones where it lives on
    mask = (l[0] & 1) | (l[1] & 2) | (l[2] & 4) | (l[3] & 8) | (h[0] & 16) | (h[1] & 32) | (h[2] & 64) | (h[3] & 128);
    return ~mask & 0xFFu;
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
    // steps, eight particles at a time (a fixed count the compiler turns
    // into vector instructions), then its holes, found eight slots at a
    // time, take their survivors from the end, each stepped first if it has
    // not stepped yet. Every particle alive at entry steps exactly once.
    // `top`: every slot from it on is dead or has given its particle away;
    // the slots from the chunk's `end` to `top` have not stepped.
    constexpr size_t lanes = 8, chunk = 8 * lanes, ahead = 16;
    size_t top = n;
    for (size_t first = 0; first < top; first += chunk) {
        const size_t end = top - first < chunk ? top : first + chunk;
        size_t i = first;
        for (; i + lanes <= end; i += lanes) step_range(i, lanes);
        step_range(i, end - i);

        for (size_t base = first; base < end && base < top; base += lanes) {
            const size_t group = end - base < lanes ? end - base : lanes;
            for (unsigned holes = dying_mask(col + base, group); holes != 0; holes &= holes - 1) {
                const size_t hole = base + static_cast<size_t>(__builtin_ctz(holes));
                if (hole >= top) break;
                do {
                    --top;
                    if (top >= end) step_range(top, 1);
                } while (top > hole && !alive(col[top]));
                if (top == hole) break;
                if (top >= ahead) {
                    // The survivors after this one come from just below it.
                    __builtin_prefetch(pos + top - ahead);
                    __builtin_prefetch(vel + top - ahead);
                    __builtin_prefetch(col + top - ahead);
                    __builtin_prefetch(step + top - ahead);
                    __builtin_prefetch(size + top - ahead);
                    __builtin_prefetch(damp + top - ahead);
                }
                pos[hole] = pos[top];
                vel[hole] = vel[top];
                col[hole] = col[top];
                step[hole] = step[top];
                size[hole] = size[top];
                damp[hole] = damp[top];
            }
        }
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
