#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/step_clock.h"
#include "tests/engine/engine_rig.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(SamplesPerBeat, SixtyOverTempoTimesRateInFloat) {
    struct Case {
        float tempo, rate;
        int32_t samples;
    };
    const Case cases[] = {
        {120.0f, 44100.0f, 22050}, {90.0f, 48000.0f, 32000}, {140.0f, 44100.0f, 18900},
        {126.0f, 44100.0f, 21000}, {174.0f, 96000.0f, 33103},
        // 60 / 66.15 rounds up in float: 40000, where double arithmetic gives 39999.
        {66.15f, 44100.0f, 40000},
        // No length: the pattern plays step 0.
        {0.0f, 44100.0f, 0}, {-120.0f, 44100.0f, 0}, {kNaN, 44100.0f, 0}, {kInf, 44100.0f, 0},
        {1.0e9f, 44100.0f, 0}, {120.0f, 0.0f, 0}, {120.0f, kNaN, 0}, {120.0f, -44100.0f, 0},
        {1.0e-20f, 44100.0f, 0},  // beyond 2^31 samples
    };
    for (const Case& c : cases) EXPECT_EQ(samplesPerBeat(c.tempo, c.rate), c.samples) << c.tempo << " " << c.rate;
}

TEST(FactorIndex, OneToTwelveAndHeldThereOutside) {
    EXPECT_EQ(factorIndexOf(0.0f), 1);
    EXPECT_EQ(factorIndexOf(0.3f), 4);
    EXPECT_EQ(factorIndexOf(0.5f), 6);
    EXPECT_EQ(factorIndexOf(1.0f), 12);
    EXPECT_EQ(factorIndexOf(-3.0f), 1);
    EXPECT_EQ(factorIndexOf(7.0f), 12);
    EXPECT_EQ(factorIndexOf(kNaN), 1);
    EXPECT_EQ(factorIndexOf(kInf), 12);
}

TEST(HostPosition, TruncatedTowardZeroLow32Bits) {
    EXPECT_EQ(hostPositionToSamples(5512.9, 7), 5512);
    EXPECT_EQ(hostPositionToSamples(-5512.9, 7), -5512);
    EXPECT_EQ(hostPositionToSamples(2147483648.0 + 5512.0, 7), -2147478136);
    EXPECT_EQ(hostPositionToSamples(4294967296.0 + 11024.0, 7), 11024);
    EXPECT_EQ(hostPositionToSamples(-4294967296.0 + 5512.0, 7), 5512);
    EXPECT_EQ(hostPositionToSamples(1099511627776.0 + 16543.0, 7), 16543);
    // Beyond 2^63 doubles are multiples of 2^11 and more: still their low bits.
    EXPECT_EQ(hostPositionToSamples(std::ldexp(1.0, 63) + std::ldexp(1.0, 12), 7), 4096);
    EXPECT_EQ(hostPositionToSamples(-(std::ldexp(1.0, 63) + std::ldexp(1.0, 12)), 7), -4096);
    EXPECT_EQ(hostPositionToSamples(1.0e300, 7), 0);
    // Not a position: the previous one stays.
    EXPECT_EQ(hostPositionToSamples(std::numeric_limits<double>::quiet_NaN(), 7), 7);
    EXPECT_EQ(hostPositionToSamples(-std::numeric_limits<double>::infinity(), 7), 7);
}

// 120 beats per minute at 44100 Hz: 22050 samples per beat.
class StepClockTest : public ::testing::Test {
protected:
    // One block at a host position (which must differ from the last one to lock).
    int32_t stepAt(double position, int32_t frames = 1) {
        rig.time.samplePos = position;
        Buffers b(frames);
        rig.process(b, frames);
        return rig.step();
    }
    // The step of each of `blocks` blocks of `frames`.
    std::vector<int32_t> freeRun(int32_t blocks, int32_t frames) {
        std::vector<int32_t> steps;
        Buffers b(frames);
        for (int32_t k = 0; k < blocks; ++k) {
            rig.process(b, frames);
            steps.push_back(rig.step());
        }
        return steps;
    }
    const StepClock& clock() const { return rig.engine.clock; }
    EngineRig rig;
};

TEST_F(StepClockTest, HostLockedStepBoundaries) {
    rig.program.factor = 0.3f;  // 4 beats: 88200 samples, steps of 5512
    struct Case {
        double position;
        int32_t step;
    };
    const Case cases[] = {
        {1.0, 0},          {5511.0, 0},        {5512.0, 1},       {11023.0, 1},    {11024.0, 2},
        {88191.0, 15},     {88192.0, 0},       {88199.0, 0},      {88200.0, 0},    {93712.0, 1},
        {-1.0, 0},         {-5511.0, 0},       {-5512.0, 15},     {-11024.0, 14},  {2147483648.0 + 5512.0, 3},
        {4294967296.0 + 11024.0, 2},
    };
    for (const Case& c : cases) {
        stepAt(c.position + 100000.0);  // somewhere else first, so the host position moves
        EXPECT_EQ(stepAt(c.position), c.step) << c.position;
        EXPECT_EQ(clock().patternLength, 88200);
    }
}

