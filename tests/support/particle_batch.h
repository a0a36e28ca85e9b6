// particle_batch.h - particles as a draw call shows them: each one is a
// glColor4f followed by the four glVertex2f of its square.
#pragma once

#include "gl_recorder.h"   // GlCall
#include "plugin_loader.h" // WeaponPlugin

#include <array>
#include <cstddef>
#include <vector>

// One drawn particle: centre, edge and colour, and the square's corners.
struct Particle {
    double x, y, size;
    double r, g, b, a;
    double left, bottom, right, top;
    std::array<double, 4> colour() const { return {r, g, b, a}; }
};

// Every particle in a recorded stream, in drawing order.
std::vector<Particle> batch_of(const std::vector<GlCall> &calls);

// The run of particles that starts at calls[from]; returns the index after it.
size_t read_particles(const std::vector<GlCall> &calls, size_t from, std::vector<Particle> &out);

// The particle batch one dr_fig_lib call of a weapon draws.
std::vector<Particle> draw_batch(const WeaponPlugin &api);
