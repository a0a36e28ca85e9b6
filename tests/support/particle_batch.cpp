// particle_batch.cpp - taking drawn particle batches apart.
#include "particle_batch.h"

namespace {

// The particle whose glColor4f is calls[i]; its vertices are calls[i + 1 ..
// i + 4], the first (x - h, y - h) and the third (x + h, y + h).
Particle particle_at(const std::vector<GlCall> &calls, size_t i)
{
    const auto &c = calls[i].args;
    const auto &lo = calls[i + 1].args, &hi = calls[i + 3].args;
    return {
        (lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, hi[0] - lo[0], c[0], c[1], c[2], c[3], lo[0], lo[1], hi[0], hi[1]};
}

} // namespace

std::vector<Particle> batch_of(const std::vector<GlCall> &calls)
{
    std::vector<Particle> out;
    for (size_t i = 0; i + 4 < calls.size(); ++i) {
        if (calls[i].name == "glColor4f") out.push_back(particle_at(calls, i));
    }
    return out;
}

size_t read_particles(const std::vector<GlCall> &calls, size_t from, std::vector<Particle> &out)
{
    size_t i = from;
    while (i + 4 < calls.size() && calls[i].name == "glColor4f") {
        out.push_back(particle_at(calls, i));
        i += 5;
    }
    return i;
}

std::vector<Particle> draw_batch(const WeaponPlugin &api)
{
    glrec::start();
    api.dr_fig_lib();
    return batch_of(glrec::stop());
}
