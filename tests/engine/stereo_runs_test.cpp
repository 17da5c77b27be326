// The Stereo edition's block in runs of one step against its chain one sample
// at a time, bit for bit: random programs, host times (re-syncs, loops, tempo
// changes, a stopped transport), sample rates, block sizes, inputs with
// values that are not finite, and every way a host lays out its buffers. Both
// engines work on copies of one memory, so that aliased buffers alias alike.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "engine/gate_engine.h"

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
    uint32_t below(uint32_t n) { return next() % n; }
    float unit() { return static_cast<float>(next() % 1000001u) / 1000000.0f; }
    // Mostly 0 to 1, sometimes beyond, on a threshold, at -0.0 or at a
    // smoothing whose rate is below a float step of 1.0.
    float value() {
        const uint32_t kind = below(10);
        if (kind == 0) return unit() * 4.0f - 1.5f;
        if (kind == 1) {
            const float edges[] = {0.0f, 0.2f, 0.4f, 0.5f, 0.6f, 0.8f, 1.0f, -0.0f, 1.0099999f, 1.01f};
            return edges[below(10)];
        }
        return unit();
    }
    float sample() {
        const uint32_t kind = below(4000);
        if (kind == 0) return std::numeric_limits<float>::infinity();
        if (kind == 1) return std::numeric_limits<float>::quiet_NaN();
        if (kind == 2) return 3e38f;  // the filters run away
        if (kind == 3) return 1e-40f;
        return unit() * 1.8f - 0.9f;
    }
};

void randomProgram(ProgramValues& p, Random& r) {
    for (Shared<float>* f : {&p.mix, &p.volumeSmooth, &p.filterSmooth, &p.factor, &p.shuffle, &p.cutoff,
                             &p.resonance, &p.filterMode, &p.filterOn})
        *f = r.value();
    if (r.below(3) == 0) p.shuffle = 0.0f;
    if (r.below(3) == 0) p.volumeSmooth = p.filterSmooth = 1.0f;  // glides that outlast a step
    if (r.below(4) == 0) p.filterOn = 1.0f;
    for (auto& v : p.working.value) v = r.below(3) == 0 ? r.value() : 0.5f;
    p.changes.bump();
}

// Where the four channels lie in one memory of four regions (a region, a
// region and a shift in samples, or none), and whether the input array is
// there at all.
constexpr int kNone = -1;
constexpr int kShift = 100;  // region + kShift x samples
struct Layout {
    const char* name;
    int in0, in1, out0, out1;
    bool inputs = true;
};

constexpr int kRegions = 4;
constexpr int32_t kMaxFrames = 1500;
constexpr int32_t kRegion = kMaxFrames + 3;

const Layout kLayouts[] = {
    {"separate", 0, 1, 2, 3},
    {"in place", 0, 1, 0, 1},
    {"one input for both", 0, 0, 2, 3},
    {"one input, in place on the left", 0, 0, 0, 3},
    {"crossed", 0, 1, 1, 0},
    {"one output for both", 0, 1, 2, 2},
    {"no input array", 0, 1, 2, 3, false},
    {"no right input", 0, kNone, 2, 3},
    {"no left output", 0, 1, kNone, 3},
    {"no outputs", 0, 1, kNone, kNone},
    {"left output one sample before its input", kShift, 1, 0, 3},
    {"right output three samples after the left input", 0, 1, 2, 3 * kShift},
};

float* at(std::vector<float>& memory, const Layout& layout, int which) {
    const int region[] = {layout.in0, layout.in1, layout.out0, layout.out1};
    const int r = region[which];
    if (r == kNone) return nullptr;
    return memory.data() + (r % kShift) * kRegion + r / kShift;
}

struct Rig {
    GateEngine engine;
    ProgramValues program;
    Shared<int32_t> playingStep = 0;
    std::vector<float> memory = std::vector<float>(static_cast<size_t>(kRegions * kRegion));

    Rig() {
        engine.reset();
        engine.setEdition(kStereoEngine);
    }
    void block(const Layout& layout, const HostTime& time, float rate, int32_t frames, OutputMode mode,
               bool perSample) {
        const float* ins[2] = {at(memory, layout, 0), at(memory, layout, 1)};
        float* outs[2] = {at(memory, layout, 2), at(memory, layout, 3)};
        const AudioBuffers buffers{layout.inputs ? ins : nullptr, outs, frames};
        if (perSample) engine.processBlockPerSample(program, time, rate, buffers, mode, playingStep);
        else engine.processBlock(program, time, rate, buffers, mode, playingStep);
    }
};

