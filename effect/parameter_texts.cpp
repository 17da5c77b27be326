/*
 * Turns a parameter index and value into the short texts a host shows, with one set of functions
 * for each edition, gathered into the two tables at the end that the edition records point to. The
 * stereo functions split the index space into consecutive ranges: globals, buttons, pattern
 * selectors, playing steps, stored steps and the filter switch. Their names, labels and displays
 * go through put, except for numbers too large for it, which float2string writes. No state is kept
 * between calls; results go only to the caller's buffers.
 */
#include "effect/parameter_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "effect/parameters.h"
#include "engine/filter_mode.h"
#include "engine/step_clock.h"
#include "vst/audio_effect.h"

namespace {

// Every text fits the 8 bytes the interface promises, whatever it is given.
void put(char* text, const char* value) {
    // Stops after 7 characters, so a longer value is cut and the zero lands at text[7] at the
    // latest.
    const size_t length = strnlen(value, kVstMaxParamStrLen - 1);
    std::memcpy(text, value, length);
    text[length] = 0;
}

// --- The classic -----------------------------------------------------------

const char* const kClassicNames[] = {"Attack", "Release", "Smooth", "Factor", "Shuffle",
                                     "Cutoff", "Rez",     "Pattern", "Filter"};

// Indices 0 to 8 have a name, the others give an empty text. strcpy has no bound, so a name in the
// table must stay within 7 characters.
void classicName(int32_t index, char* text) {
    if (index >= kMix && index <= kFilterMode) std::strcpy(text, kClassicNames[index]);
    else *text = 0;
}

void classicLabel(int32_t /*index*/, char* text) { *text = 0; }

void classicDisplay(int32_t /*index*/, float value, char* text) { AudioEffect::float2string(value, text); }

bool noProperties(int32_t /*index*/, VstParameterProperties& /*properties*/) { return false; }

// --- The Stereo edition ----------------------------------------------------

struct Global {
    const char* name;
    const char* label;
    const char* longLabel;
};

// Indexed directly by parameter, so the rows must keep the order of kMix to kFilterMode. A name
// over 7 characters would be cut by put.
constexpr Global kGlobals[] = {
    {"Mix", "%", "Dry/wet mix"},
    {"VSmooth", "ms", "Volume glide"},
    {"FSmooth", "ms", "Filter glide"},
    {"Length", "beats", "Pattern length in beats"},
    {"Shuffle", "%", "Shuffle"},
    {"Cutoff", "%", "Cutoff scale"},
    {"Reso", "%", "Resonance scale"},
    {"Pattern", "", "Selected pattern"},
    {"Mode", "", "Filter mode"},
};

constexpr Global kButtons[] = {
    {"Copy", "", "Copy pattern"},          {"Paste", "", "Paste pattern"},
    {"Clear", "", "Clear pattern"},        {"About", "", "About screen"},
    {"V Fill", "", "Fill volume lane"},    {"V Clear", "", "Clear volume lane"},
    {"V Inv", "", "Invert volume lane"},   {"C Fill", "", "Fill cutoff lane"},
    {"C Clear", "", "Clear cutoff lane"},  {"C Inv", "", "Invert cutoff lane"},
    {"R Fill", "", "Fill resonance lane"}, {"R Clear", "", "Clear resonance lane"},
    {"R Inv", "", "Invert resonance lane"},
};
// Catches a missing or extra row (22 - 9 = 13), but not two rows swapped against the enum order.
static_assert(sizeof kButtons / sizeof kButtons[0] == kSelectPattern0 - kCopyPattern);

constexpr char kLaneLetters[kNumLanes] = {'V', 'C', 'R'};
const char* const kLaneNames[kNumLanes] = {"Vol", "Cut", "Res"};
const char* const kLaneWords[kNumLanes] = {"volume", "cutoff", "resonance"};

// Takes in the ten pattern selectors too, 9 to 31 in all, so they display On or Off like the other
// buttons.
bool isButton(int32_t index) { return index >= kCopyPattern && index < kEditStep0; }
bool isStep(int32_t index) { return index >= kEditStep0 && index < kNumParams; }

void stereoName(int32_t index, char* text) {
    char buffer[32] = {};
    if (index >= kMix && index <= kFilterMode) {
        std::snprintf(buffer, sizeof buffer, "%s", kGlobals[index].name);
    } else if (index >= kCopyPattern && index < kSelectPattern0) {
        std::snprintf(buffer, sizeof buffer, "%s", kButtons[index - kCopyPattern].name);
    } else if (index >= kSelectPattern0 && index < kEditStep0) {
        std::snprintf(buffer, sizeof buffer, "Sel %d", static_cast<int>(index - kSelectPattern0));
    } else if (index >= kEditStep0 && index < kStoredStep0) {
        // Index 50 gives k = 18: lane 18 / 16 = 1 and step 18 % 16 + 1 = 3, so "Cut 3".
        const int32_t k = index - kEditStep0;
        std::snprintf(buffer, sizeof buffer, "%s %d", kLaneNames[k / kNumSteps], static_cast<int>(k % kNumSteps + 1));
    } else if (index >= kStoredStep0 && index < kNumParams) {
        const int32_t k = index - kStoredStep0;
        // Index 200 gives k = 120: pattern 2, e = 24, lane 1, step 9, so "P2 C9". Patterns count
        // from 0, steps from 1.
        const int32_t e = k % kStepsPerPattern;
        std::snprintf(buffer, sizeof buffer, "P%d %c%d", static_cast<int>(k / kStepsPerPattern),
                      kLaneLetters[e / kNumSteps], static_cast<int>(e % kNumSteps + 1));
    } else if (index == kFilterSwitch) {
        std::snprintf(buffer, sizeof buffer, "Filter");
    }
    // An index outside every range leaves the buffer zeroed, so the name comes out empty.
    put(text, buffer);
}

// Must split the index exactly as stereoName does, or a parameter's two labels would disagree.
// Text that exceeds size is cut by snprintf.
void stereoLongLabel(int32_t index, char* text, size_t size) {
    if (index >= kMix && index <= kFilterMode) {
        std::snprintf(text, size, "%s", kGlobals[index].longLabel);
    } else if (index >= kCopyPattern && index < kSelectPattern0) {
        std::snprintf(text, size, "%s", kButtons[index - kCopyPattern].longLabel);
    } else if (index >= kSelectPattern0 && index < kEditStep0) {
        std::snprintf(text, size, "Select pattern %d", static_cast<int>(index - kSelectPattern0));
    } else if (index >= kEditStep0 && index < kStoredStep0) {
        const int32_t k = index - kEditStep0;
        std::snprintf(text, size, "Playing pattern, %s, step %d", kLaneWords[k / kNumSteps],
                      static_cast<int>(k % kNumSteps + 1));
    } else if (index >= kStoredStep0 && index < kNumParams) {
        const int32_t k = index - kStoredStep0;
        const int32_t e = k % kStepsPerPattern;
        std::snprintf(text, size, "Pattern %d, %s, step %d", static_cast<int>(k / kStepsPerPattern),
                      kLaneWords[e / kNumSteps], static_cast<int>(e % kNumSteps + 1));
    } else if (index == kFilterSwitch) {
        std::snprintf(text, size, "Filter on/off");
    } else if (size > 0) {
        *text = 0;
    }
}

void stereoLabel(int32_t index, char* text) {
    if (index >= kMix && index <= kFilterMode) put(text, kGlobals[index].label);
    else if (isStep(index)) put(text, "%");
    else put(text, "");
}

// A whole number, or the classic's number form when it does not fit.
void putInteger(char* text, double value) {
    // The negated comparison sends NaN this way too; converting NaN or a value beyond int's range
    // below would be undefined.
    if (!(std::fabs(value) < 1e7)) {
        AudioEffect::float2string(static_cast<float>(value), text);
        return;
    }
    char buffer[32];
    // Drops the fraction instead of rounding: 0.999 as a percentage is 99.9 and shows 99, so 100
    // appears only once it is reached.
    std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(std::trunc(value)));
    put(text, buffer);
}

