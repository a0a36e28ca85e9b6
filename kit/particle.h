// particle.h - TParticlGL, the particle engine behind every effect.
//
// Particles live in parallel arrays (structure of arrays): particle i is
// element i of each array, and every array holds exactly Count elements.
// Each particle moves by its velocity, fades by its colour step, is damped
// while it survives, and dies at the first update that leaves its alpha
// below zero (or not a number). Drawn as untextured squares in one batch.
//
// The six arrays always share their length (Count) and their capacity, so
// they live in one block of storage: one capacity check and one allocation
// serve all six. An emptied system frees the block.
#pragma once

#include <cstddef> // size_t
#include <cstdint> // Count

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------
struct TParticleVec {
    float x, y;
};

struct TParticleColor {
    float r, g, b, a;
};

// One of the six arrays: its part of the system's block. Its length is
// Count, which all six share.
template <typename T> struct TParticleArray {
    T *data = nullptr;

    T &operator[](size_t i) { return data[i]; }
    const T &operator[](size_t i) const { return data[i]; }
};

class TParticlGL {
public:
    int64_t Count = 0;
    TParticleArray<float> Sizes;
    TParticleArray<float> Dampings;
    TParticleArray<TParticleVec> Positions;
    TParticleArray<TParticleVec> Velocities;
    TParticleArray<TParticleColor> Colors;
    TParticleArray<TParticleColor> ColorSteps;

    // The arrays go with the plug-in when it is unloaded.
    ~TParticlGL();

    // Emits one particle. The colours are copied first, so one record may
    // serve as both. Inline: an emitter's loop keeps the six array places
    // in registers.
    void AddParticle(const TParticleColor &Color, const TParticleColor &ColorStep, float X, float Y, float VX, float VY,
                     float Size, float Damping)
    {
        const size_t n = static_cast<size_t>(Count);
        if (n == capacity) [[unlikely]]
            return add_growing(Color, ColorStep, X, Y, VX, VY, Size, Damping);
        // The colours are read before the first store, which might change
        // them for the compiler. The array places are read where each is
        // written (no float store can change a pointer), so they need not
        // all be held at once where registers are few.
        const TParticleColor color = Color;
        const TParticleColor step = ColorStep;
        Positions.data[n] = TParticleVec{X, Y};
        Velocities.data[n] = TParticleVec{VX, VY};
        Colors.data[n] = color;
        ColorSteps.data[n] = step;
        Sizes.data[n] = Size;
        Dampings.data[n] = Damping;
        store_count(n + 1);
    }
    // Removes particle Index: the last particle takes its place.
    void KillParticle(size_t Index);
    // One step of every particle; called once per frame by the owner.
    void Update();
    // Draws every particle with depth writes off; leaves them on.
    void Draw();

private:
    void *block = nullptr; // the six arrays, one after the other
    size_t capacity = 0;   // particles the block has room for

    // Sets Count to `count`. Where size_t is narrower than Count (i386),
    // the count never reaches the upper half, which the kit keeps zero, so
    // only the lower half is stored: one store a particle fewer.
    void store_count(size_t count)
    {
        if constexpr (sizeof(size_t) < sizeof(Count) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
            __builtin_memcpy(&Count, &count, sizeof count);
        else
            Count = static_cast<int64_t>(count);
    }
    void reserve(size_t needed);
    // The rare AddParticle that grows the block first.
    __attribute__((noinline)) void add_growing(TParticleColor Color, TParticleColor ColorStep, float X, float Y,
                                               float VX, float VY, float Size, float Damping);
    void shrink_to(size_t count);
    void move_particle(size_t from, size_t to);
};
