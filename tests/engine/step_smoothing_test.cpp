/*
 * Checks how a value moves towards its target one sample at a time, first through the bare glide
 * function on plain floats, then through an engine driven by EngineRig. The engine tests set
 * program values or lane cells, process a block of known length and read the engine's glide state
 * directly, so no audio output is judged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/step_smoothing.h"
#include "tests/engine/engine_rig.h"

namespace {

TEST(Glide, MovesByTheRateOrLandsOnTheTarget) {
    struct Case {
        float v, t, r, expected;
    };
    // The next float after 1.0 lies 2^-23 higher, just over one rate from 0.75, so the result must
    // stay 2^-23 above the target instead of landing.
    const float above = std::nextafter(1.0f, 2.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1.0f, 0.75f, 0.25f, 0.75f},          // exactly one rate away: lands
        {above, 0.75f, 0.25f, above - 0.25f},  // one float step further: moves by the rate
        {0.0f, 1.0f, 0.25f, 0.25f},  {1.0f, 0.0f, 0.25f, 0.75f},  {0.5f, 0.5f, 0.25f, 0.5f},
        {inf, 0.5f, 0.25f, 0.5f},    {-inf, 0.5f, 0.25f, 0.5f},  // would never come back
    };
    for (const Case& c : cases) {
        float v = c.v;
        glide(v, c.t, c.r);
        EXPECT_EQ(v, c.expected) << c.v << " -> " << c.t;
    }
    // A NaN target is taken as it is, and left at the next finite one.
    float v = 0.5f;
    glide(v, std::numeric_limits<float>::quiet_NaN(), 0.25f);
    EXPECT_TRUE(std::isnan(v));
    glide(v, 0.25f, 0.25f);
    EXPECT_EQ(v, 0.25f);
}

// Volume from 0.0 to 1.0, counted sample by sample.
int32_t samplesToFullVolume(float volumeSmooth) {
    EngineRig rig;
    rig.program.volumeSmooth = volumeSmooth;
    Buffers b(1);
    int32_t n = 0;
    // Blocks of one sample make n an exact count. The cap ends a glide that never reaches exactly
    // 1.0, and the 100000 then returned fails the callers' checks.
    while (rig.engine.glides.curVolume != 1.0f && n < 100000) {
        rig.process(b, 1);
        ++n;
        // Holds for the fastest glide too: 247 x 0.00404 = 0.99788.
        if (n < 248) {
            EXPECT_LT(rig.engine.glides.curVolume, 1.0f);
        }
    }
    return n;
}

TEST(StepGlides, VolumeGlideLengths) {
    EXPECT_EQ(samplesToFullVolume(0.0f), 248);  // 247 steps of 0.00404, then onto 1.0
    const int32_t slow = samplesToFullVolume(1.0f);
    EXPECT_GT(slow, 24990);  // 1 / 0.00004
    EXPECT_LT(slow, 25010);
}

TEST(StepGlides, TargetsOfTheStepAndTheKnobs) {
    EngineRig rig;
    struct Case {
        float laneCutoff, cutoff, laneResonance, resonance;
        float cutoffTarget, resonanceTarget;
    };
    // Cutoff is lane times knob. Resonance is that product times 0.92 plus 0.08, so a zero on
    // either side still gives 0.08.
    const Case cases[] = {
        {1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.08f},
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {0.7f, 0.0f, 1.0f, 0.0f, 0.0f, 0.08f},
        {0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.5f * 0.5f * 0.92f + 0.08f},
    };
    Buffers b(16);
    for (const Case& c : cases) {
        rig.setLane(kLaneCutoff, c.laneCutoff);
        rig.setLane(kLaneResonance, c.laneResonance);
        rig.program.cutoff = c.cutoff;
        rig.program.resonance = c.resonance;
        rig.process(b, 16);
        EXPECT_EQ(rig.engine.glides.cutoffTarget, c.cutoffTarget);
        EXPECT_FLOAT_EQ(rig.engine.glides.resonanceTarget, c.resonanceTarget);
    }
}

TEST(StepGlides, RatesPerSampleDoNotDependOnTheSampleRate) {
    for (float rate : {22050.0f, 44100.0f, 192000.0f}) {
        EngineRig rig;
        rig.sampleRate = rate;
        rig.program.filterSmooth = 0.5f;
        Buffers b(8);
        rig.process(b, 8);
        // Halfway between the rates at 0.0 and 1.0: (0.00404 + 0.00004) / 2.
        EXPECT_FLOAT_EQ(rig.engine.glides.filterRate, 0.00204f);
        EXPECT_FLOAT_EQ(rig.engine.glides.curCutoff, 8 * 0.00204f);
    }
}

}  // namespace