void stereoDisplay(int32_t index, float value, char* text) {
    switch (index) {
        case kVolumeSmooth:
        case kFilterSmooth: {
            // Values from 0 to 1 give about 5.6 to 566.9 ms, hence one decimal below 10 and whole
            // numbers from there on.
            const double ms = glideMilliseconds(value);
            char buffer[32];
            if (!std::isfinite(ms)) put(text, "-");
            else if (ms < 10.0) { std::snprintf(buffer, sizeof buffer, "%.1f", ms); put(text, buffer); }
            else putInteger(text, ms);
            return;
        }
        case kFactor: {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "x %d", static_cast<int>(factorIndexOf(value)));
            put(text, buffer);
            return;
        }
        // Spreads 0 to 1 over patterns 0 to 9, halves going up: 0.5 x 9 = 4.5 shows 5.
        case kPattern: putInteger(text, std::round(static_cast<double>(value) * (kNumPatterns - 1))); return;
        case kFilterMode: put(text, filterModeName(filterModeOf(value)).name); return;
        case kFilterSwitch: put(text, value >= kFilterOnThreshold ? "On" : "Off"); return;
        default: break;
    }
    // What is neither a button nor handled above is a percentage, globals and steps alike: 0.25
    // shows 25.
    if (isButton(index)) put(text, value >= 0.5f ? "On" : "Off");
    else putInteger(text, static_cast<double>(value) * 100.0);
}

