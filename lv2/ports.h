// The ports of the LV2 edition and how a control port's value becomes the
// program's: the plug-in and the Turtle generator read the same table.
#pragma once

#include <cmath>
#include <cstdint>

#include "effect/parameters.h"
#include "engine/filter_mode.h"
#include "engine/step_clock.h"

enum Lv2Port : uint32_t {
    kPortInLeft = 0,
    kPortInRight,
    kPortOutLeft,
    kPortOutRight,
    kPortControl,  // atom input: patch messages and the host's time
    kPortNotify,   // atom output: what changed
    kPortStep,     // control output: the step being played, 1 to 16
    kPortFirstControl,
};

// How a port's value maps onto the parameter's 0 to 1.
enum class PortScale {
    Unit,      // the parameter's own value
    Percent,   // 0 to 100
    Beats,     // the pattern length, 1 to 12 beats
    Mode,      // the filter mode's index, LP1 to band
    Toggle,    // 0 or 1
    Pattern,   // the selected pattern, 0 to 9
};

struct ControlPort {
    int32_t parameter;  // ParameterIndex or kFilterSwitch
    const char* symbol;
    PortScale scale;
};

inline constexpr ControlPort kControlPorts[] = {
    {kMix, "mix", PortScale::Percent},
    {kVolumeSmooth, "volume_glide", PortScale::Unit},
    {kFilterSmooth, "filter_glide", PortScale::Unit},
    {kFactor, "length", PortScale::Beats},
    {kShuffle, "shuffle", PortScale::Percent},
    {kCutoff, "cutoff", PortScale::Percent},
    {kResonance, "resonance", PortScale::Percent},
    {kFilterMode, "mode", PortScale::Mode},
    {kFilterSwitch, "filter", PortScale::Toggle},
    {kPattern, "pattern", PortScale::Pattern},
};
inline constexpr uint32_t kNumControlPorts = sizeof kControlPorts / sizeof kControlPorts[0];
inline constexpr uint32_t kNumPorts = kPortFirstControl + kNumControlPorts;

inline constexpr float kPercentScale = 100.0f;

struct PortRange {
    float minimum;
    float maximum;
};

constexpr PortRange portRange(PortScale s) noexcept {
    switch (s) {
        case PortScale::Percent: return {0.0f, kPercentScale};
        case PortScale::Beats: return {static_cast<float>(kMinFactorIndex), static_cast<float>(kMaxFactorIndex)};
        case PortScale::Mode: return {0.0f, static_cast<float>(kNumFilterModes - 1)};
        case PortScale::Pattern: return {0.0f, static_cast<float>(kNumPatterns - 1)};
        case PortScale::Unit:
        case PortScale::Toggle: break;
    }
    return {0.0f, 1.0f};
}

// A port value held inside its range; not-a-number takes the minimum.
inline float heldPortValue(PortScale s, float v) noexcept {
    const PortRange r = portRange(s);
    if (!(v >= r.minimum)) return r.minimum;
    return v > r.maximum ? r.maximum : v;
}

// The whole number an integer port stands for.
inline int32_t portInteger(PortScale s, float v) noexcept {
    return static_cast<int32_t>(std::lround(heldPortValue(s, v)));
}

// The parameter value of a port value (not for Pattern, which is an index).
inline float parameterOf(PortScale s, float portValue) noexcept {
    const float v = heldPortValue(s, portValue);
    switch (s) {
        case PortScale::Percent: return v / kPercentScale;
        case PortScale::Beats: return factorForBeats(portInteger(s, v));
        case PortScale::Mode: return kFilterModeNames[portInteger(s, v)].value;
        case PortScale::Toggle: return v >= kFilterOnThreshold ? 1.0f : 0.0f;
        case PortScale::Unit:
        case PortScale::Pattern: break;
    }
    return v;
}

// The port value that gives a parameter value; a Percent value is found
// whose division by 100 gives back the parameter's very bits.
inline float portValueOf(PortScale s, float parameter) noexcept {
    switch (s) {
        case PortScale::Percent: {
            const float first = parameter * kPercentScale;
            float up = first;
            float down = first;
            for (int i = 0; i < 8; ++i) {
                if (up / kPercentScale == parameter) return up;
                if (down / kPercentScale == parameter) return down;
                up = std::nextafter(up, INFINITY);
                down = std::nextafter(down, -INFINITY);
            }
            return first;
        }
        case PortScale::Beats: return static_cast<float>(factorIndexOf(parameter));
        case PortScale::Mode: return static_cast<float>(static_cast<int32_t>(filterModeOf(parameter)));
        case PortScale::Toggle: return parameter >= kFilterOnThreshold ? 1.0f : 0.0f;
        case PortScale::Unit:
        case PortScale::Pattern: break;
    }
    return parameter;
}
