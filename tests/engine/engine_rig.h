// One engine and what a plug-in's glue hands it every block: the program's
// values, the host's time and the sample rate. The tests change them between
// blocks the way a host and a user would.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gate_engine.h"
#include "tests/support/buffers.h"

class EngineRig {
public:
    // A playing host at 120 beats per minute, at song position 0, 44100 Hz.
    EngineRig() {
        engine.reset();
        time.hasTempo = true;
        time.tempo = 120.0;
        time.hasSamplePos = true;
        time.samplePos = 0.0;
        time.hasTransport = true;
        time.playing = true;
    }

    // Every step of one lane of the working pattern.
    void setLane(int32_t lane, float value) {
        for (int32_t step = 0; step < kNumSteps; ++step) program.working.at(lane, step) = value;
    }

    void processBlock(const AudioBuffers& buffers, OutputMode mode) {
        engine.processBlock(program, time, sampleRate, buffers, mode, playingStep);
    }
    void process(float* const* in, float* const* out, int32_t frames) {
        processBlock(AudioBuffers{in, out, frames}, OutputMode::Accumulating);
    }
    void processReplacing(float* const* in, float* const* out, int32_t frames) {
        processBlock(AudioBuffers{in, out, frames}, OutputMode::Replacing);
    }
    void process(Buffers& b, int32_t frames) { process(b.inputs(), b.outputs(), frames); }
    void processReplacing(Buffers& b, int32_t frames) { processReplacing(b.inputs(), b.outputs(), frames); }

    int32_t step() const { return playingStep; }

    ProgramValues program;
    HostTime time;
    float sampleRate = 44100.0f;
    GateEngine engine;
    Shared<int32_t> playingStep = 0;
};

// Runs `frames` samples one block of one sample at a time, accumulating onto
// silence (so without noise), dry samples from `input` (by index in the
// render), and returns channel 0.
template <typename Input>
std::vector<float> renderSamples(EngineRig& rig, int32_t frames, Input input) {
    std::vector<float> result(static_cast<size_t>(frames));
    Buffers b(1);
    for (int32_t n = 0; n < frames; ++n) {
        b.in0[0] = input(n);
        b.out0[0] = 0.0f;
        rig.process(b, 1);
        result[static_cast<size_t>(n)] = b.out0[0];
    }
    return result;
}
