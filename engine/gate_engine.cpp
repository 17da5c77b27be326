// The block routine: the whole per-sample chain, in the order it runs. Each
// edition is one instantiation of it; its settings are compile-time switches.
#include "engine/gate_engine.h"

#include "engine/rate_tuning.h"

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
    exactClock.reset();
    glides.reset();
    filter = FilterSection{};
    filterRight = FilterSection{};
    tuning = RateTuning{};
    noise.reset();
}

void GateEngine::processBlock(const ProgramValues& program, const HostTime& time, float sampleRate,
                              const AudioBuffers& buffers, OutputMode mode, Shared<int32_t>& playingStep) noexcept {
    // The two editions there are; any other set of settings plays the classic.
    if (edition == kStereoEngine) run<kStereoEngine>(program, time, sampleRate, buffers, mode, playingStep);
    else run<kClassicEngine>(program, time, sampleRate, buffers, mode, playingStep);
}

template <EngineEdition E>
void GateEngine::run(const ProgramValues& program, const HostTime& time, float sampleRate,
                     const AudioBuffers& buffers, OutputMode mode, Shared<int32_t>& playingStep) noexcept {
    static_assert(!E.musicalShuffle || E.exactTiming, "the musical hold counts on the exact clock's step length");
    if constexpr (E.exactTiming) {
        exactClock.startBlock(time, program.factor, sampleRate);
    } else {
        clock.takeHostTime(time);
        clock.startBlock(program.factor, sampleRate);
    }
    glides.updateRates(program.volumeSmooth, program.filterSmooth);
    if constexpr (E.rateScaled) {
        const RateTuning atRate = RateTuning::at(sampleRate);
        if (!(atRate == tuning)) {
            tuning = atRate;
            filter.invalidateCoefficients();
            filterRight.invalidateCoefficients();
        }
        glides.volumeRate = tunedGlideRate(glides.volumeRate, tuning);
        glides.filterRate = tunedGlideRate(glides.filterRate, tuning);
    }

    // Both inputs of a sample are read before either output is written, so
    // in-place buffers and one buffer for both inputs work.
    const float* in0 = buffers.inputs ? buffers.inputs[0] : nullptr;
    const float* in1 = E.stereo && buffers.inputs ? buffers.inputs[1] : nullptr;
    float* out0 = buffers.outputs ? buffers.outputs[0] : nullptr;
    float* out1 = buffers.outputs ? buffers.outputs[1] : nullptr;
    const bool replacing = mode == OutputMode::Replacing;
    const StepPattern& lanes = program.working;
    // The stages run on local copies: the output buffers are floats too, and
    // writing them would otherwise force every state value back to memory.
    StepClock stepClock = clock;
    ExactClock exact = exactClock;
    StepGlides smoothing = glides;
    FilterSection left = filter;
    FilterSection right = filterRight;
    NoiseSource noiseSource = noise;
    const RateTuning blockTuning = tuning;

    for (int32_t i = 0; i < buffers.frames; ++i) {
        const float dry = in0 ? in0[i] : 0.0f;
        const float dryRight = in1 ? in1[i] : 0.0f;
        float x = dry;
        float xRight = dryRight;
        if constexpr (E.noiseAndOffset) {
            x = x + kInputOffset;
            xRight = xRight + kInputOffset;
        }
        int32_t step = 0;
        if constexpr (E.exactTiming) step = exact.step<E.musicalShuffle>(program.shuffle);
        else step = stepClock.step(program.shuffle);
        playingStep = step;
        smoothing.glideFilter(lanes.at(kLaneCutoff, step), program.cutoff, lanes.at(kLaneResonance, step),
                              program.resonance);
        const float filterMode = program.filterMode;
        if (!E.filterBypass || program.filterOn >= kFilterOnThreshold) {
            if constexpr (E.rateScaled)
                x = left.stepAt(x, smoothing.curCutoff, smoothing.curResonance, filterMode, blockTuning);
            else
                x = left.step(x, smoothing.curCutoff, smoothing.curResonance, filterMode);
            if constexpr (E.stereo) {
                right.shareCoefficients(left);
                if constexpr (E.rateScaled)
                    xRight = right.stepAt(xRight, smoothing.curCutoff, smoothing.curResonance, filterMode, blockTuning);
                else xRight = right.step(xRight, smoothing.curCutoff, smoothing.curResonance, filterMode);
            }
        } else {
            left.bypass();
            right.bypass();
        }
        smoothing.glideVolume(lanes.at(kLaneVolume, step));
        const float mix = program.mix;
        const float wet = clip(smoothing.curVolume * x);
        const float m = (1.0f - mix) * dry + mix * wet;
        float mRight = 0.0f;
        if constexpr (E.stereo) {
            const float wetRight = clip(smoothing.curVolume * xRight);
            mRight = (1.0f - mix) * dryRight + mix * wetRight;
        }
        if (replacing) {
            float noiseSample = 0.0f;
            if constexpr (E.noiseAndOffset) noiseSample = static_cast<float>(noiseSource.next()) * kNoiseScale;
            if (out0) out0[i] = m + noiseSample;
            if (out1) out1[i] = mRight;
        } else {
            if (out0) out0[i] = out0[i] + m;
            if constexpr (E.stereo) {
                if (out1) out1[i] = out1[i] + mRight;
            }
        }
    }

    glides = smoothing;
    filter = left;
    if constexpr (E.exactTiming) exactClock = exact;
    else clock = stepClock;
    if constexpr (E.stereo) filterRight = right;
    if constexpr (E.noiseAndOffset) noise = noiseSource;

    if constexpr (!E.exactTiming) clock.endBlock(buffers.frames);
}
