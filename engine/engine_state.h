// The per-instance state of the audio engine, one small value type per stage.
#pragma once

#include "engine/filter_section.h"
#include "engine/noise_source.h"
#include "engine/step_clock.h"
#include "engine/step_smoothing.h"