TEST_F(StepClockTest, PlayingHostLocksEveryBlockWhateverTheBlockSize) {
    rig.program.factor = 0.0f;  // one beat: steps of 1378
    for (int32_t frames : {1, 64, 512, 4096}) {
        double position = 0.0;
        stepAt(-1.0, 1);
        for (int32_t k = 0; k < 60 && position < 3 * 22050.0; ++k) {
            const int32_t expected = (static_cast<int32_t>(position) % 22050) / 1378;
            EXPECT_EQ(stepAt(position, frames), expected) << frames << " " << position;
            position += frames;
        }
    }
}

TEST_F(StepClockTest, StandingHostRunsFreeByBlockFrames) {
    rig.program.factor = 0.0f;
    for (int32_t frames : {1, 64, 512, 4096}) {
        rig.time.samplePos = 12345.0;
        stepAt(12345.0);  // the host stands at 12345 from here on
        const int32_t base = clock().patternPos;
        const int32_t blocks = 30000 / frames + 2;
        const std::vector<int32_t> steps = freeRun(blocks, frames);
        for (int32_t k = 0; k < blocks; ++k) {
            // The locked block leaves the counter where it was; each free block adds its frames.
            const int32_t counter = base + k * frames;
            ASSERT_EQ(steps[static_cast<size_t>(k)], (counter / 1378) & 15) << frames << " block " << k;
        }
    }
}

TEST_F(StepClockTest, TransportChangeRestartsAFreeRunningPattern) {
    rig.time.samplePos = 500.0;
    freeRun(40, 512);
    EXPECT_NE(rig.step(), 0);
    rig.time.playing = false;
    EXPECT_EQ(freeRun(1, 512)[0], 0);
    EXPECT_EQ(clock().patternPos, 512);
    EXPECT_EQ(freeRun(4, 512)[3], (5 * 512) / 1378);
    rig.time.playing = true;
    EXPECT_EQ(freeRun(1, 512)[0], 0);
}

TEST_F(StepClockTest, LoopJumpRelocksAtTheNextBlock) {
    rig.program.factor = 0.3f;
    for (double p = 60000.0; p < 80000.0; p += 512.0) stepAt(p, 512);
    EXPECT_EQ(stepAt(88200.0 * 3 + 2 * 5512.0 + 10.0, 512), 2);
    EXPECT_EQ(clock().patternPos, 2 * 5512 + 10);
}

TEST_F(StepClockTest, NegativeAndOutOfRangeHostPositions) {
    rig.program.factor = 0.3f;
    stepAt(-3 * 5512.0 - 1.0);
    EXPECT_EQ(clock().patternPos, -3 * 5512 - 1);
    EXPECT_EQ(rig.step(), 13);
    // Not finite: the block keeps the previous position and runs free.
    stepAt(std::numeric_limits<double>::quiet_NaN(), 100);
    EXPECT_EQ(clock().hostSamplePos, -3 * 5512 - 1);
    EXPECT_EQ(clock().patternPos, -3 * 5512 - 1 + 100);
}

// A beat is 60 / tempo x sample rate samples, truncated; a pattern of b beats
// has 16 steps of b beats / 16 each, truncated again.
TEST(StepLength, SixtyOverTempoTimesRateTimesBeatsOverSixteen) {
    struct Case {
        double tempo;
        float rate;
        float factor;
        int32_t beats;
    };
    const Case cases[] = {{90.0, 44100.0f, 0.0f, 1},   {120.0, 48000.0f, 0.3f, 4}, {133.0, 44100.0f, 0.5f, 6},
                          {140.0, 44100.0f, 1.0f, 12}, {174.0, 96000.0f, 0.3f, 4}};
    for (const Case& c : cases) {
        EngineRig rig;
        rig.time.tempo = c.tempo;
        rig.sampleRate = c.rate;
        rig.program.factor = c.factor;
        const double beat = std::floor(60.0 / c.tempo * c.rate);
        const int32_t length = static_cast<int32_t>(beat) * c.beats;
        const int32_t step = length / 16;
        Buffers b(1);
        for (int32_t k = 1; k < kNumSteps; ++k) {
            // Host-locked at the last sample of step k - 1 and the first of step k.
            rig.time.samplePos = k * step - 1;
            rig.process(b, 1);
            ASSERT_EQ(rig.step(), k - 1) << c.tempo << " " << c.rate << " step " << k;
            rig.time.samplePos = k * step;
            rig.process(b, 1);
            ASSERT_EQ(rig.step(), k) << c.tempo << " " << c.rate << " step " << k;
        }
        EXPECT_EQ(rig.engine.clock.patternLength, length) << c.tempo << " " << c.rate;
    }
}

