// TParticlGL through a real plug-in load (KitProbe): life spans, the update
// loop with removals, storage, and the exact draw stream.
#include "gl_recorder.h"
#include "probe_host.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Serves twice in the life-span table: as an alpha to emit and as the "not checked" mark in
// last_alpha. It compares unequal even to itself, so each test for it goes through std::isnan.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One particle to emit.
// The particle `e` after one update that it survives: moved by its full
// velocity, faded, then damped.
ProbeParticle survived_one_update(const Emit &e)
{
    // The order matters: the position takes the velocity as emitted, and only the stored velocity
    // is damped. With x 1, vx 4 and damping 0.5 this gives x 5 and vx 2, not x 3.
    ProbeParticle p{e.x + e.vx, e.y + e.vy, e.vx * e.damping, e.vy * e.damping, {}, {}, e.size, e.damping};
    for (int c = 0; c < 4; ++c) {
        // The step is subtracted, so a positive step fades and a negative one brightens. Nothing
        // is clamped, and alpha goes through the same formula as the colours.
        p.color[c] = e.color[c] - e.step[c];
        p.step[c] = e.step[c];
    }
    return p;
}

// Compares for exact equality, so callers pick inputs whose results carry no rounding doubt. The
// checks are non-fatal: one call reports every attribute that differs, each tagged with `what`.
void expect_particle(const ProbeParticle &actual, const ProbeParticle &expected, const std::string &what)
{
    EXPECT_EQ(actual.x, expected.x) << what;
    EXPECT_EQ(actual.y, expected.y) << what;
    EXPECT_EQ(actual.vx, expected.vx) << what;
    EXPECT_EQ(actual.vy, expected.vy) << what;
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(actual.color[c], expected.color[c]) << what << ", colour component " << c;
        EXPECT_EQ(actual.step[c], expected.step[c]) << what << ", step component " << c;
    }
    EXPECT_EQ(actual.size, expected.size) << what;
    EXPECT_EQ(actual.damping, expected.damping) << what;
}

// Names are compared first, and a mismatch leaves this helper, so the loop can index both lists by
// the same i. A fatal failure here returns only from the helper; the calling test carries on.
void expect_stream(const std::vector<GlCall> &actual, const std::vector<GlCall> &expected)
{
    ASSERT_EQ(glrec::names(actual), glrec::names(expected)) << glrec::describe(actual);
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(actual[i].args, expected[i].args) << "call " << i << ": " << glrec::describe({actual[i]});
}

} // namespace

TEST(ParticleLife, TableOfLifeSpans)
{
    struct Case {
        const char *what;
        float alpha, step;
        // A particle goes once its alpha is no longer at least 0. For 0.5 by 0.008, 62 updates
        // leave about 0.004 and the 63rd takes it below zero. For 0.5 by 0.25, the second leaves
        // exactly 0, which survives, and the third removes it.
        int dies_at;      // the update that removes it; 0: alive after 1000
        float last_alpha; // drawn after its last surviving update (NaN: not checked)
    };
    const Case cases[] = {
        {"0.5 by 0.008", 0.5f, 0.008f, 63, kNaN},     {"reaches exactly 0", 0.5f, 0.25f, 3, 0.0f},
        {"emitted below zero", -0.1f, 0.0f, 1, kNaN}, {"not a number", kNaN, 0.0f, 1, kNaN},
        {"step zero", 1.0f, 0.0f, 0, kNaN},           {"alpha 0, step zero", 0.0f, 0.0f, 0, kNaN},
        {"negative step", 0.5f, -0.25f, 0, kNaN},
    };
    for (const Case &c : cases) {
        KitProbe probe;
        ASSERT_TRUE(probe.loaded());
        // Starts at the origin with velocity 1 and damping 1, so x counts the updates the particle
        // has been through.
        emit(probe, {{1, 1, 1, c.alpha}, {0, 0, 0, c.step}, 0, 0, 1, 1, 2, 1});

        // Drawn as emitted when Draw comes first, whatever its alpha.
        glrec::start();
        probe.draw();
        const auto first = glrec::only(glrec::stop(), "glColor4f");
        ASSERT_EQ(first.size(), 1u) << c.what;
        // The recorder holds doubles, so the float alpha is widened before comparing. The second
        // arm is for the NaN case, where equality can never hold.
        EXPECT_TRUE(first[0].args[3] == double(c.alpha) || (std::isnan(c.alpha) && std::isnan(first[0].args[3])))
            << c.what;

        int died_at = 0;
        // Stops at the first update that empties the system; died_at stays 0 for a particle that
        // outlives all 1000, matching the table's 0.
        for (int k = 1; k <= 1000 && !died_at; ++k) {
            probe.update();
            if (probe.count() == 0) {
                died_at = k;
            } else if (k + 1 == c.dies_at && !std::isnan(c.last_alpha)) {
                // Reached after the last update the particle survives, k = 2 for the case that
                // dies at 3, to show that alpha 0 is still drawn.
                glrec::start();
                probe.draw();
                const auto colours = glrec::only(glrec::stop(), "glColor4f");
                ASSERT_EQ(colours.size(), 1u) << c.what;
                EXPECT_EQ(colours[0].args[3], double(c.last_alpha)) << c.what;
            }
        }
        EXPECT_EQ(died_at, c.dies_at) << c.what;
        if (!died_at) {
            EXPECT_EQ(probe.particle(0).x, 1000.0f) << c.what << ": moved once per update";
        }
    }
}

