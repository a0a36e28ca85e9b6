// kit_probe.h - the exports of KitProbe, a test-only plug-in built from the
// whole effects kit exactly as a deliverable is. It opens TParticlGL and
// TTextureGL to a host, which no deliverable does, so the tests can drive
// the kit through a real load, the loader and the real GL context.
#pragma once

#include "shiprec.h" // PLUGIN_CALL

#include <stdint.h>

// The start-up block loads the TGA this variable names (filters 9728 and
// 9987, as the deliverables pass), and loads nothing when it is not set.
#define KIT_PROBE_TEXTURE_ENV "KIT_PROBE_TEXTURE"

// One particle, all of its attributes.
struct ProbeParticle {
    float x, y, vx, vy;
    float color[4]; // r, g, b, a
    float step[4];
    float size, damping;
};

// The six arrays of the particle system.
struct ProbeArrays {
    int64_t count;
    uint64_t length[6]; // Positions, Velocities, Colors, ColorSteps, Sizes, Dampings
    uint32_t holding;   // how many of them hold storage
};

// One shot record, field for field.
struct ProbeShot {
    float x, y, vx, vy;
    int32_t owner;
    float angle;
    int32_t unused_6, unused_7;
    float hit, life;
};

// The constants a weapon hands the shot list, as the kit takes them.
struct ProbeSweepRules {
    long double life_step, drag, accel;
    int32_t push;
};
struct ProbeHitRules {
    long double hit_margin, damage, knock_div;
    int32_t knock_back;
};
struct ProbeGunRules {
    long double energy_min, energy_cost;
    int32_t reload_frames;
    long double recoil;
};

// A texture's fields.
struct ProbeTexture {
    uint32_t tex_id;
    uint16_t width, height;
};

extern "C" {
typedef void(PLUGIN_CALL *probe_particle_add_fn)(const float *color, const float *step, float x, float y, float vx,
                                                 float vy, float size, float damping);
typedef void(PLUGIN_CALL *probe_particle_update_fn)(void);
typedef void(PLUGIN_CALL *probe_particle_draw_fn)(void);
typedef int64_t(PLUGIN_CALL *probe_particle_count_fn)(void);
typedef void(PLUGIN_CALL *probe_particle_get_fn)(int64_t index, ProbeParticle *out);
typedef void(PLUGIN_CALL *probe_particle_arrays_fn)(ProbeArrays *out);
typedef void(PLUGIN_CALL *probe_texture_load_fn)(const char *path, int32_t mag_filter, int32_t min_filter,
                                                 ProbeTexture *out);
typedef void(PLUGIN_CALL *probe_startup_texture_fn)(ProbeTexture *out);
typedef void(PLUGIN_CALL *probe_shot_add_fn)(const ProbeShot *shot);
typedef void(PLUGIN_CALL *probe_shot_sweep_fn)(const ProbeSweepRules *rules);
typedef int32_t(PLUGIN_CALL *probe_shot_hit_test_fn)(TShipRec *ship, const ProbeHitRules *rules, int32_t effect);
typedef uint8_t(PLUGIN_CALL *probe_shot_fire_fn)(TShipRec *ship, const ProbeGunRules *rules, int32_t spread);
typedef int64_t(PLUGIN_CALL *probe_shot_count_fn)(void);
typedef void(PLUGIN_CALL *probe_shot_get_fn)(int64_t index, ProbeShot *out);
}
