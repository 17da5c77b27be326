// The block routine: the whole per-sample chain, in the order it runs.
#include "engine/gate_engine.h"

namespace {

constexpr float kInputOffset = 0.0001f;  // keeps the filters fed through silence
constexpr float kNoiseScale = 0.0000004f;  // noise 0.0 to 0.0131068

inline float clip(float wet) noexcept {
    if (wet > 1.0f) return 1.0f;
    if (wet < -1.0f) return -1.0f;
    return wet;
}

}  // namespace

void GateEngine::reset() noexcept {
    clock.reset();
    glides.reset();
    filter = FilterSection{};
    noise.reset();
}

void GateEngine::processBlock(const ProgramValues& program, const HostTime& time, float sampleRate,
                              const AudioBuffers& buffers, OutputMode mode, Shared<int32_t>& playingStep) noexcept {
    clock.takeHostTime(time);
    clock.startBlock(program.factor, sampleRate);
    glides.updateRates(program.volumeSmooth, program.filterSmooth);

    // Each sample is read before it is written, so in-place buffers work.
    const float* in = buffers.inputs ? buffers.inputs[0] : nullptr;
    float* out0 = buffers.outputs ? buffers.outputs[0] : nullptr;
    float* out1 = buffers.outputs ? buffers.outputs[1] : nullptr;
    const bool replacing = mode == OutputMode::Replacing;
    const StepPattern& lanes = program.working;
    // The stages run on local copies: the output buffers are floats too, and
    // writing them would otherwise force every state value back to memory.
    StepClock stepClock = clock;
    StepGlides smoothing = glides;
    FilterSection filterSection = filter;
    NoiseSource noiseSource = noise;

    for (int32_t i = 0; i < buffers.frames; ++i) {
        const float dry = in ? in[i] : 0.0f;
        float x = dry + kInputOffset;
        const int32_t step = stepClock.step(program.shuffle);
        playingStep = step;
        smoothing.glideFilter(lanes.at(kLaneCutoff, step), program.cutoff, lanes.at(kLaneResonance, step),
                              program.resonance);
        x = filterSection.step(x, smoothing.curCutoff, smoothing.curResonance, program.filterMode);
        smoothing.glideVolume(lanes.at(kLaneVolume, step));
        const float wet = clip(smoothing.curVolume * x);
        const float mix = program.mix;
        const float m = (1.0f - mix) * dry + mix * wet;
        if (replacing) {
            const float noiseSample = static_cast<float>(noiseSource.next()) * kNoiseScale;
            if (out0) out0[i] = m + noiseSample;
            if (out1) out1[i] = 0.0f;
        } else if (out0) {
            out0[i] = out0[i] + m;
        }
    }

    clock = stepClock;
    glides = smoothing;
    filter = filterSection;
    noise = noiseSource;

    clock.endBlock(buffers.frames);
}