TEST(ParticleUpdate, MovesByFullVelocityFadesThenDamps)
{
    KitProbe probe;
    ASSERT_TRUE(probe.loaded());
    // All values are sums of powers of two, so the exact comparisons hold. The second update moves
    // x by the damped velocity: 5 + 2 = 7.
    emit(probe, {{1, 0.5f, 0.25f, 1}, {0.5f, 1, 0.125f, 0.25f}, 1, 2, 4, -8, 3, 0.5f});
    probe.update();
    expect_particle(probe.particle(0), {5, -6, 2, -4, {0.5f, -0.5f, 0.125f, 0.75f}, {0.5f, 1, 0.125f, 0.25f}, 3, 0.5f},
                    "after one update");
    probe.update();
    // Colour components other than alpha run below zero unclamped.
    expect_particle(probe.particle(0), {7, -10, 1, -2, {0, -1.5f, 0, 0.5f}, {0.5f, 1, 0.125f, 0.25f}, 3, 0.5f},
                    "after two updates");
}

TEST(ParticleUpdate, RemovalMovesTheLastParticleIntoTheGapAndProcessesIt)
{
    // Five particles, all attributes distinct; 1 and 4 die in the first
    // update. Removing 1 brings 4 into slot 1, which is processed at once and
    // dies too, bringing 3 there: every particle is moved exactly once.
    std::vector<Emit> emitted;
    for (int k = 0; k < 5; ++k) {
        // The dying pair goes from alpha 0.25 to -0.25 in one update, while the others drop from 1
        // to 0.75.
        const bool dies = k == 1 || k == 4;
        const float kf = float(k);
        emitted.push_back({{kf / 8, 0.5f + kf / 16, 0.25f, dies ? 0.25f : 1.0f},
                           {kf / 32, 0.125f, kf / 64, dies ? 0.5f : 0.25f},
                           kf,
                           10 * kf,
                           kf + 1,
                           -2 * kf,
                           kf + 1,
                           std::ldexp(1.0f, -k)});
    }
    KitProbe probe;
    ASSERT_TRUE(probe.loaded());
    for (const Emit &e : emitted) emit(probe, e);
    probe.update();
    ASSERT_EQ(probe.count(), 3);
    // Slot 2 keeps its own particle: by the time the loop reaches it, the two removals have cut
    // the count to 3.
    const int expected_order[] = {0, 3, 2};
    for (int slot = 0; slot < 3; ++slot)
        expect_particle(probe.particle(slot), survived_one_update(emitted[size_t(expected_order[slot])]),
                        "slot " + std::to_string(slot) + " holds particle " + std::to_string(expected_order[slot]));
    ProbeArrays arrays{};
    probe.arrays(&arrays);
    for (uint64_t length : arrays.length) EXPECT_EQ(length, 3u);
}

TEST(ParticleUpdate, AllDyingInOneUpdateEmptiesTheSystemAndItsStorage)
{
    KitProbe probe;
    ASSERT_TRUE(probe.loaded());
    for (int k = 0; k < 10; ++k) emit(probe, {{1, 1, 1, 0.1f}, {0, 0, 0, 1}, float(k), 0, 1, 1, 2, 0.5f});
    ProbeArrays arrays{};
    probe.arrays(&arrays);
    EXPECT_EQ(arrays.count, 10);
    for (uint64_t length : arrays.length) EXPECT_EQ(length, 10u);
    // Counts the attribute arrays whose data pointer is not null, so 6 means each one has storage.
    EXPECT_EQ(arrays.holding, 6u);

    probe.update();
    probe.arrays(&arrays);
    EXPECT_EQ(arrays.count, 0);
    for (uint64_t length : arrays.length) EXPECT_EQ(length, 0u);
    EXPECT_EQ(arrays.holding, 0u) << "an emptied system still holds storage";
}

