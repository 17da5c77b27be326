// The 16 steps of a pattern, each with a volume, a cutoff and a resonance:
// what the program store holds, the engine plays and the editor shows.
#pragma once

#include <cstdint>

#include "core/shared.h"

constexpr int32_t kNumSteps = 16;
constexpr int32_t kNumLanes = 3;
constexpr int32_t kStepsPerPattern = kNumLanes * kNumSteps;  // 48

constexpr int32_t kLaneVolume = 0;
constexpr int32_t kLaneCutoff = 1;
constexpr int32_t kLaneResonance = 2;

constexpr float kDefaultVolumeStep = 1.0f;
constexpr float kDefaultCutoffStep = 1.0f;
constexpr float kDefaultResonanceStep = 0.0f;

// 48 step values, element lane * 16 + step. Shared: the audio thread reads
// them sample by sample while the user edits them.
struct StepPattern {
    Shared<float> value[kStepsPerPattern];

    Shared<float>& at(int32_t lane, int32_t step) noexcept { return value[lane * kNumSteps + step]; }
    const Shared<float>& at(int32_t lane, int32_t step) const noexcept { return value[lane * kNumSteps + step]; }

    void setDefaults() noexcept {
        for (int32_t step = 0; step < kNumSteps; ++step) {
            at(kLaneVolume, step) = kDefaultVolumeStep;
            at(kLaneCutoff, step) = kDefaultCutoffStep;
            at(kLaneResonance, step) = kDefaultResonanceStep;
        }
    }
};
