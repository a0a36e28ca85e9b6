// particle.cpp - TParticlGL: emit, step, remove and draw particles.
#include "particle.h"
#include "genom.h" // swap_4, swap_8, swap_16 for the removal

#include <GL/gl.h> // the particles are one GL_QUADS batch

TParticlGL::~TParticlGL()
{
    Positions.release();
    Velocities.release();
    Colors.release();
    ColorSteps.release();
    Sizes.release();
    Dampings.release();
}

void TParticlGL::AddParticle(const TParticleColor &Color, const TParticleColor &ColorStep, float X, float Y,
                             float VX, float VY, float Size, float Damping)
{
    // Copies first: the caller may pass one record for both.
    const TParticleColor color = Color;
    const TParticleColor step = ColorStep;
    ++Count;
    Positions.grow() = TParticleVec{X, Y};
    Velocities.grow() = TParticleVec{VX, VY};
    Colors.grow() = color;
    ColorSteps.grow() = step;
    Sizes.grow() = Size;
    Dampings.grow() = Damping;
}

void TParticlGL::KillParticle(size_t Index)
{
    --Count;
    const size_t last = static_cast<size_t>(Count);
    swap_8(&Positions[Index], &Positions[last]);
    swap_8(&Velocities[Index], &Velocities[last]);
    swap_16(&Colors[Index], &Colors[last]);
    swap_16(&ColorSteps[Index], &ColorSteps[last]);
    swap_4(&Sizes[Index], &Sizes[last]);
    swap_4(&Dampings[Index], &Dampings[last]);
    Positions.shrink();
    Velocities.shrink();
    Colors.shrink();
    ColorSteps.shrink();
    Sizes.shrink();
    Dampings.shrink();
}

void TParticlGL::Update()
{
    const int32_t n = static_cast<int32_t>(Count);
    if (n <= 0) return;
    for (int32_t i = 0; i < n; ++i) {
        // A removal moves the last particle into slot i; it comes from a
        // higher index not yet visited, so it is processed here, in this same
        // update, and every particle alive at entry moves exactly once.
        while (i < Count) {
            TParticleVec &p = Positions[static_cast<size_t>(i)];
            TParticleVec &v = Velocities[static_cast<size_t>(i)];
            TParticleColor &c = Colors[static_cast<size_t>(i)];
            const TParticleColor &s = ColorSteps[static_cast<size_t>(i)];
            p.x = p.x + v.x;
            p.y = p.y + v.y;
            c.r = c.r - s.r;
            c.g = c.g - s.g;
            c.b = c.b - s.b;
            c.a = c.a - s.a;
            if (!(c.a >= 0.0f)) { // below zero, or not a number
                KillParticle(static_cast<size_t>(i));
                continue;
            }
            const float damping = Dampings[static_cast<size_t>(i)];
            v.x = v.x * damping;
            v.y = v.y * damping;
            break;
        }
    }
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
