// What a render sets on a plug-in before the audio starts: parameters by
// index or name, a pattern given as text, a program or bank file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tools/lumaslice/lumaslice_layout.h"
#include "tools/lumaslice/plugin_host.h"

constexpr int kPatternSteps = layout::kPatternSteps;
constexpr int kPatternLanes = layout::kPatternLanes;

// "NAME=VALUE" → parameter index and value. NAME is an index, a parameter name
// (case-insensitive) or, for Lumaslice, one of the musical aliases.
struct ParameterSetting {
    int32_t index;
    float value;
};
// VST 2 values lie in 0..1; others are refused unless `force`.
ParameterSetting parseParameterSetting(PluginInstance& plugin, const std::string& text, bool force = false);
std::string parameterAliasesHelp();

// "vol=1010101010101010;cut=1,0.5,...;res=0.2" → values per lane (unset lanes empty).
using PatternText = std::array<std::optional<std::array<float, kPatternSteps>>, kPatternLanes>;
PatternText parsePatternText(const std::string& text);
void applyPattern(PluginInstance& plugin, const PatternText& pattern);
const char* patternSyntaxHelp();

// Loads an fxp (into the current program) or an fxb (all programs) through the
// parameters, or through the chunk requests for plug-ins that use chunks.
// Returns a note for the user (for example a different unique ID) or "".
std::string loadPresetFile(PluginInstance& plugin, const std::string& path);
