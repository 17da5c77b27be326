#include "tools/lumaslice/step_model.h"

#include "engine/step_clock.h"

#include <algorithm>
#include <cmath>

StepModel modelSteps(const std::vector<BlockMark>& blocks, const HostProfile& host, float sampleRate, float factor) {
    StepModel model;
    const bool sendsTimeInfo = host.canDoAnswer("sendVstTimeInfo") != 0;
    const bool isBuzz = host.product == "Buzz";
    model.factorIndex = factorIndexOf(factor);
    int32_t hostPos = 0, prevHostPos = 0, patternPos = 0;
    bool playing = false, prevPlaying = false;
    float tempo = 126.0f;
    for (const BlockMark& b : blocks) {
        prevPlaying = playing;
        prevHostPos = hostPos;
        const bool gotTime = host.timeInfo;
        const bool hasTempoAt = host.tempoAt && std::lround(b.time.tempo * 10000.0) != 0;
        if (sendsTimeInfo && gotTime) {
            if (b.time.flags & kVstTempoValid) tempo = static_cast<float>(b.time.tempo);
        } else if (hasTempoAt) {
            tempo = static_cast<float>(std::lround(b.time.tempo * 10000.0)) / 10000.0f;
        } else {
            tempo = 126.0f;
        }
        if (gotTime && !isBuzz) hostPos = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(b.time.samplePos)));
        if (gotTime) playing = (b.time.flags & kVstTransportPlaying) != 0;

        const auto samplesPerBeat = static_cast<int32_t>(60.0f / tempo * sampleRate);
        const int32_t patternLength = samplesPerBeat * model.factorIndex;
        if (hostPos != prevHostPos) {
            if (patternLength != 0) patternPos = hostPos % patternLength;
        } else if (playing != prevPlaying) {
            patternPos = 0;
        }
        const int32_t stepLength = patternLength / 16;
        const int32_t step = stepLength != 0 ? (patternPos / stepLength) & 15 : 0;
        if (model.spans.empty() || model.spans.back().step != step) model.spans.push_back({b.frame, step});
        if (hostPos == prevHostPos)
            patternPos = static_cast<int32_t>(static_cast<uint32_t>(patternPos) + static_cast<uint32_t>(b.frames));
    }
    model.tempo = tempo;
    return model;
}