TEST(ParticleUpdate, RemovalPastSixteenBitIndices)
{
    // Particle i sits at x = i; only 66000 dies, and the last one (size 9)
    // takes its slot. A 16-bit index would remove particle 464 instead.
    constexpr int n = 70000, dying = 66000;
    KitProbe probe;
    ASSERT_TRUE(probe.loaded());
    for (int i = 0; i < n; ++i)
        emit(probe,
             {{1, 1, 1, 1}, {0, 0, 0, i == dying ? 2.0f : 0.0f}, float(i), 0, 0, 0, i == n - 1 ? 9.0f : 1.0f, 1});
    // Velocities are 0, so x still names the emitted index afterwards. These whole numbers are far
    // below 2^24 and exact as floats.
    probe.update();
    ASSERT_EQ(probe.count(), n - 1);
    EXPECT_EQ(probe.particle(dying).x, float(n - 1));
    EXPECT_EQ(probe.particle(dying).size, 9.0f);
    // Slot 464 is where 66000 lands when cut to 16 bits (66000 - 65536); it must be untouched.
    EXPECT_EQ(probe.particle(dying - 65536).x, float(dying - 65536));
    // The new last slot, 69998, keeps its own particle, since only 69999 moved.
    EXPECT_EQ(probe.particle(n - 2).x, float(n - 2));
}

TEST(ParticleAdd, OneRecordAsColourAndStep)
{
    KitProbe probe;
    ASSERT_TRUE(probe.loaded());
    const float record[4] = {0.25f, 0.5f, 0.75f, 1};
    // Passing one pointer twice makes the probe hand AddParticle the same record for both
    // references, so colour and step alias each other.
    probe.add(record, record, 0, 0, 0, 0, 1, 1);
    const ProbeParticle p = probe.particle(0);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(p.color[c], record[c]);
        EXPECT_EQ(p.step[c], record[c]);
    }
    probe.update(); // alpha exactly 0: it survives
    EXPECT_EQ(probe.count(), 1);
}

TEST(ParticleDraw, ExactStreamAndDepthWritesLeftOn)
{
    KitProbe probe;
    ASSERT_TRUE(probe.loaded());
    const double off = GL_FALSE, on = GL_TRUE, quads = GL_QUADS;

    // Turned off before recording starts, so the closing mask call and the final state can only
    // come from Draw. An empty system still issues the begin and end pair.
    glDepthMask(GL_FALSE);
    glrec::start();
    probe.draw();
    expect_stream(glrec::stop(), {{"glDepthMask", {off}}, {"glBegin", {quads}}, {"glEnd", {}}, {"glDepthMask", {on}}});

    // Size is the full edge, centred on the position: 3 around (1, 2) spans -0.5 to 2.5 and 0.5 to
    // 3.5. The second particle shows that a negative green and a zero alpha reach the stream
    // unchanged.
    emit(probe, {{0.1f, 0.2f, 0.3f, 0.4f}, {}, 1, 2, 0, 0, 3, 1});
    emit(probe, {{1, -0.5f, 0, 0}, {}, -5, 6, 0, 0, 0.5f, 1});
    glDepthMask(GL_FALSE);
    glrec::start();
    probe.draw();
    expect_stream(glrec::stop(), {{"glDepthMask", {off}},
                                  {"glBegin", {quads}},
                                  {"glColor4f", {0.1f, 0.2f, 0.3f, 0.4f}},
                                  {"glVertex2f", {-0.5, 0.5}},
                                  {"glVertex2f", {-0.5, 3.5}},
                                  {"glVertex2f", {2.5, 3.5}},
                                  {"glVertex2f", {2.5, 0.5}},
                                  {"glColor4f", {1, -0.5, 0, 0}},
                                  {"glVertex2f", {-5.25, 5.75}},
                                  {"glVertex2f", {-5.25, 6.25}},
                                  {"glVertex2f", {-4.75, 6.25}},
                                  {"glVertex2f", {-4.75, 5.75}},
                                  {"glEnd", {}},
                                  {"glDepthMask", {on}}});
    // Starts as GL_FALSE so that the check passes only if the query writes GL_TRUE.
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_EQ(depth_writes, GL_TRUE);
}
