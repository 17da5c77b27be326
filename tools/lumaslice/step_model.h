// Which of the 16 steps Lumaslice plays, worked out from what the host tells
// it (time info, tempoAt, product string, canDo answers) by the rules of its
// step clock, shuffle holds included. The effect reports its step through no
// VST 2 request, so the picture's step strip comes from this model; a test
// holds it against the step the effect itself reports.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/lumaslice/plugin_host.h"

// The clock's fixed numbers, as the effect defines them.
namespace stepclock {
constexpr int32_t kSteps = 16;
constexpr float kFallbackTempoBpm = 126.0f;  // no tempo from the host at all
constexpr double kTempoAtScale = 10000.0;    // tempoAt answers beats per minute x 10000
constexpr float kSecondsPerMinute = 60.0f;
constexpr int32_t kMinFactorIndex = 1;
constexpr int32_t kMaxFactorIndex = 12;
constexpr float kFactorScale = 11.0f;  // factor 0..1 -> 1..12 beats per pattern
constexpr float kHoldScale = 0.0005f;  // shuffle hold = tempo x shuffle x rate x this
// Shuffle group size in steps, by beats per pattern.
constexpr int32_t kShuffleGroupSize[kMaxFactorIndex + 1] = {0, 8, 4, 4, 2, 2, 1, 1, 1, 1, 1, 1, 1};

int32_t factorIndexOf(float factor);
// trunc(60 / tempo x rate) in float; 0 when that is no positive int32.
int32_t samplesPerBeat(float tempoBpm, float sampleRate);
// A song position truncated toward zero, low 32 bits; a position that is not
// finite keeps `previous`.
int32_t hostPosition(double samplePos, int32_t previous);
int32_t shuffleHold(float tempoBpm, float shuffle, float sampleRate);

// The Stereo edition's clock.
constexpr double kResyncSamples = 0.5;        // host position this far off the own count: follow the host
constexpr float kMusicalHoldPerStep = 0.5f;   // shuffle 1.0 holds half a step
constexpr double kLargestStepCount = 0x1p62;  // beyond, no fraction is left: step 0
// trunc(shuffle x step length x 1/2) in float, 0 when not positive.
int32_t musicalHold(float shuffle, int32_t stepLength);
// floor(quarters x 16 / beats per pattern) mod 16.
int32_t stepAtQuarters(double quarters, int32_t factorIndex);
}  // namespace stepclock

// What one block played: the step from `frame` on, and, when a shuffle hold
// ran out inside the block, the step after it.
struct BlockSteps {
    int32_t first = 0;
    int32_t second = 0;
    int32_t secondFrom = 0;  // frames into the block; equals the block length when one step played
};

// The tempo the effect takes from a host, by the host's kind.
class HostTempo {
public:
    HostTempo(const HostProfile& host, double transportTempo);
    // The tempo of a block with this time information; `previous` stays when
    // the host gives time information without a valid tempo.
    float of(const VstTimeInfo& time, float previous) const;

private:
    bool timeInfo_, sendsTimeInfo_, hasTempoAt_, answersTempoAt_;
};

class StepTracker {
public:
    // `transportTempo` is what the host answers to tempoAt while the effect
    // is constructed; factor and shuffle are the program's, constant over a render.
    StepTracker(const HostProfile& host, double transportTempo, float sampleRate, float factor, float shuffle);

    // One block of `frames` frames with the time information the host gave it.
    BlockSteps advance(const VstTimeInfo& time, int32_t frames);

    int32_t factorIndex() const { return factorIndex_; }
    float tempo() const { return tempo_; }

private:
    HostTempo tempoSource_;
    bool timeInfo_, isBuzz_;
    float sampleRate_, shuffle_;
    int32_t factorIndex_;
    float tempo_ = stepclock::kFallbackTempoBpm;
    int32_t hostPos_ = 0;
    bool playing_ = false;
    int32_t patternPos_ = 0;
    int32_t hold_ = 0;
};

// One step played from `from` frames into a block on.
struct StepRun {
    int32_t from;
    int32_t step;
};

// The Stereo edition's step clock: every sample's step from a count of
// quarter notes that follows the host's position only when it strays.
class ExactStepTracker {
public:
    ExactStepTracker(const HostProfile& host, double transportTempo, float sampleRate, float factor, float shuffle);

    // The runs of one block, the first from frame 0; valid until the next call.
    const std::vector<StepRun>& advance(const VstTimeInfo& time, int32_t frames);

    int32_t factorIndex() const { return factorIndex_; }
    float tempo() const { return tempo_; }

private:
    double quartersAt(int64_t sample) const { return anchor_ + static_cast<double>(sample) * quartersPerSample_; }

    HostTempo tempoSource_;
    bool timeInfo_, isBuzz_;
    float sampleRate_, shuffle_;
    int32_t factorIndex_;
    int32_t group_;
    float tempo_ = stepclock::kFallbackTempoBpm;
    bool anchored_ = false;
    double anchor_ = 0.0;  // quarter notes at the anchor sample
    int64_t sinceAnchor_ = 0;
    double quartersPerSample_ = 0.0;
    int32_t hold_ = 0;
    std::vector<StepRun> runs_;
};
