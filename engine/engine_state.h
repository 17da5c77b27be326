// The per-instance state of the audio engine, one small value type per stage.
#pragma once

#include <cstdint>

struct StepClock {
    float tempoBpm = 126.0f;
    int32_t hostSamplePos = 0;
    int32_t prevHostSamplePos = 0;
    bool transportPlaying = false;
    bool prevTransportPlaying = false;
    int32_t factorIndex = 1;
    int32_t patternLength = 0;
    int32_t patternPos = 0;
    int32_t shuffleHold = 0;
};

struct StepGlides {
    float volumeTarget = 0.0f;
    float cutoffTarget = 0.0f;
    float resonanceTarget = 0.0f;
    float curVolume = 0.0f;
    float curCutoff = 0.0f;
    float curResonance = 0.0f;
    float volumeRate = 0.0f;
    float filterRate = 0.0f;
};

struct FilterState {
    int32_t filterStructure = 0;  // 0 none yet, 1 two-pole, 2 four-stage
    float twoPoleIn1 = 0.0f;
    float twoPoleIn2 = 0.0f;
    float twoPoleOut1 = 0.0f;
    float twoPoleOut2 = 0.0f;
    float fourStageIn = 0.0f;
    float fourStageOut1 = 0.0f;
    float fourStageOut2 = 0.0f;
    float fourStageOut3 = 0.0f;
    float fourStageOut4 = 0.0f;
};
