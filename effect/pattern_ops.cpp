#include "effect/gate_effect.h"

void GateEffect::refreshPattern() {
    ProgramRecord& r = currentRecord();
    const int32_t p = r.patternIndex;
    const StepPattern& s = r.stored[p];
    for (int32_t step = 0; step < kNumSteps; ++step) {
        setParameter(kEditStep0 + step, s.at(kLaneVolume, step));
        setParameter(kEditStep0 + kNumSteps + step, s.at(kLaneCutoff, step));
        setParameter(kEditStep0 + 2 * kNumSteps + step, s.at(kLaneResonance, step));
    }
    setParameter(kSelectPattern0 + p, 1.0f);
}

void GateEffect::selectPattern(int32_t tag) {
    if (tag < kSelectPattern0 || tag >= kEditStep0) return;
    for (int32_t index = kSelectPattern0; index < kEditStep0; ++index) setParameter(index, 0.0f);
    setParameterAutomated(tag, 1.0f);
    refreshPattern();
}

int32_t GateEffect::getPatternIndex() { return currentRecord().patternIndex; }

void GateEffect::resetPatternButtons() {
    if (!editor) return;
    for (int32_t n = 0; n < kNumPatterns; ++n) editor->setParameter(kSelectPattern0 + n, 0.0f);
}

void GateEffect::copyPattern() {
    ProgramRecord& r = currentRecord();
    const StepPattern& s = r.stored[r.patternIndex.load()];
    for (int32_t e = 0; e < kStepsPerPattern; ++e) clipboard.value[e] = s.value[e];
}

void GateEffect::pastePattern() {
    ProgramRecord& r = currentRecord();
    StepPattern& s = r.stored[r.patternIndex.load()];
    for (int32_t e = 0; e < kStepsPerPattern; ++e) s.value[e] = clipboard.value[e];
    refreshPattern();
}

void GateEffect::fillLane(int32_t lane, float value) {
    ProgramRecord& r = currentRecord();
    StepPattern& s = r.stored[r.patternIndex.load()];
    if (lane == kWholePattern) {
        s.setDefaults();
    } else if (lane >= 0 && lane < kNumLanes) {
        for (int32_t step = 0; step < kNumSteps; ++step) s.at(lane, step) = value;
    } else {
        return;
    }
    refreshPattern();
}

void GateEffect::invertLane(int32_t lane) {
    if (lane < 0 || lane >= kNumLanes) return;
    ProgramRecord& r = currentRecord();
    StepPattern& s = r.stored[r.patternIndex.load()];
    for (int32_t step = 0; step < kNumSteps; ++step) s.at(lane, step) = 1.0f - s.at(lane, step);
    refreshPattern();
}