// What the host does not give keeps its value: a first block without any
// time plays the start tempo, a later one the last tempo and position.
TEST(StepLength, TimeTheHostDoesNotGiveKeepsItsLastValue) {
    EngineRig rig;
    Buffers b(64);
    rig.time = HostTime{};
    rig.process(b, 64);
    EXPECT_EQ(rig.engine.clock.patternLength, 21000);  // 126 beats per minute
    rig.time.hasTempo = rig.time.hasSamplePos = rig.time.hasTransport = true;
    rig.time.tempo = 140.0;
    rig.time.samplePos = 5000.0;
    rig.time.playing = true;
    rig.process(b, 64);
    EXPECT_EQ(rig.engine.clock.patternPos, 5000);
    rig.time = HostTime{};
    for (int32_t k = 1; k <= 10; ++k) {
        rig.process(b, 64);
        // Free-running from the last position, no restart of the pattern.
        EXPECT_EQ(rig.engine.clock.patternPos, 5000 + k * 64);
        EXPECT_EQ(rig.engine.clock.patternLength, 18900);  // 140 beats per minute
        EXPECT_EQ(rig.engine.clock.hostSamplePos, 5000);
    }
}

TEST(StepLength, NoLengthPlaysStepZeroWithoutDividing) {
    struct Case {
        double tempo;
        float sampleRate;
    };
    const Case cases[] = {{0.0, 44100.0f}, {-120.0, 44100.0f}, {std::nan(""), 44100.0f}, {1.0e300, 44100.0f},
                          {1.0e9, 44100.0f}, {120.0, 0.0f},     {120.0, 1.0e12f},        {120.0, kNaN}};
    for (const Case& c : cases) {
        EngineRig rig;
        rig.program.shuffle = 1.0f;
        rig.program.factor = 1.0f;
        rig.sampleRate = c.sampleRate;
        rig.time.tempo = c.tempo;
        Buffers b(256);
        for (int32_t k = 0; k < 20; ++k) {
            rig.time.samplePos = (k % 3) * 1000.0;  // host-locked and free-running blocks
            rig.process(b, 256);
            ASSERT_EQ(rig.step(), 0) << c.tempo << " " << c.sampleRate;
        }
        EXPECT_GE(rig.engine.clock.shuffleHold, 0);
    }
}

// Shuffle at 120 beats per minute and 44100 Hz, counted sample by sample.
TEST(Shuffle, HoldsTheStepBeforeForTheComputedLength) {
    struct Case {
        float factor;  // group size 8 (1 beat), 2 (4 beats), 1 (6 beats)
        float shuffle;
        int32_t stepLength;
        int32_t enteredStep;  // a step in the second half of its group, or not
        int32_t hold;         // samples the step before keeps playing
    };
    const Case cases[] = {
        {0.0f, 1.0f, 1378, 4, 2646}, {0.0f, 0.5f, 1378, 4, 1323}, {0.0f, 0.0f, 1378, 4, 0},
        {0.0f, 1.0f, 1378, 8, 0},    {0.3f, 1.0f, 5512, 1, 2646}, {0.3f, 1.0f, 5512, 2, 0},
        {0.5f, 1.0f, 8268, 1, 0},
    };
    constexpr int32_t kWindow = 3000;  // longer than any hold, inside one half group
    for (const Case& c : cases) {
        EngineRig rig;
        rig.program.factor = c.factor;
        rig.program.shuffle = c.shuffle;
        Buffers b(1);
        // Free-running from counter 0, one sample per block.
        const int32_t entry = c.enteredStep * c.stepLength;
        int32_t held = 0;
        for (int32_t n = 0; n < entry + kWindow; ++n) {
            rig.process(b, 1);
            if (n < entry) continue;
            const int32_t computed = n / c.stepLength;
            // The held samples come first, then the computed step plays.
            if (n - entry == held && rig.step() == computed - 1) {
                ++held;
            } else {
                ASSERT_EQ(rig.step(), computed) << n;
            }
        }
        EXPECT_EQ(held, c.hold) << c.factor << " " << c.shuffle << " step " << c.enteredStep;
    }
}

TEST(Shuffle, OutOfRangeValuesKeepTheHoldDefined) {
    for (float shuffle : {-1.0f, kNaN, kInf, 1.0e30f}) {
        EngineRig rig;
        rig.program.shuffle = shuffle;
        Buffers b(64);
        for (int32_t k = 0; k < 400; ++k) {
            rig.process(b, 64);
            ASSERT_GE(rig.step(), 0);
            ASSERT_LE(rig.step(), 15);
            ASSERT_GE(rig.engine.clock.shuffleHold, 0) << shuffle;
        }
    }
}

}  // namespace
