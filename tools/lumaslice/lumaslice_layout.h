// What the host tool knows of Lumaslice's parameter layout. The tool drives
// plug-ins through the VST 2 interface only, so these are an outside host's
// copies of the published index layout, kept together in this one header.
#pragma once

#include <cstdint>

namespace layout {
constexpr int32_t kMix = 0;
constexpr int32_t kVolumeSmooth = 1;
constexpr int32_t kFilterSmooth = 2;
constexpr int32_t kFactor = 3;
constexpr int32_t kShuffle = 4;
constexpr int32_t kCutoff = 5;
constexpr int32_t kResonance = 6;
constexpr int32_t kPattern = 7;
constexpr int32_t kFilterMode = 8;
constexpr int32_t kPatternSteps = 16;
constexpr int32_t kPatternLanes = 3;  // volume, cutoff, resonance
constexpr int32_t kPatternValues = kPatternLanes * kPatternSteps;
constexpr int32_t kWorkingPattern = 32;  // lane 0, step 0 of the pattern being played
constexpr int32_t kPrograms = 30;
// The Stereo edition only: the filter on (>= 0.5) or bypassed.
constexpr int32_t kFilterOn = 560;
constexpr float kFilterOnValue = 1.0f;
constexpr float kFilterOffValue = 0.0f;

constexpr int32_t stepIndex(int32_t lane, int32_t step) { return kWorkingPattern + lane * kPatternSteps + step; }
}  // namespace layout