bool stereoProperties(int32_t index, VstParameterProperties& p) {
    if (index < 0 || index >= kNumStereoParams) return false;
    // Has to come first: stepped and the switch case only OR their bits into flags, and the fields
    // not set here must read as zero.
    std::memset(&p, 0, sizeof p);
    stereoLongLabel(index, p.label, sizeof p.label);
    stereoName(index, p.shortLabel);
    // Declares a whole-number range moving by 1. The limits passed in below are inclusive, so the
    // pattern gets 0 to 9, the same numbers stereoDisplay shows.
    const auto stepped = [&p](int32_t low, int32_t high) {
        p.flags |= kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep;
        p.minInteger = low;
        p.maxInteger = high;
        p.stepInteger = 1;
        p.largeStepInteger = 1;
    };
    if (index == kFactor) stepped(kMinFactorIndex, kMaxFactorIndex);
    else if (index == kPattern) stepped(0, kNumPatterns - 1);
    else if (index == kFilterMode) stepped(0, kNumFilterModes - 1);
    else if (index == kFilterSwitch || isButton(index)) p.flags |= kVstParameterIsSwitch;
    return true;
}

}  // namespace

void stereoStatusText(int32_t index, float value, char* text) {
    char display[kVstMaxParamStrLen];
    char label[kVstMaxParamStrLen];
    stereoDisplay(index, value, display);
    stereoLabel(index, label);
    // Only these two units are appended; "beats" is left out, as the display already reads like "x
    // 4". At most 7 characters and " ms" are written, well within 32 bytes.
    if (std::strcmp(label, "%") == 0) std::snprintf(text, 32, "%s%%", display);
    else if (std::strcmp(label, "ms") == 0) std::snprintf(text, 32, "%s ms", display);
    else std::snprintf(text, 32, "%s", display);
}

double glideMilliseconds(float smooth) noexcept {
    constexpr double kReferenceRate = 44100.0;
    // The 1.01 keeps the divisor above zero at full smoothing: 0 gives 1000 / (0.00404 x 44100) =
    // 5.6 ms, 1 gives 1000 / (0.00004 x 44100) = 566.9 ms.
    const double perSample = (1.01 - static_cast<double>(std::clamp(smooth, 0.0f, 1.0f))) * 0.004;
    return 1000.0 / (perSample * kReferenceRate);
}

const ParameterTexts kClassicParameterTexts{classicName, classicLabel, classicDisplay, noProperties};
const ParameterTexts kStereoParameterTexts{stereoName, stereoLabel, stereoDisplay, stereoProperties};
