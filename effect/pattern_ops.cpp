/*
 * Applies pattern edits to the current program and brings its working pattern and the editor up to
 * date. An edit changes the record through pattern_edit; refreshPattern then sends the edited
 * pattern through setParameter, which writes the working copy and tells the editor. Copying
 * changes no pattern, so it needs no refresh.
 */
#include "effect/gate_effect.h"
#include "effect/pattern_edit.h"

void GateEffect::refreshPattern() {
    ProgramRecord& r = currentRecord();
    const int32_t p = r.patternIndex;
    const auto write = [](void* self, int32_t index, float value) {
        static_cast<GateEffect*>(self)->setParameter(index, value);
    };
    pattern_edit::loadWorking(r, StepSink{write, this});
    setParameter(kSelectPattern0 + p, 1.0f);
}

void GateEffect::selectPattern(int32_t tag) {
    if (tag < kSelectPattern0 || tag >= kEditStep0) return;
    // Zeros only clear the buttons: setParameter moves the selection on exactly 1.0, so the tag
    // must be set before the refresh reads it.
    for (int32_t index = kSelectPattern0; index < kEditStep0; ++index) setParameter(index, 0.0f);
    setParameterAutomated(tag, 1.0f);
    refreshPattern();
}

int32_t GateEffect::getPatternIndex() { return currentRecord().patternIndex; }

void GateEffect::resetPatternButtons() {
    if (!editor) return;
    for (int32_t n = 0; n < kNumPatterns; ++n) editor->setParameter(kSelectPattern0 + n, 0.0f);
}

void GateEffect::copyPattern() { pattern_edit::copy(currentRecord(), clipboard); }

void GateEffect::pastePattern() {
    pattern_edit::paste(currentRecord(), clipboard);
    refreshPattern();
}

void GateEffect::fillLane(int32_t lane, float value) {
    if (pattern_edit::fill(currentRecord(), lane, value)) refreshPattern();
}

void GateEffect::invertLane(int32_t lane) {
    if (pattern_edit::invert(currentRecord(), lane)) refreshPattern();
}
