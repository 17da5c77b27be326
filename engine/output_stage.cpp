// The host's audio entry points and the block routine: the whole per-sample
// chain, in the order it runs.
#include "effect/gate_effect.h"

namespace {

constexpr float kInputOffset = 0.0001f;  // keeps the filters fed through silence
constexpr float kNoiseScale = 0.0000004f;  // noise 0.0 to 0.0131068

inline float clip(float wet) noexcept {
    if (wet > 1.0f) return 1.0f;
    if (wet < -1.0f) return -1.0f;
    return wet;
}

}  // namespace

void GateEffect::resetFilterState() { filter.reset(); }

void GateEffect::process(float** inputs, float** outputs, int32_t sampleFrames) {
    replacingMode = 0.0f;
    processBlock(inputs, outputs, sampleFrames);
}

void GateEffect::processReplacing(float** inputs, float** outputs, int32_t sampleFrames) {
    replacingMode = 1.0f;
    processBlock(inputs, outputs, sampleFrames);
}

void GateEffect::processBlock(float** inputs, float** outputs, int32_t sampleFrames) {
    ProgramRecord& program = currentRecord();
    fetchTimeInfo();
    clock.startBlock(program.factor, sampleRate);
    glides.updateRates(program.volumeSmooth, program.filterSmooth);

    // A missing input reads as silence, a missing output is not written. Each
    // sample is read before it is written, so in-place buffers work.
    const float* in = inputs ? inputs[0] : nullptr;
    float* out0 = outputs ? outputs[0] : nullptr;
    float* out1 = outputs ? outputs[1] : nullptr;
    const bool replacing = replacingMode == 1.0f;
    const StepPattern& lanes = program.working;
    // The stages run on local copies: the output buffers are floats too, and
    // writing them would otherwise force every state value back to memory.
    StepClock stepClock = clock;
    StepGlides smoothing = glides;
    FilterState filterSection = filter;
    NoiseSource noiseSource = noise;

    for (int32_t i = 0; i < sampleFrames; ++i) {
        const float dry = in ? in[i] : 0.0f;
        float x = dry + kInputOffset;
        const int32_t step = stepClock.step(program.shuffle);
        currentStep = step;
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

    clock.endBlock(sampleFrames);
    // Reaches the editor through setParameter, which only records values there.
    if (patternChanged.exchange(false)) selectPattern(kSelectPattern0 + program.patternIndex);
}
