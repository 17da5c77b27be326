// The audio engine of one instance: the step clock, the glides, the filter
// section and the noise, and the block routine that runs them. It takes
// plain values (the program's, the host's time, buffers) and knows no host.
#pragma once

#include <cstdint>

#include "core/shared.h"
#include "engine/filter_section.h"
#include "engine/host_time.h"
#include "engine/noise_source.h"
#include "engine/program_values.h"
#include "engine/step_clock.h"
#include "engine/step_smoothing.h"

enum class OutputMode { Replacing, Accumulating };

// Two channels in and two out, as a host passes them. A null array or
// channel of the input reads as silence; a null output is not written.
struct AudioBuffers {
    const float* const* inputs = nullptr;
    float* const* outputs = nullptr;
    int32_t frames = 0;  // none written when 0 or negative
};

class GateEngine {
public:
    // Start values of a new instance.
    void reset() noexcept;
    void resetFilter() noexcept { filter.reset(); }

    // One block: the first input channel through the chain to the first
    // output; the second output is silent (replacing) or left alone
    // (accumulating). The step being played goes to playingStep. Stored
    // values that are not finite play as their defaults, and an output sample
    // that would not be finite is written as 0.0.
    void processBlock(const ProgramValues& program, const HostTime& time, float sampleRate,
                      const AudioBuffers& buffers, OutputMode mode, Shared<int32_t>& playingStep) noexcept;

    StepClock clock;
    StepGlides glides;
    FilterSection filter;
    NoiseSource noise;

private:
    // The chain one sample at a time, for buffers that overlap in part.
    void perSample(const ProgramValues& program, const AudioBuffers& buffers, OutputMode mode,
                   Shared<int32_t>& playingStep) noexcept;
};
