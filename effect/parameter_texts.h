// The parameter texts of both editions. The classic names nine parameters
// and shows every value as its plain number; the Stereo edition names every
// parameter within the interface's 7 characters and shows values in units.
#pragma once

#include <cstdint>

#include "effect/edition.h"

extern const ParameterTexts kClassicParameterTexts;
extern const ParameterTexts kStereoParameterTexts;

// The Stereo edition's status panel: a parameter's display with its unit when
// that is "%" or "ms" ("50%", "5.6 ms"). The buffer holds at least 32 bytes.
void stereoStatusText(int32_t index, float value, char* text);

// The milliseconds a full glide (0 to 1) takes with a smoothing value: the
// classic's 1 / ((1.01 - v) x 0.004) samples at 44.1 kHz, which the Stereo
// edition keeps at every rate.
double glideMilliseconds(float smooth) noexcept;
