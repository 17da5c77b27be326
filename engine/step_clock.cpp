/*
 * Turns host tempo and song position into a pattern position and a step that stays fixed for the
 * whole block. Each block runs takeHostTime, then startBlock, then the per-sample step functions,
 * and last endBlock. The current and previous host positions link these calls: a change makes
 * startBlock follow the host, while equal values let endBlock advance the counter freely.
 */
#include "engine/step_clock.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Shuffle group size in steps, by factorIndex.
constexpr int32_t kShuffleGroupSize[kMaxFactorIndex + 1] = {0, 8, 4, 4, 2, 2, 1, 1, 1, 1, 1, 1, 1};
constexpr float kSecondsPerMinute = 60.0f;
constexpr float kTwoTo31 = 2147483648.0f;

// Truncating division and remainder that are defined for every pair: a zero
// divisor gives 0, and -1 cannot overflow.
int32_t truncDiv(int32_t a, int32_t b) noexcept {
    if (b == 0) return 0;
    if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    return a / b;
}

int32_t truncRem(int32_t a, int32_t b) noexcept {
    if (b == 0 || b == -1) return 0;
    return a % b;
}

int32_t wrapAdd(int32_t a, int32_t b) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t wrapMul(int32_t a, int32_t b) noexcept {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace

int32_t samplesPerBeat(float tempoBpm, float sampleRate) noexcept {
    const float samples = kSecondsPerMinute / tempoBpm * sampleRate;
    // The negated test also catches NaN, and the upper bound catches infinity, so the cast stays
    // in range. At 120 BPM and 44100 Hz, 0.5 x 44100 gives 22050.
    if (!(samples > 0.0f) || samples >= kTwoTo31) return 0;
    return static_cast<int32_t>(samples);
}

int32_t hostPositionToSamples(double samplePos, int32_t previous) noexcept {
    if (!std::isfinite(samplePos)) return previous;
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // Going through int64 keeps the low bits: 4294967301.0 becomes 5.
    if (std::fabs(samplePos) < kTwoTo63)
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(samplePos)));
    // Beyond 2^63 every double is an integer: its low 32 bits are those of the
    // significand shifted by the exponent (none once the shift reaches 32).
    uint64_t bits = 0;
    std::memcpy(&bits, &samplePos, sizeof bits);
    // 1075 is the exponent bias 1023 plus 52 fraction bits. From 2^63 on the shift is at least 11,
    // so it only ever goes left.
    const int shift = static_cast<int>((bits >> 52) & 0x7ff) - 1075;
    const uint64_t significand = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const uint32_t low = shift >= 32 ? 0u : static_cast<uint32_t>(significand << shift);
    return static_cast<int32_t>(samplePos < 0.0 ? 0u - low : low);
}

float tempoToFloat(double tempo) noexcept {
    if (std::isnan(tempo)) return std::numeric_limits<float>::quiet_NaN();
    // From half an ulp above the largest float on, rounding gives infinity.
    constexpr double kFloatOverflow = 0x1.ffffffp+127;
    if (std::fabs(tempo) >= kFloatOverflow)
        return tempo < 0.0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return static_cast<float>(tempo);
}

int32_t factorIndexOf(float factor) noexcept {
    const float index = factor * static_cast<float>(kFactorScale) + 1.0f;
    // Written negated so that NaN lands here, before the integer cast.
    if (!(index >= static_cast<float>(kMinFactorIndex))) return kMinFactorIndex;
    if (index >= static_cast<float>(kMaxFactorIndex)) return kMaxFactorIndex;
    return static_cast<int32_t>(index);
}

void StepClock::reset() noexcept { *this = StepClock{}; }

void StepClock::takeHostTime(const HostTime& time) noexcept {
    // Saved before the update, so a host that gives no position leaves both equal and the block
    // counts as free-running.
    prevTransportPlaying = transportPlaying;
    prevHostSamplePos = hostSamplePos;
    if (time.hasTempo) tempoBpm = tempoToFloat(time.tempo);
    if (time.hasSamplePos) hostSamplePos = hostPositionToSamples(time.samplePos, hostSamplePos);
    if (time.hasTransport) transportPlaying = time.playing;
}

void StepClock::startBlock(float factor, float sampleRate) noexcept {
    factorIndex = factorIndexOf(factor);
    blockSampleRate = sampleRate;
    patternLength = wrapMul(samplesPerBeat(tempoBpm, sampleRate), factorIndex);
    if (hostSamplePos != prevHostSamplePos) patternPos = truncRem(hostSamplePos, patternLength);
    else if (transportPlaying != prevTransportPlaying) patternPos = 0;

    const int32_t stepLength = patternLength / kNumSteps;
    // The mask folds the remainder of an uneven division: length 88200 gives steps of 5512, so
    // position 88192 yields 16 and plays step 0. A length below 16 gives step length 0, hence step
    // 0.
    blockStep = truncDiv(patternPos, stepLength) & (kNumSteps - 1);
    const int32_t group = kShuffleGroupSize[factorIndex];
    // s >= G / 2 as real numbers.
    blockStepInSecondHalf = 2 * (blockStep % group) >= group;
}

void StepClock::endBlock(int32_t frames) noexcept {
    if (hostSamplePos == prevHostSamplePos && frames > 0) patternPos = wrapAdd(patternPos, frames);
}