void expectSameState(const GateEngine& x, const GateEngine& y, uint64_t seed) {
    EXPECT_EQ(bitsOf(x.glides.curCutoff), bitsOf(y.glides.curCutoff)) << seed;
    EXPECT_EQ(bitsOf(x.glides.curResonance), bitsOf(y.glides.curResonance)) << seed;
    EXPECT_EQ(bitsOf(x.glides.curVolume), bitsOf(y.glides.curVolume)) << seed;
    EXPECT_EQ(x.exactClock.position(), y.exactClock.position()) << seed;
    for (const auto& [a, b] : {std::pair{&x.filter, &y.filter}, std::pair{&x.filterRight, &y.filterRight}}) {
        EXPECT_EQ(a->filterStructure, b->filterStructure) << seed;
        for (const auto& [p, q] : {std::pair{a->twoPoleIn1, b->twoPoleIn1}, {a->twoPoleIn2, b->twoPoleIn2},
                                   {a->twoPoleOut1, b->twoPoleOut1}, {a->twoPoleOut2, b->twoPoleOut2},
                                   {a->fourStageIn, b->fourStageIn}, {a->fourStageOut1, b->fourStageOut1},
                                   {a->fourStageOut2, b->fourStageOut2}, {a->fourStageOut3, b->fourStageOut3},
                                   {a->fourStageOut4, b->fourStageOut4}})
            EXPECT_EQ(bitsOf(p), bitsOf(q)) << seed;
    }
}

TEST(StereoRuns, RunsGiveTheSamplesOfThePerSampleChain) {
    const int32_t sizes[] = {0, -3, 1, 2, 3, 4, 5, 7, 16, 63, 64, 65, 255, 256, 257, 300, 511, 512, 513, 1024, 1500};
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f, 22050.0f, 88200.0f};
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        Random r{seed};
        const Layout& layout = kLayouts[seed % (sizeof kLayouts / sizeof kLayouts[0])];
        Rig runs, perSample;
        Random program{seed * 7919};
        randomProgram(runs.program, program);
        Random same{seed * 7919};
        randomProgram(perSample.program, same);
        const OutputMode mode = r.below(2) ? OutputMode::Replacing : OutputMode::Accumulating;
        float rate = rates[r.below(6)];
        HostTime time{true, 40.0 + r.below(260), true, r.unit() * 64.0, false, 0.0, r.below(2) == 0, true};
        const uint32_t timing = r.below(4);  // quarter notes, sample positions, neither, a stopping transport
        time.hasPpqPos = timing == 0 || timing == 3;
        time.hasSamplePos = timing == 1;
        time.samplePos = r.below(1u << 20);
        for (int block = 0; block < 24; ++block) {
            const int32_t frames = r.below(3) == 0 ? 1 + static_cast<int32_t>(r.below(kMaxFrames))
                                                    : sizes[r.below(sizeof sizes / sizeof sizes[0])];
            for (float& v : runs.memory) v = r.sample();
            perSample.memory = runs.memory;
            runs.block(layout, time, rate, frames, mode, false);
            perSample.block(layout, time, rate, frames, mode, true);
            const auto what = [&] {
                return ::testing::Message() << "seed " << seed << " (" << layout.name << "), block " << block
                                            << " of " << frames << " at " << rate;
            };
            for (size_t i = 0; i < runs.memory.size(); ++i)
                ASSERT_EQ(bitsOf(runs.memory[i]), bitsOf(perSample.memory[i])) << what() << ", float " << i;
            ASSERT_EQ(runs.playingStep.load(), perSample.playingStep.load()) << what();

            // The host moves on: most often exactly, sometimes less than half a
            // sample off, sometimes to another place or tempo.
            const double beats = (frames > 0 ? frames : 0) * time.tempo / (60.0 * rate);
            switch (r.below(12)) {
                case 0: time.ppqPos = r.unit() * 128.0; break;
                case 1: time.ppqPos += beats + 0.3 * time.tempo / (60.0 * rate); break;
                case 2: time.tempo = 40.0 + r.below(260); break;
                case 3: time.playing = !time.playing; break;
                case 4: rate = rates[r.below(6)]; break;
                default: time.ppqPos += beats; break;
            }
            time.samplePos += frames > 0 ? frames : 0;
            // Between blocks, as automation does.
            if (r.below(3) == 0) {
                const uint32_t field = r.below(10);
                const float value = r.value();
                const int32_t cell = static_cast<int32_t>(r.below(kNumSteps * 3));
                for (Rig* rig : {&runs, &perSample}) {
                    ProgramValues& p = rig->program;
                    Shared<float>* targets[] = {&p.mix,     &p.volumeSmooth, &p.filterSmooth, &p.factor,
                                                &p.shuffle, &p.cutoff,       &p.resonance,    &p.filterMode,
                                                &p.filterOn};
                    if (field < 9) *targets[field] = value;
                    else p.working.at(cell / kNumSteps, cell % kNumSteps) = value;
                    p.changes.bump();
                }
            }
        }
        expectSameState(runs.engine, perSample.engine, seed);
    }
}

