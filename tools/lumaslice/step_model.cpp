/*
 * Works out which pattern step sounds at each moment of a render, from the same time info the
 * plug-in gets. HostTempo picks the tempo as the host profile allows. StepTracker decides once per
 * block in wrapping 32-bit sample counts, while ExactStepTracker follows quarter notes and decides
 * for each sample. Both carry position and shuffle hold from call to call, so blocks must be
 * passed in order, each exactly once.
 */
#include "tools/lumaslice/step_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace stepclock {
namespace {
constexpr float kTwoTo31 = 2147483648.0f;
constexpr double kTwoTo32 = 4294967296.0;

// Signed overflow is undefined in C++, so the sum is formed in unsigned arithmetic, where it wraps
// modulo 2^32.
int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t wrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
// Truncating division and remainder, 0 for a zero divisor, no overflow at -1.
int32_t truncDiv(int32_t a, int32_t b) {
    if (b == 0) return 0;
    if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    return a / b;
}
int32_t truncRem(int32_t a, int32_t b) { return b == 0 || b == -1 ? 0 : a % b; }

float toFloat(double v) {
    // Beyond the float range the conversion is undefined; the hardware gives infinity.
    constexpr double kFloatOverflow = 0x1.ffffffp+127;
    // The limit lies midway between the largest float and 2^128: anything below still rounds to a
    // finite float. NaN fails the comparison and passes through as NaN.
    if (std::fabs(v) >= kFloatOverflow) return v < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}
}  // namespace

int32_t factorIndexOf(float factor) {
    const float index = factor * kFactorScale + 1.0f;
    // Written as a negated comparison so that NaN also lands on the smallest index. Between the
    // limits the fraction is cut off.
    if (!(index >= static_cast<float>(kMinFactorIndex))) return kMinFactorIndex;
    if (index >= static_cast<float>(kMaxFactorIndex)) return kMaxFactorIndex;
    return static_cast<int32_t>(index);
}

int32_t samplesPerBeat(float tempoBpm, float sampleRate) {
    const float samples = kSecondsPerMinute / tempoBpm * sampleRate;
    // A tempo of zero makes the quotient infinite, and negative or NaN input fails the first test;
    // each gives 0. The division helpers then turn a pattern length of 0 into position 0.
    if (!(samples > 0.0f) || samples >= kTwoTo31) return 0;
    return static_cast<int32_t>(samples);
}

int32_t hostPosition(double samplePos, int32_t previous) {
    if (!std::isfinite(samplePos)) return previous;
    // fmod is exact, so this is the truncated position's low 32 bits for any size.
    double low = std::fmod(std::trunc(samplePos), kTwoTo32);
    // Lifts a negative remainder into the unsigned range: -1 becomes 4294967295, which is -1 again
    // as int32_t. At the other end 4294967301 gives 5.
    if (low < 0) low += kTwoTo32;
    return static_cast<int32_t>(static_cast<uint32_t>(low));
}

int32_t shuffleHold(float tempoBpm, float shuffle, float sampleRate) {
    const float hold = tempoBpm * shuffle * sampleRate * kHoldScale;
    if (!(hold > 0.0f)) return 0;
    // Unlike a beat length, a hold that is too long is capped, so it simply lasts.
    if (hold >= kTwoTo31) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(hold);
}
int32_t musicalHold(float shuffle, int32_t stepLength) {
    const float hold = shuffle * static_cast<float>(stepLength) * kMusicalHoldPerStep;
    if (!(hold > 0.0f)) return 0;
    if (hold >= kTwoTo31) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(hold);
}

int32_t stepAtQuarters(double quarters, int32_t factorIndex) {
    // floor and not truncation, so positions before zero fall into the right step: with 16 steps
    // and index 4, -0.1 quarters gives -0.4, then -1, and the mask makes it 15. The mask needs
    // kSteps to be a power of two.
    const double steps = std::floor(quarters * kSteps / factorIndex);
    // Also catches NaN, and keeps the conversion to int64_t within its range.
    if (!(std::fabs(steps) < kLargestStepCount)) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(steps) & (kSteps - 1));
}
}  // namespace stepclock

using namespace stepclock;

HostTempo::HostTempo(const HostProfile& host, double transportTempo)
    : timeInfo_(host.timeInfo),
      sendsTimeInfo_(host.canDoAnswer("sendVstTimeInfo") != 0),
      hasTempoAt_(host.tempoAt && transportTempo > 0.0 && std::llround(transportTempo * kTempoAtScale) != 0),
      answersTempoAt_(host.tempoAt) {}

float HostTempo::of(const VstTimeInfo& time, float previous) const {
    // Time info has first claim on the tempo. If the host marks the tempo as not valid, the tempo
    // of the block before stays in force.
    if (sendsTimeInfo_ && timeInfo_) return (time.flags & kVstTempoValid) ? toFloat(time.tempo) : previous;
    if (hasTempoAt_) {
        const bool answers = answersTempoAt_ && time.tempo > 0.0;
        // Goes through the whole-number units of tempoAt, so the result carries their rounding. A
        // tempo that is not positive gives 0.
        const double scaled = answers ? static_cast<double>(std::llround(time.tempo * kTempoAtScale)) : 0.0;
        return static_cast<float>(static_cast<int32_t>(scaled)) / static_cast<float>(kTempoAtScale);
    }
    return kFallbackTempoBpm;
}

StepTracker::StepTracker(const HostProfile& host, double transportTempo, float sampleRate, float factor, float shuffle)
    : tempoSource_(host, transportTempo),
      timeInfo_(host.timeInfo),
      isBuzz_(host.product == "Buzz"),
      sampleRate_(sampleRate),
      shuffle_(shuffle),
      factorIndex_(factorIndexOf(factor)) {}

