#include "editor/gate_editor.h"

#include <bit>
#include <cstdint>

#include "effect/gate_effect.h"

void GateEditor::setParameter(int32_t index, float value) {
    if (index < 0 || index >= kStoredStep0) return;
    if (!isUserInterfaceThread()) {
        // Drawing here would block the audio thread and is unsafe with the
        // window system; the next idle draws instead.
        if (windowOpen) pending.post(index, value);
        return;
    }
    if (!frame) return;
    // A value waiting from another thread stays: its idle shows the effect's
    // value then, which is newer than both whatever order they came in.
    applyValue(index, value);
}

bool GateEditor::controlsShowing(int32_t index, CControl* (&shows)[2]) const noexcept {
    shows[0] = shows[1] = nullptr;
    if (index >= kMix && index <= kResonance) {
        shows[0] = knobs[index];
        shows[1] = statusDisplays[index];
    } else if (index == kFilterMode) {
        shows[0] = filterModeSlider;
        shows[1] = filterModeDisplay;
    } else if (index >= kSelectPattern0 && index < kEditStep0) {
        shows[0] = patternButtons[index - kSelectPattern0];
    } else if (index >= kEditStep0 && index < kStoredStep0) {
        shows[0] = stepSliders[index - kEditStep0];
    } else {
        return false;
    }
    return true;
}

void GateEditor::applyValue(int32_t index, float value) {
    CControl* shows[2];
    if (!controlsShowing(index, shows)) return;
    for (CControl* control : shows)
        if (control) control->setValue(value);
    // Equal values skip the drawing; NaN on either side counts as different.
    Shared<float>& shown = gate()->shownValue[index];
    if (shown.load() == value) return;
    for (CControl* control : shows)
        if (control) control->redraw();
    shown = value;
}

void GateEditor::applyPendingValues() {
    // The effect's own values are what the controls show: a waiting value
    // only says that one changed, and the user-interface thread's own edits
    // may cross the other threads' (a pattern chosen here while the host
    // changes it from the audio thread), so every control is checked against
    // the effect too. Bits, so that a NaN is drawn once.
    GateEffect* fx = gate();
    const int32_t selected = fx->getPatternIndex();
    float posted = 0.0f;
    for (int32_t index = 0; index < kStoredStep0; ++index) {
        const bool waiting = pending.take(index, posted);
        CControl* shows[2];
        if (!controlsShowing(index, shows)) continue;
        const float value = index >= kSelectPattern0 && index < kEditStep0
                                ? (index - kSelectPattern0 == selected ? 1.0f : 0.0f)
                                : fx->getParameter(index);
        if (waiting || std::bit_cast<uint32_t>(fx->shownValue[index].load()) != std::bit_cast<uint32_t>(value))
            applyValue(index, value);
    }
}

void GateEditor::invertOncePerClick(int32_t lane) {
    // A kick button reports press and release: invert on one, swallow the other.
    if (!invertToggle[lane]) {
        gate()->invertLane(lane);
        invertToggle[lane] = true;
    } else {
        invertToggle[lane] = false;
    }
}

void GateEditor::valueChanged(CDrawContext* context, CControl* control) {
    const AudioEffect::CallScope hold(*effect);
    if (hasStrip() && stripValueChanged(control)) return;
    GateEffect* fx = gate();
    const int32_t tag = control->getTag();
    switch (tag) {
        case kCopyPattern: fx->copyPattern(); break;
        case kPastePattern: fx->pastePattern(); break;
        case kClearPattern: fx->fillLane(kWholePattern, 0.0f); break;
        case kVolumeFill: fx->fillLane(kLaneVolume, 1.0f); break;
        case kVolumeClear: fx->fillLane(kLaneVolume, 0.0f); break;
        case kVolumeInvert: invertOncePerClick(kLaneVolume); break;
        case kCutoffFill: fx->fillLane(kLaneCutoff, 1.0f); break;
        case kCutoffClear: fx->fillLane(kLaneCutoff, 0.0f); break;
        case kCutoffInvert: invertOncePerClick(kLaneCutoff); break;
        case kResonanceFill: fx->fillLane(kLaneResonance, 1.0f); break;
        case kResonanceClear: fx->fillLane(kLaneResonance, 0.0f); break;
        case kResonanceInvert: invertOncePerClick(kLaneResonance); break;
        default:
            if (tag >= kSelectPattern0 && tag < kEditStep0) {
                fx->selectPattern(tag);
            } else if (tag == kFilterSwitch) {
                // One click is a whole edit: hosts that record automation want it framed.
                beginEdit(tag);
                fx->setParameterAutomated(tag, control->getValue());
                endEdit(tag);
                control->update(context);
            } else {
                fx->setParameterAutomated(tag, control->getValue());
                control->update(context);
            }
            break;
    }
}

void GateEditor::idle() {
    markUserInterfaceThread();
    if (!frame) return;
    CFrame* const open = frame;
    CFrame::Batch batch(*open);
    // Values from other threads are drawn even while the about picture shows
    // (it stays on top); only the marker and the buttons wait for it.
    applyPendingValues();
    open->pumpEvents();
    // The host may have closed (or closed and reopened) the editor from inside
    // a call that a control made.
    if (frame != open || open->isWindowGone()) return;
    GateEffect* fx = gate();
    // A zoom chosen in the strip, or one a state loaded while open brought;
    // never under a gesture's own event.
    if (fx->getEditorZoom() != zoom && !open->isHandlingEvent()) {
        applyZoom(fx->getEditorZoom());
        if (frame != open) return;
    }
    if (aboutScreen->getValue() != 0.0f) return;

    const int32_t step = fx->currentStep;
    if (step != fx->shownStep) {
        fx->shownStep = step;
        markStep(step);
    }

    // The Filter switch is no editor tag of the classic's; it follows the program here.
    if (filterSwitch) {
        const float on = fx->getParameter(kFilterSwitch) >= kFilterOnThreshold ? 1.0f : 0.0f;
        if (filterSwitch->getValue() != on) {
            filterSwitch->setValue(on);
            filterSwitch->redraw();
        }
    }

    CKickButton* kicks[kNumKickButtons] = {copyButton, pasteButton, clearButton};
    for (int32_t i = 0; i < 9; ++i) kicks[3 + i] = laneButtons[i / 3][i % 3];
    for (CKickButton* button : kicks) button->redraw();
    refreshStrip();
}

void GateEditor::markStep(int32_t s) {
    if (!frame || s < 0 || s >= kNumSteps) return;
    const int32_t prev1 = s - 1 < 0 ? s - 1 + kNumSteps : s - 1;
    const int32_t prev2 = s - 2 < 0 ? s - 2 + kNumSteps : s - 2;
    const auto setStep = [this](int32_t step, CBitmap* handle) {
        for (int32_t lane = 0; lane < kNumLanes; ++lane) stepSliders[lane * kNumSteps + step]->setHandle(handle);
        for (int32_t lane = 0; lane < kNumLanes; ++lane) stepSliders[lane * kNumSteps + step]->redraw();
    };
    setStep(s, currentStepBarBitmap);
    for (int32_t k = 0; k < kStepsPerPattern; ++k)
        if (StepBar* bar = stepBars[k]; bar && bar->isPlaying() != (k % kNumSteps == s)) {
            bar->setPlaying(k % kNumSteps == s);
            bar->redraw();
        }
    if (prev1 % 2 == 0) {
        setStep(prev1, evenStepBarBitmap);
        setStep(prev2, oddStepBarBitmap);
    } else {
        setStep(prev1, oddStepBarBitmap);
        setStep(prev2, evenStepBarBitmap);
    }
}
