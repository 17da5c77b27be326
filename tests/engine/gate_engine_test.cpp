#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "tests/engine/engine_rig.h"

namespace {

constexpr float kNoiseMax = 32767 * 0.0000004f;  // 0.0131068

TEST(GateEngine, ReplacingAddsOnlyNoiseOnChannelZeroAndSilencesChannelOne) {
    EngineRig rig;
    rig.program.mix = 0.0f;
    constexpr int32_t kFrames = 512;
    Buffers b(kFrames, 0.0f);
    double sum = 0.0;
    float lowest = 1.0f, highest = 0.0f;
    constexpr int32_t kBlocks = 400;
    for (int32_t k = 0; k < kBlocks; ++k) {
        std::fill(b.out1.begin(), b.out1.end(), 7.0f);
        rig.processReplacing(b, kFrames);
        for (int32_t i = 0; i < kFrames; ++i) {
            const float v = b.out0[static_cast<size_t>(i)];
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, kNoiseMax);
            // n x 0.0000004 for a whole n.
            const float n = v / 0.0000004f;
            ASSERT_NEAR(n, std::round(n), 0.01f);
            ASSERT_EQ(b.out1[static_cast<size_t>(i)], 0.0f);
            sum += v;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    }
    EXPECT_NEAR(sum / (kBlocks * kFrames), kNoiseMax / 2.0, 0.0001);
    EXPECT_LT(lowest, 0.0001f);
    EXPECT_GT(highest, kNoiseMax - 0.0001f);
}

TEST(GateEngine, EveryInstanceStartsTheSameNoiseOfItsOwn) {
    EngineRig first, second;
    Buffers a(256), b(256);
    first.processReplacing(a, 256);
    // Blocks of another instance in between draw nothing from the first one's noise.
    Buffers other(256);
    first.processReplacing(other, 256);
    second.processReplacing(b, 256);
    EXPECT_EQ(a.out0, b.out0);
}

TEST(GateEngine, AccumulatingAddsTheMixWithoutNoiseAndLeavesChannelOne) {
    EngineRig rig;
    rig.program.mix = 0.0f;
    Buffers b(300);
    for (size_t i = 0; i < b.in0.size(); ++i) {
        b.in0[i] = 0.001f * static_cast<float>(i);
        b.out0[i] = 0.25f;
        b.out1[i] = -3.0f;
    }
    rig.process(b, 300);
    for (size_t i = 0; i < b.in0.size(); ++i) {
        ASSERT_EQ(b.out0[i], 0.25f + b.in0[i]);
        ASSERT_EQ(b.out1[i], -3.0f);
    }
}

// The clip holds the wet signal (here about 1.97, the low-pass of a constant
// 2.0) to 1.0; the dry part is not clipped.
TEST(GateEngine, MixOfDryAndClippedWet) {
    struct Case {
        float mix, input, output;
    };
    const Case cases[] = {{0.0f, 2.0f, 2.0f},  {0.5f, 2.0f, 1.5f},   {1.0f, 2.0f, 1.0f},
                          {1.0f, -2.0f, -1.0f}, {0.5f, -2.0f, -1.5f}, {0.25f, 0.5f, 0.25f * 0.5f + 0.75f * 0.5f}};
    for (const Case& c : cases) {
        EngineRig rig;
        rig.program.mix = c.mix;
        if (c.input == 0.5f) rig.program.filterMode = 0.7f;  // HP1 of DC: almost nothing wet
        const std::vector<float> out = renderSamples(rig, 4000, [&](int32_t) { return c.input; });
        if (c.input == 0.5f) {
            EXPECT_NEAR(out.back(), 0.75f * 0.5f, 0.005f);
        } else {
            EXPECT_EQ(out.back(), c.output) << c.mix << " " << c.input;
        }
    }
}

// The same render through separate buffers and in place.
TEST(GateEngine, InPlaceBuffersGiveTheSameSamples) {
    for (bool replacing : {false, true}) {
        EngineRig separate, inPlace;
        for (EngineRig* r : {&separate, &inPlace}) {
            r->program.filterMode = 0.5f;
            r->program.shuffle = 0.4f;
        }
        Buffers a(128);
        std::vector<float> shared(128), second(128);
        for (int32_t k = 0; k < 50; ++k) {
            for (int32_t i = 0; i < 128; ++i)
                a.in0[static_cast<size_t>(i)] = shared[static_cast<size_t>(i)] =
                    0.8f * static_cast<float>(std::sin((k * 128 + i) * 0.07));
            a.clearOutputs();
            std::fill(second.begin(), second.end(), 0.0f);
            float* ins[2] = {shared.data(), second.data()};
            float* outs[2] = {shared.data(), second.data()};
            if (replacing) {
                separate.processReplacing(a, 128);
                inPlace.processReplacing(ins, outs, 128);
            } else {
                // Accumulating in place adds the mix to the input itself.
                for (size_t i = 0; i < 128; ++i) a.out0[i] = a.in0[i];
                separate.process(a, 128);
                inPlace.process(ins, outs, 128);
            }
            ASSERT_EQ(a.out0, shared) << "block " << k;
        }
    }
}

TEST(GateEngine, MissingBuffersReadAsSilenceAndAreNotWritten) {
    EngineRig reference, missing;
    Buffers b(256);
    float* noInputs[2] = {nullptr, nullptr};
    float* onlyFirst[2] = {b.out0.data(), nullptr};
    for (int32_t k = 0; k < 20; ++k) {
        reference.processReplacing(b, 256);
        if (k % 3 == 0) missing.processReplacing(nullptr, nullptr, 256);
        if (k % 3 == 1) missing.processReplacing(noInputs, noInputs, 256);
        if (k % 3 == 2) missing.process(b.inputs(), onlyFirst, 256);
    }
    EXPECT_EQ(missing.engine.clock.patternPos, reference.engine.clock.patternPos);
    EXPECT_EQ(missing.engine.glides.curVolume, reference.engine.glides.curVolume);
    EXPECT_EQ(missing.step(), reference.step());
}

// A block of no frames, or of a negative count, writes nothing and moves
// nothing; the next block goes on as if it had not come.
TEST(GateEngine, EmptyBlocksWriteAndMoveNothing) {
    for (int32_t frames : {0, -5}) {
        for (OutputMode mode : {OutputMode::Replacing, OutputMode::Accumulating}) {
            EngineRig rig, reference;
            Buffers b(64, 3.0f);
            rig.processReplacing(b, 64);
            reference.processReplacing(b, 64);
            b.out0.assign(64, 9.0f);
            b.out1.assign(64, 9.0f);
            rig.processBlock(AudioBuffers{b.inputs(), b.outputs(), frames}, mode);
            EXPECT_EQ(b.out0[0], 9.0f) << frames;
            EXPECT_EQ(b.out1[0], 9.0f) << frames;
            EXPECT_EQ(rig.engine.clock.patternPos, 64) << frames;
            Buffers again(64, 3.0f), want(64, 3.0f);
            rig.processReplacing(again, 64);
            reference.processReplacing(want, 64);
            EXPECT_EQ(again.out0, want.out0) << frames;
        }
    }
}

// First samples after construction with a constant input of 0.5 (the default
// program: full cutoff lane and knob, resonance 0.0, mix 1.0, no smoothing),
// worked out once in float arithmetic step by step, the tangent correctly rounded.
TEST(GateEngine, FirstSamplesOfEachModeFromConstruction) {
    struct Case {
        float mode;
        float samples[4];
    };
    const Case cases[] = {
        {1.0f, {0x1.5a53fap-20f, 0x1.d64274p-17f, 0x1.e51d8ep-15f, 0x1.43bf3ep-13f}},
        {0.7f, {0x1.08a638p-9f, 0x1.07e662p-8f, 0x1.89700ap-8f, 0x1.03c286p-7f}},
        {0.5f, {0x1.7bb156p-32f, 0x1.2d807cp-27f, 0x1.59a5e0p-24f, 0x1.d3563cp-22f}},
        {0.3f, {0x1.08d180p-9f, 0x1.08d15ep-8f, 0x1.8d38e8p-8f, 0x1.08cdcep-7f}},
        {0.1f, {0x1.acc4e6p-25f, 0x1.e213d4p-21f, 0x1.8bbfa0p-18f, 0x1.889ec0p-16f}},
    };
    for (const Case& c : cases) {
        EngineRig rig;
        rig.program.filterMode = c.mode;
        const std::vector<float> out = renderSamples(rig, 4, [](int32_t) { return 0.5f; });
        for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(out[static_cast<size_t>(n)], c.samples[n]) << c.mode << " " << n;
    }
}

// A long render of everything at once: host-locked blocks of changing size,
// shuffle, glides, all five modes, a runaway, noise. Every target must give
// these bits. LUMASLICE_PRINT_GOLDEN=1 prints the value to put here after an
// intended change of the sound.
TEST(GateEngine, GoldenRenderIsTheSameOnEveryTarget) {
    EngineRig rig;
    rig.time.tempo = 133.0;
    rig.time.samplePos = 1000.0;
    rig.program.factor = 0.2f;
    rig.program.shuffle = 0.7f;
    rig.program.volumeSmooth = 0.3f;
    rig.program.filterSmooth = 0.6f;
    rig.program.cutoff = 0.9f;
    rig.program.resonance = 0.8f;
    rig.program.mix = 0.8f;
    for (int32_t s = 0; s < kNumSteps; ++s) {
        rig.program.working.at(kLaneVolume, s) = static_cast<float>(s % 4) / 3.0f;
        rig.program.working.at(kLaneCutoff, s) = static_cast<float>(s) / 15.0f;
        rig.program.working.at(kLaneResonance, s) = static_cast<float>(15 - s) / 15.0f;
    }
    const float modes[] = {1.0f, 0.7f, 0.5f, 0.3f, 0.1f};
    const int32_t sizes[] = {37, 64, 1, 300, 512, 5};
    uint32_t hash = 2166136261u;  // FNV-1a over the output bits
    const auto mixIn = [&hash](float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 4; ++i) hash = (hash ^ ((bits >> (8 * i)) & 0xffu)) * 16777619u;
    };
    Buffers b(512);
    int32_t n = 0;
    for (int32_t k = 0; n < 60000; ++k) {
        const int32_t frames = sizes[k % 6];
        rig.program.filterMode = modes[(n / 6000) % 5];
        for (int32_t i = 0; i < frames; ++i, ++n) {
            // A triangle and a square, in plain arithmetic (no libm: the same input everywhere),
            // twice full scale in the middle.
            const float gain = (n >= 24000 && n < 36000) ? 2.0f : 0.6f;
            const int32_t phase = n % 200;
            const float triangle = static_cast<float>(phase < 100 ? phase : 200 - phase) / 50.0f - 1.0f;
            const float square = (n / 100) % 2 ? 1.0f : -1.0f;
            b.in0[static_cast<size_t>(i)] = gain * (0.7f * triangle + 0.3f * square);
        }
        rig.processReplacing(b, frames);
        for (int32_t i = 0; i < frames; ++i) {
            mixIn(b.out0[static_cast<size_t>(i)]);
            mixIn(b.out1[static_cast<size_t>(i)]);
        }
        rig.time.samplePos += frames;
        if (k == 500) rig.time.samplePos = 3.0e9;  // a jump past 2^31
    }
    if (std::getenv("LUMASLICE_PRINT_GOLDEN")) std::printf("golden render hash 0x%08xu\n", static_cast<unsigned>(hash));
    EXPECT_EQ(hash, 0x2747fb58u);
}

}  // namespace