// Gives one decision for the whole block: the step at its start and, when a shuffle hold is
// running, the step before it for the first frames. The position for the next block is prepared at
// the end.
BlockSteps StepTracker::advance(const VstTimeInfo& time, int32_t frames) {
    const int32_t prevHostPos = hostPos_;
    const bool prevPlaying = playing_;
    tempo_ = tempoSource_.of(time, tempo_);
    if (timeInfo_) {
        // For Buzz hostPos_ never changes, so the position below is counted from the frames alone.
        if (!isBuzz_) hostPos_ = hostPosition(time.samplePos, hostPos_);
        playing_ = (time.flags & kVstTransportPlaying) != 0;
    }

    const int32_t patternLength = wrapMul(samplesPerBeat(tempo_, sampleRate_), factorIndex_);
    // A host position that moved sets the pattern position anew. One that stands still leaves it
    // to the frame count at the end, and starting or stopping then puts it back to 0.
    if (hostPos_ != prevHostPos) patternPos_ = truncRem(hostPos_, patternLength);
    else if (playing_ != prevPlaying) patternPos_ = 0;
    const int32_t step = truncDiv(patternPos_, patternLength / kSteps) & (kSteps - 1);
    const int32_t group = kShuffleGroupSize[factorIndex_];

    BlockSteps played{step, step, frames};
    // With a group of 4, steps 2 and 3 are the second half. A hold of 700 in blocks of 512 delays
    // the first block wholly and 188 frames of the next. The step here is at least 1, so step - 1
    // is never negative.
    if (shuffle_ != 0.0f && 2 * (step % group) >= group) {
        // Second half of a group: the step before plays while the hold lasts.
        const int32_t held = std::min(hold_, frames);
        hold_ -= held;
        if (held > 0) played = {step - 1, step, held};
    } else if (frames > 0) {
        // Each block in the first half loads the hold afresh, so it is full when the second half
        // begins.
        hold_ = shuffle_ == 0.0f ? 0 : shuffleHold(tempo_, shuffle_, sampleRate_);
    }
    if (hostPos_ == prevHostPos && frames > 0) patternPos_ = wrapAdd(patternPos_, frames);
    return played;
}

ExactStepTracker::ExactStepTracker(const HostProfile& host, double transportTempo, float sampleRate, float factor,
                                   float shuffle)
    : tempoSource_(host, transportTempo),
      timeInfo_(host.timeInfo),
      isBuzz_(host.product == "Buzz"),
      sampleRate_(sampleRate),
      shuffle_(shuffle),
      factorIndex_(factorIndexOf(factor)),
      group_(kShuffleGroupSize[factorIndex_]) {}

// Keeps an anchor and counts samples from it, so rounding errors do not add up over a long render.
// The returned runs live in a member and are overwritten by the next call.
const std::vector<StepRun>& ExactStepTracker::advance(const VstTimeInfo& time, int32_t frames) {
    tempo_ = tempoSource_.of(time, tempo_);
    const int32_t stepLength = truncDiv(wrapMul(samplesPerBeat(tempo_, sampleRate_), factorIndex_), kSteps);

    // Quarter notes per sample; a tempo or rate it cannot run at keeps the last good one.
    const double rate = static_cast<double>(tempo_) / (static_cast<double>(kSecondsPerMinute) * static_cast<double>(sampleRate_));
    const double increment = std::isfinite(rate) && rate > 0.0 ? rate : quartersPerSample_;

    // A stopped transport stands still: the clock runs free.
    const bool follows = !timeInfo_ || (time.flags & kVstTransportPlaying) != 0;
    std::optional<double> host;
    if (timeInfo_ && follows) {
        // The musical position is preferred; the sample position is converted only without it, and
        // not for Buzz.
        if (time.flags & kVstPpqPosValid) host = time.ppqPos;
        else if (!isBuzz_) host = time.samplePos * increment;
    }
    if (host && !std::isfinite(*host)) host.reset();

    // Taken before the rate changes below, so after a tempo change without a host position the
    // clock goes on from where the old rate had brought it.
    const double predicted = quartersAt(sinceAnchor_);
    if (!anchored_ || increment != quartersPerSample_) {
        anchor_ = host ? *host : (anchored_ ? predicted : 0.0);
        sinceAnchor_ = 0;
        quartersPerSample_ = increment;
        anchored_ = true;
    } else if (host && std::fabs(*host - predicted) > kResyncSamples * increment) {
        anchor_ = *host;
        sinceAnchor_ = 0;
    }

    runs_.clear();
    for (int32_t i = 0; i < frames; ++i) {
        int32_t step = stepAtQuarters(quartersAt(sinceAnchor_), factorIndex_);
        ++sinceAnchor_;
        if (shuffle_ != 0.0f && 2 * (step % group_) >= group_) {
            // Second half of a group: the step before plays while the hold lasts.
            if (hold_ > 0) {
                // The hold is used up one sample at a time, so the change to the later step can
                // fall anywhere inside a block.
                --hold_;
                --step;
            }
        } else {
            hold_ = shuffle_ == 0.0f ? 0 : musicalHold(shuffle_, stepLength);
        }
        // A run is opened only when the step changes: step 3 giving way to 4 at frame 200 yields
        // {0, 3} and {200, 4}. With frames at 0 the list is empty.
        if (runs_.empty() || runs_.back().step != step) runs_.push_back({i, step});
    }
    return runs_;
}
