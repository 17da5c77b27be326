// Values and samples that are not finite: a stored value that is not finite
// plays as its field's default (the record keeps it), an output sample that
// would not be finite is written as 0.0 and clears the filter, and a NaN or
// infinite input sample counts as a filter runaway. Finite values keep their
// arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "block_rig.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

uint32_t bitsOf(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// A program that uses every field: glides that move, shuffle, varied steps.
void setBusyProgram(BlockRig& rig, float filterMode) {
    ProgramValues& p = rig.program;
    p.mix = 0.7f;
    p.volumeSmooth = 0.5f;
    p.filterSmooth = 0.5f;
    p.factor = 0.3f;
    p.shuffle = 0.4f;
    p.cutoff = 0.6f;
    p.resonance = 0.5f;
    p.filterMode = filterMode;
    for (int32_t s = 0; s < kNumSteps; ++s) {
        p.working.at(kLaneVolume, s) = static_cast<float>(s % 4) * 0.3f;
        p.working.at(kLaneCutoff, s) = static_cast<float>(s % 3) * 0.4f;
        p.working.at(kLaneResonance, s) = static_cast<float>(s % 5) * 0.2f;
    }
    rig.program.changes.bump();
}

std::vector<float> signal(size_t n, uint32_t seed) {
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 16777216.0f * 1.6f - 0.8f;
    }
    return v;
}

struct Field {
    const char* name;
    Shared<float> ProgramValues::*global;  // or null for a lane
    int32_t lane;
    float fallback;
};

const Field kFields[] = {
    {"mix", &ProgramValues::mix, 0, kDefaultMix},
    {"volumeSmooth", &ProgramValues::volumeSmooth, 0, kDefaultVolumeSmooth},
    {"filterSmooth", &ProgramValues::filterSmooth, 0, kDefaultFilterSmooth},
    {"factor", &ProgramValues::factor, 0, kDefaultFactor},
    {"shuffle", &ProgramValues::shuffle, 0, kDefaultShuffle},
    {"cutoff", &ProgramValues::cutoff, 0, kDefaultCutoff},
    {"resonance", &ProgramValues::resonance, 0, kDefaultResonance},
    {"filterMode", &ProgramValues::filterMode, 0, kDefaultFilterMode},
    {"volume lane", nullptr, kLaneVolume, kDefaultVolumeStep},
    {"cutoff lane", nullptr, kLaneCutoff, kDefaultCutoffStep},
    {"resonance lane", nullptr, kLaneResonance, kDefaultResonanceStep},
};

void setField(BlockRig& rig, const Field& f, float value) {
    if (f.global) {
        rig.set(rig.program.*f.global, value);
        return;
    }
    // Every other step, so that the stretch of a step with a finite value follows one without.
    for (int32_t s = 0; s < kNumSteps; s += 2) rig.program.working.at(f.lane, s) = value;
    rig.program.changes.bump();
}

// For every field, in every mode, both output modes and both paths (separate
// and partly overlapping buffers): a NaN or infinite value renders exactly
// as the field's default does, and the record keeps the value.
TEST(NonFinite, StoredValuePlaysAsItsDefault) {
    const std::vector<float> in = signal(1500, 7);
    for (const Field& f : kFields)
        for (float special : {kNaN, kInf, -kInf})
            for (float filterMode : {1.0f, 0.7f, 0.5f, 0.3f, 0.1f})
                for (OutputMode mode : {OutputMode::Replacing, OutputMode::Accumulating})
                    for (bool overlapping : {false, true}) {
                        BlockRig odd, fallback;
                        for (BlockRig* rig : {&odd, &fallback}) {
                            rig->mode = mode;
                            setBusyProgram(*rig, filterMode);
                        }
                        setField(odd, f, special);
                        setField(fallback, f, f.fallback);
                        for (int block = 0; block < 3; ++block) {
                            const std::vector<float> a = overlapping ? odd.overlappingBlock(in) : odd.block(in);
                            const std::vector<float> b =
                                overlapping ? fallback.overlappingBlock(in) : fallback.block(in);
                            for (size_t i = 0; i < a.size(); ++i) {
                                ASSERT_TRUE(std::isfinite(a[i])) << f.name << " " << special << " " << i;
                                ASSERT_EQ(bitsOf(a[i]), bitsOf(b[i]))
                                    << f.name << " = " << special << ", mode " << filterMode << ", sample " << i
                                    << (overlapping ? ", overlapping" : "");
                            }
                        }
                        const float kept =
                            f.global ? float(odd.program.*f.global) : float(odd.program.working.at(f.lane, 0));
                        EXPECT_EQ(bitsOf(kept), bitsOf(special)) << f.name;
                    }
}

