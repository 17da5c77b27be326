// The block in stretches of one step against the engine's sample-by-sample
// chain: the same samples, bit for bit, for programs that glide, shuffle and
// switch, at block sizes around the stretch length, with writes between
// blocks; and a write during a block takes effect at the next sample.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "block_rig.h"
#include "engine/step_clock.h"

namespace {

uint32_t bitsOf(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

struct Random {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    float unit() { return static_cast<float>(next() % 1000001u) / 1000000.0f; }
    // Mostly 0 to 1, sometimes beyond, sometimes exactly at a threshold, at
    // -0.0 (a glide onto it changes bits, not value) or at a smoothing whose
    // rate is far below a float step of 1.0 but not of 0.0.
    float value() {
        const uint32_t kind = next() % 10;
        if (kind == 0) return unit() * 4.0f - 1.5f;
        if (kind == 1) {
            const float edges[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, -0.0f, 1.0099999f, 1.01f};
            return edges[next() % 9];
        }
        return unit();
    }
};

void randomProgram(ProgramValues& p, Random& r) {
    for (Shared<float>* f : {&p.mix, &p.volumeSmooth, &p.filterSmooth, &p.factor, &p.shuffle, &p.cutoff,
                             &p.resonance, &p.filterMode})
        *f = r.value();
    if (r.next() % 3 == 0) p.shuffle = 0.0f;
    if (r.next() % 3 == 0) p.volumeSmooth = 1.0f;  // slow glides that outlast a stretch
    for (auto& v : p.working.value) v = r.next() % 4 == 0 ? r.value() : 0.5f;
    p.changes.bump();
}

// Each scenario twice: separate buffers (stretches) and buffers overlapping
// so that the engine takes its per-sample chain with the same inputs.
TEST(BlockRuns, StretchesGiveTheSamplesOfThePerSampleChain) {
    const int32_t sizes[] = {1, 3, 4, 5, 63, 64, 255, 256, 257, 511, 512, 513, 1000, 4096};
    for (uint64_t seed = 1; seed <= 120; ++seed) {
        Random r{seed};
        BlockRig stretches, perSample;
        const OutputMode mode = r.next() % 2 ? OutputMode::Replacing : OutputMode::Accumulating;
        const bool locked = r.next() % 2 == 0;
        const double tempo = 60.0 + r.next() % 200;
        const float sampleRate = r.next() % 2 ? 44100.0f : 48000.0f;
        for (BlockRig* rig : {&stretches, &perSample}) {
            rig->mode = mode;
            rig->time.tempo = tempo;
            rig->sampleRate = sampleRate;
        }
        Random program{seed * 7919};
        randomProgram(stretches.program, program);
        Random same{seed * 7919};
        randomProgram(perSample.program, same);
        double position = 1000.0 * static_cast<double>(seed);
        for (int block = 0; block < 12; ++block) {
            const int32_t n = sizes[r.next() % (sizeof sizes / sizeof sizes[0])];
            std::vector<float> in(static_cast<size_t>(n));
            for (float& x : in) x = r.unit() * 1.8f - 0.9f;
            const float onto = r.unit() - 0.5f;
            for (BlockRig* rig : {&stretches, &perSample}) {
                rig->time.hasSamplePos = locked;
                rig->time.samplePos = position;
            }
            const std::vector<float> a = stretches.blockOnto(in, BlockRig::shiftedOnto(in, onto));
            const std::vector<float> b = perSample.overlappingBlock(in, onto);
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ(bitsOf(a[i]), bitsOf(b[i])) << "seed " << seed << ", block " << block << " of " << n
                                                      << ", sample " << i;
            ASSERT_EQ(stretches.playingStep.load(), perSample.playingStep.load()) << "seed " << seed;
            position += n;
            // Between blocks, as automation does.
            if (r.next() % 3 == 0) {
                const uint32_t field = r.next() % 8;
                const float value = r.value();
                for (BlockRig* rig : {&stretches, &perSample}) {
                    Shared<float>* targets[] = {&rig->program.mix,     &rig->program.volumeSmooth,
                                                &rig->program.filterSmooth, &rig->program.factor,
                                                &rig->program.shuffle, &rig->program.cutoff,
                                                &rig->program.resonance,    &rig->program.filterMode};
                    rig->set(*targets[field], value);
                }
            }
        }
        const GateEngine& x = stretches.engine;
        const GateEngine& y = perSample.engine;
        EXPECT_EQ(bitsOf(x.glides.curCutoff), bitsOf(y.glides.curCutoff));
        EXPECT_EQ(bitsOf(x.glides.curResonance), bitsOf(y.glides.curResonance));
        EXPECT_EQ(bitsOf(x.glides.curVolume), bitsOf(y.glides.curVolume));
        EXPECT_EQ(x.clock.shuffleHold, y.clock.shuffleHold);
        EXPECT_EQ(bitsOf(x.filter.twoPoleOut1), bitsOf(y.filter.twoPoleOut1));
        EXPECT_EQ(bitsOf(x.filter.fourStageOut4), bitsOf(y.filter.fourStageOut4));
    }
}

// Glides at their edges, where a settled check that compares values rather
// than bits, or ignores the rate's sign, would stop a glide that still moves:
// onto -0.0 from +0.0, rates of zero, below a float step, and negative.
TEST(BlockRuns, GlideEdgesAsThePerSampleChain) {
    struct Case {
        const char* name;
        float knob;    // cutoff and resonance
        float lane;    // every step of every lane
        float later;   // the lanes from the third block on
        float smooth;  // both smoothings
    };
    const Case cases[] = {
        {"onto -0.0 while the resonance stands", 0.0f, 0.0f, -0.0f, 0.0f},
        {"rate zero", 0.5f, 0.7f, 0.7f, 1.01f},
        {"rate tiny", 0.5f, 0.7f, 0.7f, 1.0099999f},
        {"rate negative", 0.5f, 0.7f, 0.2f, 1.5f},
        {"lands exactly", 1.0f, 1.0f, 0.5f, 0.01f},
    };
    for (const Case& c : cases)
        for (float filterMode : {1.0f, 0.5f}) {
            BlockRig stretches, perSample;
            const auto setLanes = [&](float value) {
                for (BlockRig* rig : {&stretches, &perSample}) {
                    for (auto& v : rig->program.working.value) v = value;
                    rig->program.changes.bump();
                }
            };
            for (BlockRig* rig : {&stretches, &perSample}) {
                ProgramValues& p = rig->program;
                p.cutoff = c.knob;
                p.resonance = c.knob;
                p.volumeSmooth = c.smooth;
                p.filterSmooth = c.smooth;
                p.filterMode = filterMode;
            }
            setLanes(c.lane);
            int block = 0;
            for (int32_t n : {1, 300, 7, 64, 513, 1000}) {
                if (block++ == 2) setLanes(c.later);
                const std::vector<float> in(static_cast<size_t>(n), 0.3f);
                const std::vector<float> a = stretches.blockOnto(in, BlockRig::shiftedOnto(in, 0.0f));
                const std::vector<float> b = perSample.overlappingBlock(in, 0.0f);
                for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(bitsOf(a[i]), bitsOf(b[i])) << c.name << " " << i;
                const StepGlides& x = stretches.engine.glides;
                const StepGlides& y = perSample.engine.glides;
                ASSERT_EQ(bitsOf(x.curCutoff), bitsOf(y.curCutoff)) << c.name << ", block of " << n;
                ASSERT_EQ(bitsOf(x.curResonance), bitsOf(y.curResonance)) << c.name << ", block of " << n;
                ASSERT_EQ(bitsOf(x.curVolume), bitsOf(y.curVolume)) << c.name << ", block of " << n;
            }
        }
}

// Odd input samples where the block treats them apart: while the filter
// glides, in a group of four, in a stretch's last samples before and after
// its last four, and several in a row; infinities and NaN (the mixed sample
// is not finite) and values at which the filter runs away while the mixed
// sample stays finite. Each filter and both output modes, against the
// per-sample chain.
TEST(BlockRuns, OddSamplesAsThePerSampleChain) {
    const float inf = std::numeric_limits<float>::infinity();
    const float odds[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3e38f, -3e38f};
    const std::vector<size_t> places[] = {{0}, {2}, {5}, {130}, {252}, {254, 255}, {256, 257, 258}, {401, 402, 403, 404}};
    for (float filterMode : {1.0f, 0.7f, 0.5f, 0.3f, 0.1f})
        for (OutputMode mode : {OutputMode::Replacing, OutputMode::Accumulating})
            for (float odd : odds)
                for (const std::vector<size_t>& at : places) {
                    BlockRig stretches, perSample;
                    for (BlockRig* rig : {&stretches, &perSample}) {
                        rig->mode = mode;
                        ProgramValues& p = rig->program;
                        p.filterMode = filterMode;
                        p.cutoff = 0.6f;
                        p.resonance = 0.7f;
                        p.filterSmooth = 0.3f;  // a short glide at the start
                        p.mix = 0.6f;
                        rig->program.changes.bump();
                    }
                    Random r{static_cast<uint64_t>(at[0]) + 1};
                    std::vector<float> in(410);
                    for (float& x : in) x = r.unit() * 1.8f - 0.9f;
                    for (size_t i : at) in[i] = odd;
                    // Then a clean block: the memories the odd samples left play on.
                    for (const std::vector<float>& block : {in, std::vector<float>(300, 0.25f)}) {
                        const std::vector<float> a = stretches.blockOnto(block, BlockRig::shiftedOnto(block, 0.1f));
                        const std::vector<float> b = perSample.overlappingBlock(block, 0.1f);
                        for (size_t i = 0; i < a.size(); ++i)
                            ASSERT_EQ(bitsOf(a[i]), bitsOf(b[i])) << "mode " << filterMode << ", " << odd << " at "
                                                                  << at[0] << ", sample " << i;
                    }
                }
}

// Another thread switches mix between 0.0 and 1.0 while blocks run. Each
// sample is either its sample of a render at mix 0.0 or of one at mix 1.0
// (at half volume, never the same), and at least once the switch lands
// inside a block away from a step boundary: blocks shorter than a stretch, so
// that only a check at each sample can see it there. Both output modes: each
// writes its own way.
TEST(BlockRuns, AWriteDuringABlockTakesEffectAtTheNextSample) {
    constexpr int32_t kFrames = 128;
    constexpr int64_t kPattern = 22050;  // one beat at 120 bpm and 44.1 kHz
    constexpr int64_t kStep = kPattern / kNumSteps;
    // Replacing adds the noise, the same sequence in each rig.
    for (OutputMode mode : {OutputMode::Accumulating, OutputMode::Replacing}) {
        BlockRig rig, wetOnly, dryOnly;
        for (BlockRig* r : {&rig, &wetOnly, &dryOnly}) {
            r->mode = mode;
            r->program.factor = factorForBeats(1);
            r->program.shuffle = 0.0f;  // no held steps: the boundaries stay where they are counted here
            r->program.filterMode = 0.5f;
            for (int32_t step = 0; step < kNumSteps; ++step) r->program.working.at(kLaneVolume, step) = 0.5f;
            r->set(r->program.mix, r == &dryOnly ? 0.0f : 1.0f);
        }
        // Within two samples of a step's start (the last step takes the pattern's remainder).
        const auto nearStepStart = [](int64_t at) {
            const int64_t p = at % kPattern;
            const int64_t q = p % kStep;
            return q <= 2 || q >= kStep - 2 || p >= kPattern - 2;
        };
        std::vector<float> in(kFrames);
        for (size_t i = 0; i < in.size(); ++i) in[i] = 0.25f + static_cast<float>(i % 7) * 0.05f;
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            for (uint32_t k = 0; !stop.load(); ++k) rig.set(rig.program.mix, k % 2 ? 0.0f : 1.0f);
        });
        bool switchedInside = false;
        bool neither = false;  // a sample of neither render; the writer still stops
        // Bounded by time, not blocks: on a busy machine the writer may wait long for a core.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int block = 0; std::chrono::steady_clock::now() < deadline && !switchedInside && !neither; ++block) {
            const std::vector<float> out = rig.block(in);
            const std::vector<float> wet = wetOnly.block(in);
            const std::vector<float> dryOut = dryOnly.block(in);
            bool wasDry = false;
            for (size_t i = 0; i < out.size() && !neither; ++i) {
                const bool dry = bitsOf(out[i]) == bitsOf(dryOut[i]);
                neither = dry == (bitsOf(out[i]) == bitsOf(wet[i]));
                EXPECT_FALSE(neither) << "block " << block << ", sample " << i;
                const int64_t at = static_cast<int64_t>(block) * kFrames + static_cast<int64_t>(i);
                if (i > 0 && dry != wasDry && !nearStepStart(at)) switchedInside = true;
                wasDry = dry;
            }
        }
        stop = true;
        writer.join();
        EXPECT_TRUE(switchedInside) << (mode == OutputMode::Replacing ? "replacing" : "accumulating");
    }
}

}  // namespace
