// The program store and the one index space through which the host, the
// editor's control tags and the effect itself reach every program value.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/shared.h"
#include "core/step_pattern.h"
#include "engine/program_values.h"

constexpr int32_t kNumPrograms = 30;
constexpr int32_t kNumPatterns = 10;
constexpr int32_t kNumParams = 560;
// The last index of the space is not announced to the host.
constexpr int32_t kNumHostParams = kNumParams - 1;
// The Stereo edition's "Filter" switch follows the classic's space, so the
// classic's indices and banks keep their meaning.
constexpr int32_t kFilterSwitch = kNumParams;
constexpr int32_t kNumStereoParams = kNumParams + 1;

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

// A program's name, which hosts set and read from any threads. A reader
// copies it again when a write overlapped its copy, so it never sees half of
// one name and half of another; readers never wait on a lock.
class ProgramName {
public:
    ProgramName() noexcept;  // "Init"
    // Keeps at most kProgramNameSize - 1 characters.
    void set(const char* text) noexcept;
    // The whole name with its zero.
    void get(char (&out)[kProgramNameSize]) const noexcept;
    std::string text() const;

private:
    static constexpr int kWords = kProgramNameSize / 4;
    std::atomic<uint32_t> sequence_{0};  // odd while a write is under way
    std::atomic<uint32_t> words_[kWords];
};

// One program: what the engine plays, and the stored patterns and the name.
struct ProgramRecord : ProgramValues {
    Shared<int32_t> patternIndex = 0;  // 0 to 9
    StepPattern stored[kNumPatterns];
    ProgramName name;

    ProgramRecord() noexcept;
};
