// kit_probe.cpp - KitProbe: one TParticlGL, one shot list and the start-up
// texture of a plug-in, opened to the tests through small exports (see
// kit_probe.h).
#include "../../support/kit_probe.h"
#include "TGLObject.h" // the shot list and its operations
#include "TextureGL.h" // TTextureGL
#include "particle.h"  // TParticlGL
#include "rt_plugin.h" // PLUGIN_EXPORT, start-up guard

#include <GL/gl.h> // the filters the deliverables pass

#include <cstdlib> // getenv
#include <cstring> // shot records copied whole

//----------------------------------------------------------------------------
// Module state
//----------------------------------------------------------------------------
static TParticlGL particles;
static TTextureGL startup_texture;
static TShotList<int32_t> shots;

//----------------------------------------------------------------------------
// Start-up
//----------------------------------------------------------------------------
void plugin_startup()
{
    const char *path = std::getenv(KIT_PROBE_TEXTURE_ENV);
    if (path && *path) startup_texture.LoadTGA(path, GL_NEAREST, GL_LINEAR_MIPMAP_LINEAR);
}

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------
static void copy_texture(const TTextureGL &texture, ProbeTexture *out)
{
    out->tex_id = texture.TexID;
    out->width = texture.Width;
    out->height = texture.Height;
}

static TParticleColor as_color(const float *c) { return TParticleColor{c[0], c[1], c[2], c[3]}; }

static_assert(sizeof(ProbeShot) == sizeof(TShotRec), "a probe shot is a shot record");

//----------------------------------------------------------------------------
// Exports
//----------------------------------------------------------------------------

// Emits one particle; `color` and `step` may be the same record.
PLUGIN_EXPORT void PLUGIN_CALL probe_particle_add(const float *color, const float *step, float x, float y, float vx,
                                                  float vy, float size, float damping)
{
    if (rt_startup_failed()) return;
    // Both colours reach the system as the caller's records, by reference.
    TParticleColor records[2] = {as_color(color), as_color(step)};
    const TParticleColor &c = records[0];
    const TParticleColor &s = color == step ? records[0] : records[1];
    particles.AddParticle(c, s, x, y, vx, vy, size, damping);
}

// One update of every particle.
PLUGIN_EXPORT void PLUGIN_CALL probe_particle_update()
{
    if (rt_startup_failed()) return;
    particles.Update();
}

// Draws every particle.
PLUGIN_EXPORT void PLUGIN_CALL probe_particle_draw()
{
    if (rt_startup_failed()) return;
    particles.Draw();
}

// Live particles.
PLUGIN_EXPORT int64_t PLUGIN_CALL probe_particle_count()
{
    if (rt_startup_failed()) return 0;
    return particles.Count;
}

// All attributes of particle `index` (below the count).
PLUGIN_EXPORT void PLUGIN_CALL probe_particle_get(int64_t index, ProbeParticle *out)
{
    if (rt_startup_failed()) return;
    const size_t i = static_cast<size_t>(index);
    const TParticleColor &c = particles.Colors[i];
    const TParticleColor &s = particles.ColorSteps[i];
    *out = ProbeParticle{particles.Positions[i].x,  particles.Positions[i].y, particles.Velocities[i].x,
                         particles.Velocities[i].y, {c.r, c.g, c.b, c.a},     {s.r, s.g, s.b, s.a},
                         particles.Sizes[i],        particles.Dampings[i]};
}

// Lengths and storage of the six arrays.
PLUGIN_EXPORT void PLUGIN_CALL probe_particle_arrays(ProbeArrays *out)
{
    if (rt_startup_failed()) return;
    const void *data[6] = {particles.Positions.data,  particles.Velocities.data, particles.Colors.data,
                           particles.ColorSteps.data, particles.Sizes.data,      particles.Dampings.data};
    // The six arrays share one length, the count.
    const size_t length = static_cast<size_t>(particles.Count);
    out->count = particles.Count;
    out->holding = 0;
    for (int k = 0; k < 6; ++k) {
        out->length[k] = length;
        out->holding += data[k] != nullptr;
    }
}

// Loads `path` into a fresh texture object with the given filters. A file
// that cannot be opened, or a short header, ends the process here.
PLUGIN_EXPORT void PLUGIN_CALL probe_texture_load(const char *path, int32_t mag_filter, int32_t min_filter,
                                                  ProbeTexture *out)
{
    if (rt_startup_failed()) return;
    TTextureGL texture;
    texture.LoadTGA(path, mag_filter, min_filter);
    copy_texture(texture, out);
}

// The fields of the texture the start-up block loaded.
PLUGIN_EXPORT void PLUGIN_CALL probe_startup_texture(ProbeTexture *out)
{
    if (rt_startup_failed()) return;
    copy_texture(startup_texture, out);
}

// Appends one shot with every field as given.
PLUGIN_EXPORT void PLUGIN_CALL probe_shot_add(const ProbeShot *shot)
{
    if (rt_startup_failed()) return;
    TShotRec &s = shot_append(shots);
    std::memcpy(&s, shot, sizeof s);
}

// One sweep of the shot list.
PLUGIN_EXPORT void PLUGIN_CALL probe_shot_sweep(const ProbeSweepRules *rules)
{
    if (rt_startup_failed()) return;
    shot_sweep(shots, SweepRules{rules->life_step, rules->drag, rules->accel, rules->push != 0});
}

// The hit test against `ship`. With `effect` set, every struck shot emits
// one particle that carries its fields, so the order of the effects shows
// in the particle system.
PLUGIN_EXPORT int32_t PLUGIN_CALL probe_shot_hit_test(TShipRec *ship, const ProbeHitRules *rules, int32_t effect)
{
    if (rt_startup_failed()) return -1;
    const HitRules hit{rules->hit_margin, rules->damage, rules->knock_div, rules->knock_back != 0};
    if (!effect) return shot_hit_test(shots, *ship, hit);
    return shot_hit_test(shots, *ship, hit, [](TShotRec &s) {
        const TParticleColor fields{s.hit, s.life, s.angle, static_cast<float>(s.owner)};
        particles.AddParticle(fields, fields, s.x, s.y, s.vx, s.vy, 1.0f, 1.0f);
    });
}

// The gun weapons' firing steps, with a fixed spread of `spread` degrees.
PLUGIN_EXPORT uint8_t PLUGIN_CALL probe_shot_fire(TShipRec *ship, const ProbeGunRules *rules, int32_t spread)
{
    if (rt_startup_failed()) return 0;
    const GunRules gun{rules->energy_min, rules->energy_cost, rules->reload_frames, rules->recoil};
    return fire_gun(shots, *ship, gun, [spread] { return spread; });
}

// Shots in the list.
PLUGIN_EXPORT int64_t PLUGIN_CALL probe_shot_count()
{
    if (rt_startup_failed()) return 0;
    return shots.shot_count;
}

// Every field of shot `index` (below the count).
PLUGIN_EXPORT void PLUGIN_CALL probe_shot_get(int64_t index, ProbeShot *out)
{
    if (rt_startup_failed()) return;
    std::memcpy(out, &shots.shots[static_cast<size_t>(index)], sizeof *out);
}
