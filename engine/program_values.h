// What the engine reads of the current program: the eight global values and
// the working pattern. The effect's program record extends it.
#pragma once

#include "core/shared.h"
#include "core/step_pattern.h"

// A new program's values.
constexpr float kDefaultMix = 1.0f;
constexpr float kDefaultVolumeSmooth = 0.0f;
constexpr float kDefaultFilterSmooth = 0.0f;
constexpr float kDefaultFactor = 0.0f;
constexpr float kDefaultShuffle = 0.0f;
constexpr float kDefaultCutoff = 1.0f;
constexpr float kDefaultResonance = 0.0f;
constexpr float kDefaultFilterMode = 1.0f;

// Another thread may write any field at any time: the block routine reads
// mix, filterMode, shuffle, cutoff, resonance and the lanes for every sample,
// factor and the two smoothings once per block.
struct ProgramValues {
    Shared<float> mix = kDefaultMix;
    Shared<float> volumeSmooth = kDefaultVolumeSmooth;
    Shared<float> filterSmooth = kDefaultFilterSmooth;
    Shared<float> factor = kDefaultFactor;
    Shared<float> shuffle = kDefaultShuffle;
    Shared<float> cutoff = kDefaultCutoff;
    Shared<float> resonance = kDefaultResonance;
    Shared<float> filterMode = kDefaultFilterMode;
    StepPattern working;

    ProgramValues() noexcept { working.setDefaults(); }
};
