// particle.h - TParticlGL, the particle engine behind every effect.
//
// Particles live in parallel arrays (structure of arrays): particle i is
// element i of each array, and every array holds exactly Count elements.
// Each particle moves by its velocity, fades by its colour step, is damped
// while it survives, and dies at the first update that leaves its alpha
// below zero (or not a number). Drawn as untextured squares in one batch.
#pragma once

#include "rt_array.h" // storage of the six arrays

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

class TParticlGL {
public:
    int64_t Count = 0;
    RtArray<float> Sizes;
    RtArray<float> Dampings;
    RtArray<TParticleVec> Positions;
    RtArray<TParticleVec> Velocities;
    RtArray<TParticleColor> Colors;
    RtArray<TParticleColor> ColorSteps;

    // The arrays go with the plug-in when it is unloaded.
    ~TParticlGL();

    // Emits one particle. The colours are copied first, so one record may
    // serve as both.
    void AddParticle(const TParticleColor &Color, const TParticleColor &ColorStep, float X, float Y, float VX,
                     float VY, float Size, float Damping);
    // Removes particle Index: the last particle takes its place.
    void KillParticle(size_t Index);
    // One step of every particle; called once per frame by the owner.
    void Update();
    // Draws every particle with depth writes off; leaves them on.
    void Draw();
};
