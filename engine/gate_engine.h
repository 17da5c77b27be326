// The audio engine of one instance: the step clock, the glides, the filter
// section and the noise, and the block routine that runs them. It takes
// plain values (the program's, the host's time, buffers) and knows no host.
#pragma once

#include <cstdint>

#include "core/shared.h"
#include "engine/edition.h"
#include "engine/exact_clock.h"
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
    // Which edition's chain the block routine runs; the classic's until set.
    void setEdition(const EngineEdition& e) noexcept { edition = e; }
    const EngineEdition& getEdition() const noexcept { return edition; }

    // Start values of a new instance.
    void reset() noexcept;
    void resetFilter() noexcept {
        filter.reset();
        filterRight.reset();
    }

    // One block. The classic: the first input channel through the chain to
    // the first output; the second output is silent (replacing) or left
    // alone (accumulating). Stereo: each channel through its own filter, with
    // one clock and one set of glides. The step being played goes to playingStep. Stored
    // values that are not finite play as their defaults, and an output sample
    // that would not be finite is written as 0.0.
    void processBlock(const ProgramValues& program, const HostTime& time, float sampleRate,
                      const AudioBuffers& buffers, OutputMode mode, Shared<int32_t>& playingStep) noexcept;
    // The same block through the chain one sample at a time, whatever the
    // buffers: the reference that the block routine's runs must match.
    void processBlockPerSample(const ProgramValues& program, const HostTime& time, float sampleRate,
                               const AudioBuffers& buffers, OutputMode mode, Shared<int32_t>& playingStep) noexcept;

    StepClock clock;
    ExactClock exactClock;  // the clock of editions with exact timing
    StepGlides glides;
    FilterSection filter;       // the first channel's
    FilterSection filterRight;  // the second channel's, in stereo editions
    NoiseSource noise;

private:
    // The clock, the glide rates and the tuning at the start of a block.
    template <EngineEdition E>
    void startBlock(const ProgramValues& program, const HostTime& time, float sampleRate) noexcept;
    // The block in runs of one step, as each edition plays it.
    template <EngineEdition E>
    void runBlock(const ProgramValues& program, const HostTime& time, float sampleRate, const AudioBuffers& buffers,
                  OutputMode mode, Shared<int32_t>& playingStep) noexcept;
    // The chain one sample at a time, as each edition plays it: for buffers
    // that overlap in part.
    template <EngineEdition E>
    void perSample(const ProgramValues& program, const AudioBuffers& buffers, OutputMode mode,
                   Shared<int32_t>& playingStep) noexcept;

    EngineEdition edition = kClassicEngine;
    RateTuning tuning;  // of the rate the filters' coefficients were made for
};
