// The URIs of the LV2 edition: the plug-in, its UI, its parameters and the
// keys of its state. The plug-in, the Turtle generator, the render host and
// the tests take them from here.
#pragma once

#include <cstdint>
#include <string>

#include "core/step_pattern.h"

namespace lv2uri {

inline constexpr const char* kPlugin = "urn:quillhaven:lumaslice:stereo";
inline constexpr const char* kUi = "urn:quillhaven:lumaslice:stereo#ui";
#define LUMASLICE_LV2_NS "urn:quillhaven:lumaslice:stereo#"

// The working pattern's 48 steps, one float parameter each: volume1..16,
// cutoff1..16, resonance1..16.
inline constexpr const char* kLanePrefix[kNumLanes] = {LUMASLICE_LV2_NS "volume", LUMASLICE_LV2_NS "cutoff",
                                                       LUMASLICE_LV2_NS "resonance"};
// A stored pattern as one vector of 48 floats (lane * 16 + step): pattern0..9.
inline constexpr const char* kPatternPrefix = LUMASLICE_LV2_NS "pattern";
inline constexpr const char* kName = LUMASLICE_LV2_NS "name";
inline constexpr const char* kClipboard = LUMASLICE_LV2_NS "clipboard";
// A pattern operation, by the editor's button tag (copy, paste, clear, the lanes' fill, clear, invert).
inline constexpr const char* kOperation = LUMASLICE_LV2_NS "operation";

// State keys beyond the parameters above.
inline constexpr const char* kStateVersion = LUMASLICE_LV2_NS "stateVersion";
inline constexpr const char* kWorking = LUMASLICE_LV2_NS "working";
inline constexpr const char* kStored = LUMASLICE_LV2_NS "stored";
inline constexpr const char* kSelected = LUMASLICE_LV2_NS "selected";
// The editor's size in percent, an atom:Int: the instance's, not the program's,
// so presets leave it alone. The UI sets it with patch:Set and hears it back.
inline constexpr const char* kEditorZoom = LUMASLICE_LV2_NS "editorZoom";

// The presets: urn:quillhaven:lumaslice:stereo:preset:01 to :30, characters
// every host takes in a URI on its command line.
inline std::string preset(int32_t number) {
    char digits[8];
    digits[0] = static_cast<char>('0' + number / 10 % 10);
    digits[1] = static_cast<char>('0' + number % 10);
    digits[2] = 0;
    return std::string(kPlugin) + ":preset:" + digits;
}

inline std::string stepParameter(int32_t element) {
    return std::string(kLanePrefix[element / kNumSteps]) + std::to_string(element % kNumSteps + 1);
}

inline std::string patternParameter(int32_t pattern) { return kPatternPrefix + std::to_string(pattern); }

}  // namespace lv2uri

// The state's layout; a state of any other version is refused.
inline constexpr int32_t kLv2StateVersion = 1;
