// First draft of the block routine: the whole per-sample chain in one place.
#include <cmath>

#include "effect/gate_effect.h"

namespace {

constexpr int32_t kShuffleGroupSize[13] = {0, 8, 4, 4, 2, 2, 1, 1, 1, 1, 1, 1, 1};
constexpr int32_t kTimeInfoMask = kVstTempoValid | kVstTransportPlaying;

inline void glide(float& v, float t, float r) {
    const float d = v - t;
    if (std::fabs(d) > r) v = v + (std::signbit(d) ? r : -r);
    else v = t;
}

}  // namespace

void GateEffect::fetchTimeInfo() {
    clock.prevTransportPlaying = clock.transportPlaying;
    clock.prevHostSamplePos = clock.hostSamplePos;
    VstTimeInfo* info = getTimeInfo(kTimeInfoMask);
    if (hostSendsTimeInfo && info) {
        if (info->flags & kVstTempoValid) clock.tempoBpm = static_cast<float>(info->tempo);
    } else if (hostHasTempoAt) {
        clock.tempoBpm = static_cast<float>(tempoAt(1)) / 10000.0f;
    } else {
        clock.tempoBpm = 126.0f;
    }
    if (info && !hostIsBuzz) {
        clock.hostSamplePos = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(info->samplePos)));
    }
    if (info) clock.transportPlaying = (info->flags & kVstTransportPlaying) != 0;
}

void GateEffect::resetFilterState() {
    const int32_t structure = filter.filterStructure;
    filter = FilterState{};
    filter.filterStructure = structure;
}

void GateEffect::process(float** inputs, float** outputs, int32_t sampleFrames) {
    replacingMode = 0.0f;
    processBlock(inputs, outputs, sampleFrames);
}

void GateEffect::processReplacing(float** inputs, float** outputs, int32_t sampleFrames) {
    replacingMode = 1.0f;
    processBlock(inputs, outputs, sampleFrames);
}

void GateEffect::processBlock(float** inputs, float** outputs, int32_t sampleFrames) {
    ProgramRecord& P = currentRecord();
    fetchTimeInfo();

    clock.factorIndex = static_cast<int32_t>(P.factor * 11.0f + 1.0f);
    const int32_t samplesPerBeat = static_cast<int32_t>(60.0f / clock.tempoBpm * static_cast<float>(sampleRate));
    clock.patternLength = samplesPerBeat * clock.factorIndex;
    if (clock.hostSamplePos != clock.prevHostSamplePos) {
        clock.patternPos = clock.hostSamplePos % clock.patternLength;
    } else if (clock.transportPlaying != clock.prevTransportPlaying) {
        clock.patternPos = 0;
    }

    glides.volumeRate = (1.01f - P.volumeSmooth) * 0.004f;
    glides.filterRate = (1.01f - P.filterSmooth) * 0.004f;

    for (int32_t i = 0; i < sampleFrames; ++i) {
        const float dry = inputs[0][i];
        float x = dry + 0.0001f;

        const int32_t stepLength = clock.patternLength / 16;
        const int32_t step = (clock.patternPos / stepLength) & 15;
        currentStep = step;
        const float shuffle = P.shuffle;
        bool rearm = true;
        if (shuffle != 0.0f) {
            const int32_t g = kShuffleGroupSize[clock.factorIndex];
            const int32_t s = step % g;
            if (static_cast<float>(s) >= static_cast<float>(g) / 2.0f) {
                if (clock.shuffleHold != 0) {
                    currentStep = step - 1;
                    clock.shuffleHold = clock.shuffleHold - 1;
                }
                rearm = false;
            }
        }
        if (rearm)
            clock.shuffleHold = static_cast<int32_t>(clock.tempoBpm * shuffle * static_cast<float>(sampleRate) * 0.0005f);

        const int32_t cs = currentStep;
        glides.cutoffTarget = P.working.at(kLaneCutoff, cs) * P.cutoff;
        glides.resonanceTarget = P.working.at(kLaneResonance, cs) * P.resonance * 0.92f + 0.08f;
        glide(glides.curCutoff, glides.cutoffTarget, glides.filterRate);
        glide(glides.curResonance, glides.resonanceTarget, glides.filterRate);

        const float v = P.filterMode;
        const int32_t wanted = v >= 0.6f ? 1 : 2;
        if (wanted != filter.filterStructure) {
            filter.filterStructure = wanted;
            resetFilterState();
        }
        if (wanted == 1) {
            const float f = glides.curCutoff * 0.32f + 0.015f;
            const float d = 1.0f - glides.curResonance * 0.99f;
            const float t = static_cast<float>(std::tan(static_cast<double>(f * 3.1415927f / 2.0f)));
            const float c = 1.0f / t;
            const float a0 = 1.0f / ((c + d) * c + 1.0f);
            const float a1 = 2.0f * a0;
            const float b1 = 2.0f * (1.0f - c * c) * a0;
            const float b2 = (1.0f - c * d + c * c) * a0;
            const float a1p = a1 - a1 * a1 * 0.2f;
            const float y = (x + filter.twoPoleIn2) * a0 + a1p * filter.twoPoleIn1 - b1 * filter.twoPoleOut1 -
                            b2 * filter.twoPoleOut2;
            filter.twoPoleIn2 = filter.twoPoleIn1;
            filter.twoPoleIn1 = x;
            filter.twoPoleOut2 = filter.twoPoleOut1;
            filter.twoPoleOut1 = y;
            x = v >= 0.8f ? y : x - y;
        } else {
            const float f = glides.curCutoff * 0.5f + 0.01f;
            const float g = 1.0f - f;
            const float p = (g * 0.7f + 1.0f) * f;
            const float q = 2.0f * p - 1.0f;
            const float r = ((g * g * 5.6f + (1.0f - g)) * g * 0.5f + 1.0f) * glides.curResonance;
            const float u = x - r * filter.fourStageOut4;
            const float s1 = (u + filter.fourStageIn) * p - q * filter.fourStageOut1;
            const float s2 = (s1 + filter.fourStageOut1) * p - q * filter.fourStageOut2;
            const float s3 = (s2 + filter.fourStageOut2) * p - q * filter.fourStageOut3;
            const float s4raw = (s3 + filter.fourStageOut3) * p - q * filter.fourStageOut4;
            const float s4 = s4raw - s4raw * s4raw * s4raw * 0.166667f;
            filter.fourStageIn = u;
            filter.fourStageOut1 = s1;
            filter.fourStageOut2 = s2;
            filter.fourStageOut3 = s3;
            filter.fourStageOut4 = s4;
            x = v >= 0.4f ? s4 : v >= 0.2f ? u - s4 : (s3 - s4) * 3.0f;
        }

        glides.volumeTarget = P.working.at(kLaneVolume, cs);
        glide(glides.curVolume, glides.volumeTarget, glides.volumeRate);

        float wet = glides.curVolume * x;
        if (wet > 1.0f) wet = 1.0f;
        else if (wet < -1.0f) wet = -1.0f;
        const float mix = P.mix;
        const float m = (1.0f - mix) * dry + mix * wet;
        if (replacingMode == 1.0f) {
            outputs[0][i] = m + static_cast<float>(std::rand()) * 0.0000004f;
            outputs[1][i] = 0.0f;
        } else {
            outputs[0][i] = outputs[0][i] + m;
        }
    }

    if (clock.hostSamplePos == clock.prevHostSamplePos) clock.patternPos = clock.patternPos + sampleFrames;

    if (patternChanged.exchange(false)) selectPattern(kSelectPattern0 + P.patternIndex);
}
