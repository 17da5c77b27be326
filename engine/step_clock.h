// The step clock: host tempo and song position turned into the step, 0 to 15,
// played at each sample, with the shuffle hold.
#pragma once

#include <cstdint>

#include "core/step_pattern.h"
#include "engine/host_time.h"

// The tempo of a host that tells none.
constexpr float kFallbackTempoBpm = 126.0f;

// A pattern spans factorIndex beats: trunc(factor x kFactorScale + 1), held
// to kMinFactorIndex..kMaxFactorIndex.
constexpr int32_t kFactorScale = 11;
constexpr int32_t kMinFactorIndex = 1;
constexpr int32_t kMaxFactorIndex = 12;

// The factor value that puts `beats` under the 16 steps: the middle of its
// band, as banks and the host tool name a length.
constexpr float factorForBeats(int32_t beats) noexcept {
    return static_cast<float>((static_cast<double>(beats) - 0.5) / kFactorScale);
}

// trunc(60 / tempo x sample rate) in float, as one beat in samples. 0 when the
// result is not a positive number below 2^31 (tempo 0, negative or NaN, or a
// sample rate of 0): the pattern then has no length and plays step 0.
int32_t samplesPerBeat(float tempoBpm, float sampleRate) noexcept;

// A host song position truncated toward zero, reduced to its low 32 bits, for
// every finite position; a position that is not finite keeps `previous`.
int32_t hostPositionToSamples(double samplePos, int32_t previous) noexcept;

// A host's double tempo as a float, with out-of-range values rounded to
// infinity the way the hardware does.
float tempoToFloat(double tempo) noexcept;

// trunc(factor x 11 + 1): 1 to 12 over 0.0 to 1.0; values outside that span
// (and NaN) are held to 1..12.
int32_t factorIndexOf(float factor) noexcept;

// Steps per shuffle group, by factorIndex (1 to 12; others give 1).
int32_t shuffleGroupSize(int32_t factorIndex) noexcept;

struct StepClock {
    float tempoBpm = kFallbackTempoBpm;
    int32_t hostSamplePos = 0;
    int32_t prevHostSamplePos = 0;
    bool transportPlaying = false;
    bool prevTransportPlaying = false;
    int32_t factorIndex = 1;
    int32_t patternLength = 0;
    int32_t patternPos = 0;  // free-running blocks let it run past one pattern
    int32_t shuffleHold = 0;

    // Start values of a new instance.
    void reset() noexcept;
    // The host's time at the start of a block; what the host did not give keeps its value.
    void takeHostTime(const HostTime& time) noexcept;
    // Re-synchronises with the host at the start of a block.
    void startBlock(float factor, float sampleRate) noexcept;
    // The step to play for the next sample of the block, shuffle applied.
    inline int32_t step(float shuffle) noexcept;
    // The step of the next samples and how many of them, 1 to `frames`, play
    // it, as step(shuffle) would give them; played() then moves the hold on by
    // the samples actually played (at most that many).
    inline int32_t runStep(float shuffle, int32_t frames, int32_t& length) const noexcept;
    inline void played(float shuffle, int32_t samples) noexcept;
    // Free-running blocks move the counter by the block's frames.
    void endBlock(int32_t frames) noexcept;

private:
    // patternPos does not move within a block, so neither does its step.
    int32_t blockStep = 0;
    bool blockStepInSecondHalf = false;
    float blockSampleRate = 0.0f;
};

// trunc(tempo x shuffle x sample rate x 0.0005), in that order; NaN and
// negative holds are 0, holds beyond int32 saturate. Inline: the clock asks
// for it every sample of a group's first half.
inline int32_t shuffleHoldSamples(float tempoBpm, float shuffle, float sampleRate) noexcept {
    constexpr float kHoldScale = 0.0005f;
    constexpr float kTwoTo31 = 2147483648.0f;
    const float hold = tempoBpm * shuffle * sampleRate * kHoldScale;
    if (!(hold > 0.0f)) return 0;
    if (hold >= kTwoTo31) return INT32_MAX;
    return static_cast<int32_t>(hold);
}

inline int32_t StepClock::step(float shuffle) noexcept {
    if (shuffle != 0.0f && blockStepInSecondHalf) {
        // The hold is not re-armed in the second half of a group.
        if (shuffleHold == 0) return blockStep;
        --shuffleHold;
        return blockStep - 1;
    }
    shuffleHold = shuffle == 0.0f ? 0 : shuffleHoldSamples(tempoBpm, shuffle, blockSampleRate);
    return blockStep;
}

inline int32_t StepClock::runStep(float shuffle, int32_t frames, int32_t& length) const noexcept {
    if (shuffle != 0.0f && blockStepInSecondHalf && shuffleHold != 0) {
        length = shuffleHold < frames ? shuffleHold : frames;
        return blockStep - 1;
    }
    length = frames;
    return blockStep;
}

inline void StepClock::played(float shuffle, int32_t samples) noexcept {
    if (samples <= 0) return;
    if (shuffle != 0.0f && blockStepInSecondHalf) {
        shuffleHold = shuffleHold > samples ? shuffleHold - samples : 0;
        return;
    }
    shuffleHold = shuffle == 0.0f ? 0 : shuffleHoldSamples(tempoBpm, shuffle, blockSampleRate);
}
