#include "engine/exact_clock.h"

#include <cmath>

namespace {

constexpr double kSecondsPerMinute = 60.0;
// Beyond this a position has no fraction left to tell steps apart; the step
// of such a position is 0.
constexpr double kLargestStepCount = 4611686018427387904.0;  // 2^62

}  // namespace

int32_t musicalShuffleHold(float shuffle, int32_t stepLength) noexcept {
    const float hold = shuffle * static_cast<float>(stepLength) * 0.5f;
    if (!(hold > 0.0f)) return 0;
    if (hold >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(hold);
}

int32_t ExactClock::gridStep(double pos) const noexcept {
    // A pattern of 16 steps spans factorIndex beats.
    const double steps = std::floor(pos * kNumSteps / factorIndex);
    if (!(std::fabs(steps) < kLargestStepCount)) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(steps) & (kNumSteps - 1));
}

int32_t ExactClock::gridRun(int32_t limit) const noexcept {
    if (limit <= 1) return limit < 1 ? 0 : 1;
    const int32_t now = gridStep(position());
    // The estimate from the next boundary, then checked sample by sample
    // against the per-sample formula, whose rounding decides.
    int64_t run = limit;
    if (beatsPerSample > 0.0) {
        const double steps = std::floor(position() * kNumSteps / factorIndex);
        const double boundary = (steps + 1.0) * factorIndex / kNumSteps;
        const double ahead = std::ceil((boundary - anchorPos) / beatsPerSample) - static_cast<double>(sinceAnchor);
        if (ahead < static_cast<double>(limit)) run = ahead < 1.0 ? 1 : static_cast<int64_t>(ahead);
    }
    while (run > 1 && gridStep(positionAt(sinceAnchor + run - 1)) != now) --run;
    while (run < limit && gridStep(positionAt(sinceAnchor + run)) == now) ++run;
    return static_cast<int32_t>(run);
}

void ExactClock::startBlock(const HostTime& time, float factor, float sampleRate) noexcept {
    factorIndex = factorIndexOf(factor);
    group = shuffleGroupSize(factorIndex);
    blockSampleRate = sampleRate;
    if (time.hasTempo) tempoBpm = tempoToFloat(time.tempo);
    stepLength = samplesPerBeat(tempoBpm, sampleRate) * factorIndex / kNumSteps;

    // A tempo or rate the clock cannot run at keeps the last good one.
    const double rate = static_cast<double>(tempoBpm) / (kSecondsPerMinute * static_cast<double>(sampleRate));
    const double increment = std::isfinite(rate) && rate > 0.0 ? rate : beatsPerSample;

    // While the transport stands the host's position stands too: run free.
    const bool follows = !time.hasTransport || time.playing;
    bool hasHost = false;
    double host = 0.0;
    if (follows && time.hasPpqPos) {
        host = time.ppqPos;
        hasHost = true;
    } else if (follows && time.hasSamplePos) {
        host = time.samplePos * increment;
        hasHost = true;
    }
    hasHost = hasHost && std::isfinite(host);

    const double predicted = position();
    if (!anchored || increment != beatsPerSample) {
        // A new tempo starts a new count where the host is, or where the old one stood.
        anchorPos = hasHost ? host : (anchored ? predicted : 0.0);
        sinceAnchor = 0;
        beatsPerSample = increment;
        anchored = true;
    } else if (hasHost && std::fabs(host - predicted) > 0.5 * increment) {
        // A loop, a locate: more than half a sample from the own count.
        anchorPos = host;
        sinceAnchor = 0;
    }
}