// Another thread switches mix between 0.0 and 1.0 while blocks run, with the
// filter in the path and out of it. Each sample of each channel is then
// either its dry input or its sample of a render at mix 1.0 (at half volume,
// never the same), and at least
// once the switch lands inside a block, away from a step boundary: blocks
// shorter than a run, so that only a check at each sample can see it there.
TEST(StereoRuns, AWriteDuringABlockTakesEffectAtTheNextSample) {
    constexpr int32_t kFrames = 128;
    constexpr int64_t kStepTimesSixteen = 22050;  // 120 bpm at 44.1 kHz, one beat per pattern
    for (float filterOn : {1.0f, 0.0f}) {
        Rig rig, wetOnly;
        for (Rig* r : {&rig, &wetOnly}) {
            r->program.mix = 1.0f;
            r->program.filterMode = 0.5f;
            r->program.filterOn = filterOn;
            for (int32_t step = 0; step < kNumSteps; ++step) r->program.working.at(kLaneVolume, step) = 0.5f;
            r->program.changes.bump();
        }
        std::vector<float> in(kFrames), inRight(kFrames);
        for (int32_t i = 0; i < kFrames; ++i) {
            in[static_cast<size_t>(i)] = 0.25f + static_cast<float>(i % 7) * 0.05f;
            inRight[static_cast<size_t>(i)] = -0.3f + static_cast<float>(i % 5) * 0.04f;
        }
        const HostTime time{true, 120.0, false, 0.0, false, 0.0, false, false};
        const auto render = [&](Rig& r) {
            std::vector<float> out0(kFrames), out1(kFrames);
            const float* ins[2] = {in.data(), inRight.data()};
            float* outs[2] = {out0.data(), out1.data()};
            r.engine.processBlock(r.program, time, 44100.0f, AudioBuffers{ins, outs, kFrames},
                                  OutputMode::Replacing, r.playingStep);
            return std::pair{out0, out1};
        };
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            for (uint32_t k = 0; !stop.load(); ++k) {
                rig.program.mix = k % 2 ? 0.0f : 1.0f;
                rig.program.changes.bump();
            }
        });
        bool switchedInside = false;
        // Bounded by time, not blocks: on a busy machine the writer may wait long for a core.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int block = 0; std::chrono::steady_clock::now() < deadline && !switchedInside; ++block) {
            const auto [out0, out1] = render(rig);
            const auto [wet0, wet1] = render(wetOnly);
            bool wasDry = false;
            for (size_t i = 0; i < out0.size(); ++i) {
                const bool dry = bitsOf(out0[i]) == bitsOf(in[i]) && bitsOf(out1[i]) == bitsOf(inRight[i]);
                const bool wet = bitsOf(out0[i]) == bitsOf(wet0[i]) && bitsOf(out1[i]) == bitsOf(wet1[i]);
                ASSERT_NE(dry, wet) << "filter " << filterOn << ", block " << block << ", sample " << i;
                const int64_t at = static_cast<int64_t>(block) * kFrames + static_cast<int64_t>(i);
                const bool sameStep = at * kNumSteps / kStepTimesSixteen == (at - 1) * kNumSteps / kStepTimesSixteen;
                if (i > 0 && dry != wasDry && sameStep) switchedInside = true;
                wasDry = dry;
            }
        }
        stop = true;
        writer.join();
        EXPECT_TRUE(switchedInside) << "filter " << filterOn;
    }
}

}  // namespace