// Finite but huge values keep the design's arithmetic; whatever overflows on
// the way out is written as 0.0, never as an infinity or NaN.
TEST(NonFinite, HugeValuesGiveFiniteSamples) {
    const std::vector<float> in = signal(1500, 11);
    for (const Field& f : kFields)
        for (float huge : {3e38f, -3e38f, 1e30f, -1e7f})
            for (float filterMode : {1.0f, 0.7f, 0.5f, 0.3f, 0.1f})
                for (OutputMode mode : {OutputMode::Replacing, OutputMode::Accumulating}) {
                    BlockRig rig;
                    rig.mode = mode;
                    setBusyProgram(rig, filterMode);
                    setField(rig, f, huge);
                    for (int block = 0; block < 3; ++block)
                        for (float v : rig.block(in, 0.5f))
                            ASSERT_TRUE(std::isfinite(v)) << f.name << " = " << huge << ", mode " << filterMode;
                }
}

// mix 3e38 with an input of 2.0: (1 - mix) x 2.0 overflows at every sample.
// Each such sample is 0.0 exactly (no noise on it) and leaves the filter clean.
TEST(NonFinite, OverflowingMixWritesZeroAndClearsTheFilter) {
    for (float filterMode : {1.0f, 0.5f})
        for (bool overlapping : {false, true}) {
            BlockRig rig;
            rig.set(rig.program.filterMode, filterMode);
            rig.set(rig.program.mix, 3e38f);
            const std::vector<float> in(600, 2.0f);
            for (float v : overlapping ? rig.overlappingBlock(in) : rig.block(in)) ASSERT_EQ(v, 0.0f) << overlapping;
            const FilterSection& f = rig.engine.filter;
            for (float m : {f.twoPoleIn1, f.twoPoleIn2, f.twoPoleOut1, f.twoPoleOut2, f.fourStageIn,
                            f.fourStageOut1, f.fourStageOut2, f.fourStageOut3, f.fourStageOut4})
                EXPECT_EQ(m, 0.0f);
            // A mix that fits again plays on from the clean filter.
            rig.set(rig.program.mix, 0.5f);
            for (float v : rig.block(in)) ASSERT_TRUE(std::isfinite(v));
        }
}

// A NaN or infinite input sample, or one whose mixed value overflows: that
// sample is written as 0.0 (replacing and accumulating), and the samples
// after it are those of an engine whose filter was reset there.
TEST(NonFinite, InputSampleCountsAsARunaway) {
    const std::vector<float> in = signal(1000, 3);
    struct Odd {
        float input;
        float mix;
    };
    // The last: a finite input whose dry part overflows only at that sample,
    // while the filter itself stays finite.
    const Odd odds[] = {{kNaN, 0.7f}, {kInf, 0.7f}, {-kInf, 0.7f}, {1e3f, 1e37f}};
    for (const auto [special, mix] : odds)
        for (float filterMode : {1.0f, 0.7f, 0.5f, 0.3f, 0.1f})
            for (OutputMode mode : {OutputMode::Replacing, OutputMode::Accumulating})
                for (size_t at : {size_t{0}, size_t{5}, size_t{257}, size_t{999}}) {
                    // All steps alike, so that where the blocks start cannot matter.
                    BlockRig odd, reset;
                    for (BlockRig* rig : {&odd, &reset}) {
                        rig->mode = mode;
                        rig->set(rig->program.filterMode, filterMode);
                        rig->set(rig->program.mix, mix);
                        rig->set(rig->program.cutoff, 0.6f);
                        rig->set(rig->program.resonance, 0.5f);
                        rig->set(rig->program.filterSmooth, 0.9f);
                    }
                    std::vector<float> withSpecial = in;
                    withSpecial[at] = special;
                    const std::vector<float> head(in.begin(), in.begin() + static_cast<long>(at));
                    const std::vector<float> tail(in.begin() + static_cast<long>(at) + 1, in.end());
                    const std::vector<float> a = odd.block(withSpecial, 0.25f);
                    // The same samples in three blocks, the filter reset after the odd one.
                    std::vector<float> b = reset.block(head, 0.25f);
                    reset.block({0.0f}, 0.25f);
                    reset.engine.resetFilter();
                    const std::vector<float> rest = reset.block(tail, 0.25f);
                    b.insert(b.end(), rest.begin(), rest.end());
                    ASSERT_EQ(a[at], 0.0f) << special << " at " << at;
                    for (size_t i = 0, j = 0; i < a.size(); ++i) {
                        if (i == at) continue;
                        ASSERT_TRUE(std::isfinite(a[i]));
                        ASSERT_EQ(bitsOf(a[i]), bitsOf(b[j])) << special << " at " << at << ", sample " << i;
                        ++j;
                    }
                }
}

}  // namespace
