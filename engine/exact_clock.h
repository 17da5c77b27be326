// The step clock of exact timing: every sample's step from the host's
// quarter-note position, so a step starts on the sample of its boundary
// whatever the host's block size.
#pragma once

#include <cstdint>

#include "engine/host_time.h"
#include "engine/step_clock.h"

// trunc(shuffle x step length / 2): the hold of a musical shuffle, in samples.
// With groups of two steps, shuffle 1.0 delays every odd step by half a step.
int32_t musicalShuffleHold(float shuffle, int32_t stepLength) noexcept;

class ExactClock {
public:
    // Start values of a new instance.
    void reset() noexcept { *this = ExactClock{}; }

    // Takes the host's time at the start of a block and re-synchronises when
    // the host is not where the clock's own count says it should be.
    void startBlock(const HostTime& time, float factor, float sampleRate) noexcept;

    // The step for the next sample, shuffle applied; the hold lasts half a
    // step at full shuffle when musical, else the classic's tempo-grown time.
    template <bool Musical>
    int32_t step(float shuffle) noexcept;

    // How many samples from the next one on, at most `limit`, play the same
    // grid step (the shuffle aside): exactly what step() would give one by one,
    // for a block routine that works in runs of one step.
    int32_t gridRun(int32_t limit) const noexcept;

    // The step of the next samples and how many of them, 1 to `limit`, play
    // it as step() would give them one by one; played() then moves the clock
    // on by the samples actually played (at most that many).
    template <bool Musical>
    int32_t runStep(float shuffle, int32_t limit, int32_t& length) const noexcept;
    template <bool Musical>
    void played(float shuffle, int32_t samples) noexcept;

    // Quarter notes at the next sample.
    double position() const noexcept { return anchorPos + static_cast<double>(sinceAnchor) * beatsPerSample; }
    float tempo() const noexcept { return tempoBpm; }
    int32_t stepLengthSamples() const noexcept { return stepLength; }

private:
    int32_t gridStep(double pos) const noexcept;
    bool holds(float shuffle, int32_t s) const noexcept { return shuffle != 0.0f && 2 * (s % group) >= group; }
    template <bool Musical>
    int32_t armedHold(float shuffle) const noexcept {
        if (shuffle == 0.0f) return 0;
        if constexpr (Musical) return musicalShuffleHold(shuffle, stepLength);
        else return shuffleHoldSamples(tempoBpm, shuffle, blockSampleRate);
    }
    double positionAt(int64_t sample) const noexcept {
        return anchorPos + static_cast<double>(sample) * beatsPerSample;
    }

    // The count runs from an anchor, so every sample's position is the same
    // double whatever the blocks around it.
    double anchorPos = 0.0;
    int64_t sinceAnchor = 0;
    double beatsPerSample = 0.0;
    bool anchored = false;
    float tempoBpm = kFallbackTempoBpm;
    float blockSampleRate = 0.0f;
    int32_t factorIndex = kMinFactorIndex;
    int32_t group = 1;
    int32_t stepLength = 0;
    int32_t shuffleHold = 0;
};

template <bool Musical>
int32_t ExactClock::step(float shuffle) noexcept {
    const int32_t s = gridStep(position());
    ++sinceAnchor;
    if (holds(shuffle, s)) {
        // The second half of a group: the hold runs out, it is not re-armed.
        if (shuffleHold == 0) return s;
        --shuffleHold;
        return s - 1;
    }
    shuffleHold = armedHold<Musical>(shuffle);
    return s;
}

template <bool Musical>
int32_t ExactClock::runStep(float shuffle, int32_t limit, int32_t& length) const noexcept {
    const int32_t s = gridStep(position());
    length = gridRun(limit);
    if (holds(shuffle, s) && shuffleHold != 0) {
        if (shuffleHold < length) length = shuffleHold;
        return s - 1;
    }
    return s;
}

template <bool Musical>
void ExactClock::played(float shuffle, int32_t samples) noexcept {
    if (samples <= 0) return;
    const int32_t s = gridStep(position());
    sinceAnchor += samples;
    if (holds(shuffle, s)) shuffleHold = shuffleHold > samples ? shuffleHold - samples : 0;
    else shuffleHold = armedHold<Musical>(shuffle);
}
