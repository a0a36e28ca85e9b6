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

#if defined(__SSE__)
#include <xmmintrin.h> // a float pair stored whole
#endif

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
    // serve as both. Inline: an emitter's loop keeps what it can in
    // registers.
    void AddParticle(const TParticleColor &Color, const TParticleColor &ColorStep, float X, float Y, float VX, float VY,
                     float Size, float Damping)
    {
        const size_t n = static_cast<size_t>(Count);
        if (n == capacity) [[unlikely]]
            return add_growing(Color, ColorStep, X, Y, VX, VY, Size, Damping);
        // The colours are read before the first store, which might change
        // them for the compiler.
        const TParticleColor color = Color;
        const TParticleColor step = ColorStep;
        if constexpr (sizeof(void *) == 8) {
            // Every place from the block and its room, which the check above
            // has read: one load (the block) where the six places would take
            // six, and a call is bound by its loads and stores, which share
            // the machine's few memory ports.
            in_block<TParticleVec>(block, capacity, positions_at)[n] = TParticleVec{X, Y};
            in_block<TParticleVec>(block, capacity, velocities_at)[n] = TParticleVec{VX, VY};
            in_block<TParticleColor>(block, capacity, colors_at)[n] = color;
            in_block<TParticleColor>(block, capacity, color_steps_at)[n] = step;
            in_block<float>(block, capacity, sizes_at)[n] = Size;
            in_block<float>(block, capacity, dampings_at)[n] = Damping;
        } else {
            // Where registers are few (i386) the room would not stay in one:
            // each place is read where it is written (no float store can
            // change a pointer), so they need not all be held at once. Each
            // pair is one store.
            store_pair(Positions.data + n, X, Y);
            store_pair(Velocities.data + n, VX, VY);
            Colors.data[n] = color;
            ColorSteps.data[n] = step;
            Sizes.data[n] = Size;
            Dampings.data[n] = Damping;
        }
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

    // Where each array starts in the block, in bytes per particle of room,
    // in the order they lie; `particle_bytes` is one particle's share of
    // the block. The 16-byte elements stay aligned while the room is a
    // multiple of 4.
    static constexpr size_t positions_at = 0;
    static constexpr size_t velocities_at = positions_at + sizeof(TParticleVec);
    static constexpr size_t colors_at = velocities_at + sizeof(TParticleVec);
    static constexpr size_t color_steps_at = colors_at + sizeof(TParticleColor);
    static constexpr size_t sizes_at = color_steps_at + sizeof(TParticleColor);
    static constexpr size_t dampings_at = sizes_at + sizeof(float);
    static constexpr size_t particle_bytes = dampings_at + sizeof(float);
    // Stores (a, b) at `at` with one eight-byte store, the pair built in a
    // vector register, where the build has them: on i386 a call is bound
    // by its memory operations, and this saves two of nine stores. (On
    // 64-bit the same made a call a fifth slower.)
    static void store_pair(TParticleVec *at, float a, float b)
    {
#if defined(__SSE__)
        _mm_storel_pi(reinterpret_cast<__m64 *>(at), _mm_unpacklo_ps(_mm_set_ss(a), _mm_set_ss(b)));
#else
        *at = TParticleVec{a, b};
#endif
    }
    // The array at `at` of a block with room for `room` particles.
    template <typename T> static T *in_block(void *block, size_t room, size_t at)
    {
        return reinterpret_cast<T *>(static_cast<char *>(block) + room * at);
    }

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
