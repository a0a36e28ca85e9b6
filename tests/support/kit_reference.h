// kit_reference.h - the particle system and the shot list written as plainly
// as they can be, one record per particle and one pass per operation, for
// the differential test against the kit. Test-only: no plug-in is built
// from it.
//
// Every result is rounded to its f32 field before a later step reads it, and
// the shot list computes in long double where the kit does.
#pragma once

#include "gl_recorder.h" // GlCall: the draw call stream
#include "kit_probe.h"   // ProbeParticle, ProbeShot and the rules
#include "shiprec.h"     // TShipRec

#include <GL/gl.h> // GL_QUADS, GL_FALSE, GL_TRUE as the stream holds them

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ref {

//----------------------------------------------------------------------------
// Particles
//----------------------------------------------------------------------------
// The same fields, in the same order, as the probe reports them.
using Particle = ProbeParticle;

struct Particles {
    std::vector<Particle> live;

    void add(const float *color, const float *step, float x, float y, float vx, float vy, float size, float damping)
    {
        Particle p{x, y, vx, vy, {}, {}, size, damping};
        for (int c = 0; c < 4; ++c) {
            p.color[c] = color[c];
            p.step[c] = step[c];
        }
        live.push_back(p);
    }

    // Slot by slot; a dead particle is replaced by the last one, which is
    // then processed in the same slot.
    void update()
    {
        size_t i = 0;
        while (i < live.size()) {
            Particle &p = live[i];
            p.x = p.x + p.vx;
            p.y = p.y + p.vy;
            for (int c = 0; c < 4; ++c) p.color[c] = p.color[c] - p.step[c];
            if (!(p.color[3] >= 0.0f)) {
                live[i] = live.back();
                live.pop_back();
                continue;
            }
            p.vx = p.vx * p.damping;
            p.vy = p.vy * p.damping;
            ++i;
        }
    }

    std::vector<GlCall> draw() const
    {
        std::vector<GlCall> out{{"glDepthMask", {double(GL_FALSE)}}, {"glBegin", {double(GL_QUADS)}}};
        for (const Particle &p : live) {
            const float h = p.size * 0.5f;
            out.push_back({"glColor4f", {p.color[0], p.color[1], p.color[2], p.color[3]}});
            out.push_back({"glVertex2f", {p.x - h, p.y - h}});
            out.push_back({"glVertex2f", {p.x - h, p.y + h}});
            out.push_back({"glVertex2f", {p.x + h, p.y + h}});
            out.push_back({"glVertex2f", {p.x + h, p.y - h}});
        }
        out.push_back({"glEnd", {}});
        out.push_back({"glDepthMask", {double(GL_TRUE)}});
        return out;
    }
};

//----------------------------------------------------------------------------
// Shots
//----------------------------------------------------------------------------
inline long double radians(long double degrees) { return degrees * 3.14159265358979323846264338327950288L / 180.0L; }

inline float distance(float x1, float y1, float x2, float y2)
{
    const float dx = x1 - x2, dy = y1 - y2;
    return float(sqrtl((long double)dx * dx + (long double)dy * dy));
}

struct Shots {
    std::vector<ProbeShot> list;

    void sweep(const ProbeSweepRules &r)
    {
        size_t i = 0;
        while (i < list.size()) {
            ProbeShot &s = list[i];
            if (!(s.hit >= 0 && s.life >= 0)) {
                list[i] = list.back();
                list.pop_back();
                continue;
            }
            s.life = float(s.life - r.life_step);
            s.vx = float(s.vx * r.drag);
            s.x = float((long double)s.x + s.vx);
            s.vy = float(s.vy * r.drag);
            s.y = float((long double)s.y + s.vy);
            if (r.push) {
                s.vx = float(s.vx + r.accel * cosl(radians(s.angle)));
                s.vy = float(s.vy + r.accel * sinl(radians(s.angle)));
            }
            ++i;
        }
    }

    // The hit test; `effect` adds one particle per struck shot to `sparks`,
    // carrying the shot's fields as KitProbe's effect does.
    int32_t hit_test(TShipRec &ship, const ProbeHitRules &r, bool effect, Particles &sparks)
    {
        int32_t result = -1;
        for (ProbeShot &s : list) {
            const float d = distance(ship.x, ship.y, s.x, s.y);
            if (!(d < ship.radius + r.hit_margin) || !ship.alive) continue;
            result = s.owner;
            ship.hull = float(ship.hull - r.damage);
            if (r.knock_back) {
                ship.vx = float(ship.vx + s.vx / r.knock_div);
                ship.vy = float(ship.vy + s.vy / r.knock_div);
            }
            s.hit = -1.0f;
            if (effect) {
                const float fields[4] = {s.hit, s.life, s.angle, float(s.owner)};
                sparks.add(fields, fields, s.x, s.y, s.vx, s.vy, 1.0f, 1.0f);
            }
        }
        return result;
    }

    // The gun weapons' firing steps with a fixed spread.
    uint8_t fire(TShipRec &ship, const ProbeGunRules &r, int32_t spread)
    {
        if (ship.reload > 0 || !ship.alive || !(ship.energy - r.energy_min > 0)) return 0;
        ship.reload = r.reload_frames;
        ship.energy = float(ship.energy - r.energy_cost);
        ship.gun_side ^= 1;
        ProbeShot s{};
        s.angle = float((long double)spread + ship.angle);
        s.vx = ship.vx;
        s.vy = ship.vy;
        s.owner = ship.id;
        s.life = 100.0f;
        const long double back = radians((long double)ship.angle + 180.0L);
        ship.vx = float(ship.vx + r.recoil * cosl(back));
        ship.vy = float(ship.vy + r.recoil * sinl(back));
        const long double a =
            ship.gun_side ? (long double)ship.angle + ship.gun_angle : (long double)ship.angle - ship.gun_angle;
        const long double reach = ship.radius + 10.0L;
        s.x = float(ship.x - reach * cosl(radians(a)));
        s.y = float(ship.y - reach * sinl(radians(a)));
        list.push_back(s);
        return 1;
    }
};

} // namespace ref
