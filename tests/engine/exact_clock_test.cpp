// The exact-timing clock against the step grid computed from the tempo alone.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/exact_clock.h"

namespace {

// Drives ExactClock with made-up host times and compares the steps it plays with positions worked
// out from tempo and sample rate. The order of calls is startBlock once per block, then one step
// call per sample, each giving that sample's step. render wraps this loop for the grid, block-size
// and shuffle tests. The loop, stopped-transport and grid-run tests drive a clock directly,
// because they need its position or two clocks side by side.
constexpr float kRate = 44100.0f;

// A host whose position is exactly its sample count at one tempo.
HostTime playingAt(double tempo, double samplePos, float rate = kRate) {
    HostTime t;
    t.hasTempo = true;
    t.tempo = tempo;
    t.hasSamplePos = true;
    t.samplePos = samplePos;
    t.hasPpqPos = true;
    // Samples to beats: 44100 samples at 120 beats per minute are 44100 x 120 / 2646000 = 2 beats.
    t.ppqPos = samplePos * tempo / (60.0 * rate);
    t.hasTransport = true;
    t.playing = true;
    return t;
}

// Steps of `total` samples rendered in blocks of the given sizes (cycled).
std::vector<int32_t> render(double tempo, float factor, float shuffle, int64_t total,
                            const std::vector<int32_t>& blocks) {
    ExactClock clock;
    std::vector<int32_t> steps;
    int64_t pos = 0;
    for (size_t b = 0; pos < total; ++b) {
        // Cuts the last block short so that exactly `total` steps come out. Sizes must be
        // positive, or pos would not advance.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(blocks[b % blocks.size()], total - pos));
        clock.startBlock(playingAt(tempo, static_cast<double>(pos)), factor, kRate);
        for (int32_t i = 0; i < n; ++i) steps.push_back(clock.step<true>(shuffle));
        pos += n;
    }
    return steps;
}

// First sample at or after each step boundary: k x factorIndex / 16 beats.
int64_t boundarySample(int64_t k, int32_t factorIndex, double tempo) {
    const double beats = static_cast<double>(k) * factorIndex / 16.0;
    // 1e-9 absorbs rounding, so a boundary on a whole sample is not pushed to the next one. At 120
    // with factorIndex 4, k = 1 falls at 5512.5 and gives 5513, while k = 2 gives 11025.
    return static_cast<int64_t>(std::ceil(beats * 60.0 * kRate / tempo - 1e-9));
}

TEST(ExactClock, EachStepStartsOnTheSampleOfItsBoundary) {
    for (const double tempo : {90.0, 120.0, 133.0, 180.0}) {
        for (const int32_t blockSize : {1, 7, 512, 4096}) {
            const float factor = 3.0f / 11.0f;  // factorIndex 4
            const std::vector<int32_t> steps = render(tempo, factor, 0.0f, 200000, {blockSize});
            // Starts at 1 because step 0 has no sample before it to check.
            for (int64_t k = 1; boundarySample(k, 4, tempo) < static_cast<int64_t>(steps.size()); ++k) {
                const int64_t at = boundarySample(k, 4, tempo);
                ASSERT_EQ(steps[at], k % 16) << tempo << " bpm, blocks of " << blockSize << ", step " << k;
                ASSERT_EQ(steps[at - 1], (k - 1) % 16) << tempo << " bpm, blocks of " << blockSize;
            }
        }
    }
}

TEST(ExactClock, BlockSizesDoNotChangeTheSteps) {
    std::mt19937 random(7);
    std::vector<int32_t> randomBlocks;
    // Takes the generator's raw output instead of a distribution, so the sizes from 1 to 3000 are
    // the same with every standard library.
    for (int i = 0; i < 400; ++i) randomBlocks.push_back(static_cast<int32_t>(random() % 3000) + 1);
    for (const float shuffle : {0.0f, 0.6f}) {
        const std::vector<int32_t> reference = render(127.0, 0.0f, shuffle, 300000, {1});
        for (const std::vector<int32_t>& blocks : std::vector<std::vector<int32_t>>{{7}, {64}, {512}, {4096}, randomBlocks})
            EXPECT_EQ(render(127.0, 0.0f, shuffle, 300000, blocks), reference) << "first block " << blocks[0];
    }
}

TEST(ExactClock, FollowsALoopButNotAHostThatRoundsItsPosition) {
    ExactClock clock;
    clock.startBlock(playingAt(120.0, 0.0), 0.0f, kRate);
    // Brings the clock to sample 512, where the next block's host position is expected.
    for (int i = 0; i < 512; ++i) clock.step<true>(0.0f);
    // A host that reports its position a third of a sample off: the own count stays.
    HostTime rounded = playingAt(120.0, 512.0);
    rounded.ppqPos += (1.0 / 3.0) * 120.0 / (60.0 * kRate);
    clock.startBlock(rounded, 0.0f, kRate);
    EXPECT_DOUBLE_EQ(clock.position(), 512.0 * 120.0 / (60.0 * kRate));
    // A loop back to the start: taken.
    clock.startBlock(playingAt(120.0, 0.0), 0.0f, kRate);
    EXPECT_EQ(clock.position(), 0.0);
}

TEST(ExactClock, RunsFreeWhileTheTransportStands) {
    ExactClock clock;
    clock.startBlock(playingAt(120.0, 44100.0), 0.0f, kRate);  // beat 2
    // Tempo 60 and position 0 are decoys: taking either one would change the positions expected
    // below.
    HostTime stopped = playingAt(60.0, 0.0);
    stopped.playing = false;
    stopped.hasTempo = false;  // the last tempo stays
    clock.startBlock(stopped, 0.0f, kRate);
    EXPECT_DOUBLE_EQ(clock.position(), 2.0);
    // 22050 samples are one beat at the kept tempo of 120; at 60 they would be half a beat and end
    // at 2.5.
    for (int i = 0; i < 22050; ++i) clock.step<true>(0.0f);
    clock.startBlock(stopped, 0.0f, kRate);
    EXPECT_DOUBLE_EQ(clock.position(), 3.0);
}

// The share of a two-step group that its first step lasts.
double swingRatio(double tempo, float shuffle) {
    const std::vector<int32_t> steps = render(tempo, 3.0f / 11.0f, shuffle, 400000, {256});
    // Steps 4 and 5 of the first pattern, far from the start.
    int64_t start4 = -1, start5 = -1, start6 = -1;
    for (size_t i = 1; i < steps.size(); ++i) {
        // Only a change of step marks a start. The pattern repeats within the render, so the < 0
        // tests keep the first occurrence.
        if (steps[i] == steps[i - 1]) continue;
        if (steps[i] == 4 && start4 < 0) start4 = static_cast<int64_t>(i);
        if (steps[i] == 5 && start5 < 0) start5 = static_cast<int64_t>(i);
        if (steps[i] == 6 && start6 < 0) start6 = static_cast<int64_t>(i);
    }
    return static_cast<double>(start5 - start4) / static_cast<double>(start6 - start4);
}

TEST(ExactClock, MusicalShuffleSwingsTheSameAtEveryTempo) {
    for (const double tempo : {90.0, 120.0, 180.0}) {
        // A step is a quarter beat, 5512.5 samples at 120. The tolerance of one part in that
        // allows for starts falling on whole samples. Full shuffle gives the first step 0.75 of
        // the 11025-sample pair, about 8269 samples.
        const double samplesPerStep = 60.0 * kRate / tempo / 4.0;
        EXPECT_NEAR(swingRatio(tempo, 1.0f), 0.75, 1.0 / samplesPerStep) << tempo;
        EXPECT_NEAR(swingRatio(tempo, 0.5f), 0.625, 1.0 / samplesPerStep) << tempo;
        EXPECT_NEAR(swingRatio(tempo, 0.0f), 0.5, 1.0 / samplesPerStep) << tempo;
    }
}

TEST(ExactClock, GridRunsAreWhatTheSamplesPlay) {
    std::mt19937 random(3);
    for (int trial = 0; trial < 200; ++trial) {
        const double tempo = 40.0 + static_cast<double>(random() % 2000) / 10.0;
        const float factor = static_cast<float>(random() % 12) / 11.0f;
        // Covers negative song positions too, from -5000000 up to 4999999.
        const double start = static_cast<double>(random() % 10000000) - 5000000.0;
        ExactClock clock;
        clock.startBlock(playingAt(tempo, start), factor, kRate);
        // Runs over a stretch of samples, each checked against the steps one by one.
        ExactClock oneByOne = clock;
        for (int r = 0; r < 8; ++r) {
            const int32_t limit = static_cast<int32_t>(random() % 20000) + 1;
            // A run counts samples from the current one that share its step, capped at limit. The
            // clock is stepped separately below to catch up with oneByOne.
            const int32_t run = clock.gridRun(limit);
            ASSERT_GE(run, 1);
            ASSERT_LE(run, limit);
            const int32_t first = oneByOne.step<true>(0.0f);
            for (int32_t i = 1; i < run; ++i) ASSERT_EQ(oneByOne.step<true>(0.0f), first) << trial;
            if (run < limit) {
                // This check uses up one sample of the next step, so the clock below advances run
                // + 1 samples: 101 for a run of 100.
                ASSERT_NE(oneByOne.step<true>(0.0f), first) << trial;
                for (int32_t i = 0; i <= run; ++i) clock.step<true>(0.0f);
            } else {
                // A run that reaches the limit says nothing about the sample after it, so none is
                // checked and both clocks move by run.
                for (int32_t i = 0; i < run; ++i) clock.step<true>(0.0f);
            }
        }
    }
}

}  // namespace
