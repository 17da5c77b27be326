// The program store and the one index space through which the host, the
// editor's control tags and the effect itself reach every program value.
#pragma once

#include <cstdint>

#include "core/shared.h"
#include "core/step_pattern.h"
#include "engine/program_values.h"

constexpr int32_t kNumPrograms = 30;
constexpr int32_t kNumPatterns = 10;
constexpr int32_t kNumParams = 560;
// The last index of the space is not announced to the host.
constexpr int32_t kNumHostParams = kNumParams - 1;

// Lane argument of fillLane that resets all three lanes to their defaults.
constexpr int32_t kWholePattern = 255;

enum ParameterIndex : int32_t {
    kMix = 0,
    kVolumeSmooth,
    kFilterSmooth,
    kFactor,
    kShuffle,
    kCutoff,
    kResonance,
    kPattern,
    kFilterMode,
    // Button tags: the editor's buttons, no storage.
    kCopyPattern,
    kPastePattern,
    kClearPattern,
    kAbout,
    kVolumeFill,
    kVolumeClear,
    kVolumeInvert,
    kCutoffFill,
    kCutoffClear,
    kCutoffInvert,
    kResonanceFill,
    kResonanceClear,
    kResonanceInvert,
    kSelectPattern0 = 22,                               // + pattern, 22 to 31
    kEditStep0 = kSelectPattern0 + kNumPatterns,        // + lane * 16 + step, 32 to 79
    kStoredStep0 = kEditStep0 + kStepsPerPattern,       // + pattern * 48 + lane * 16 + step, 80 to 559
    kParameterCount = kStoredStep0 + kNumPatterns * kStepsPerPattern,
};
static_assert(kEditStep0 == 32 && kStoredStep0 == 80 && kParameterCount == kNumParams);

constexpr int kProgramNameSize = 24;  // 23 characters and the zero

// One program: what the engine plays, and the stored patterns and the name.
struct ProgramRecord : ProgramValues {
    Shared<int32_t> patternIndex = 0;  // 0 to 9
    StepPattern stored[kNumPatterns];
    char name[kProgramNameSize] = "Init";

    ProgramRecord() noexcept;
};
