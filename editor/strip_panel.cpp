// The strip below the panel and the gestures of its editions: painted
// strokes, the program arrows, rotate, randomise, undo and redo, the help
// line. The effect is reached through currentState, writeSteps and goTo, and
// the few calls of stepProgram and helpFor.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/gate_editor.h"
#include "effect/gate_effect.h"
#include "effect/parameter_texts.h"

namespace {

// The rectangles here are laid out for 100% zoom; createStrip passes them through scaledEdges, so
// a position is changed here once and holds at the other zooms too.
constexpr int32_t kRow = kStripRowTop;
constexpr int32_t kRowBottom = kStripRowTop + kStripRowHeight;
constexpr CRect kStripRect(0, kPanelHeight, kPanelWidth, kPanelHeight + kStripHeight);
constexpr CRect kProgramPreviousRect(50, kRow, 62, kRowBottom);
constexpr CRect kProgramTextRect(64, kRow, 184, kRowBottom);
constexpr CRect kProgramNextRect(186, kRow, 198, kRowBottom);
// Lane groups start at 206, 284 and 362. The last part of the last group ends at 362 + 50 + 24 =
// 436, which leaves 8 before the undo button at 444.
constexpr int32_t kLaneGroupLeft = 206;
constexpr int32_t kLaneGroupPitch = 78;
constexpr CRect kUndoRect(444, kRow, 476, kRowBottom);
constexpr CRect kRedoRect(480, kRow, 512, kRowBottom);
constexpr CRect kHelpRect(4, kStripHelpTop, kPanelWidth - 4, kStripHelpTop + kStripRowHeight);
// The zoom choices in the row's free stretch.
constexpr int32_t kZoomLeft = 514;
constexpr int32_t kZoomRight = 596;
constexpr int32_t kZoomWidth = 26;
constexpr int32_t kZoomPitch = 28;
constexpr const char* kZoomLabels[kNumZoomChoices] = {"100", "150", "200"};
constexpr const char* kZoomHelp[kNumZoomChoices] = {
    "Zoom 100%: the editor at its own size (kept with the instance)",
    "Zoom 150%: the editor one and a half times as large (kept with the instance)",
    "Zoom 200%: the editor twice as large (kept with the instance)",
};
// 514 + 28 * 2 + 26 = 596. A changed pitch, width or number of choices stops the build until the
// right edge agrees again.
static_assert(kZoomLeft + kZoomPitch * (kNumZoomChoices - 1) + kZoomWidth == kZoomRight);

constexpr const char* kLaneCaptions[kNumLanes] = {"VOL", "CUT", "RES"};
constexpr const char* kLaneEditLabels[3] = {"<", ">", "RND"};
// Left edge and width of caption, rotate left, rotate right, randomise in a lane's group.
constexpr int32_t kLaneGroupParts[4][2] = {{0, 22}, {22, 12}, {36, 12}, {50, 24}};

// A part of a lane's group, in the 1x layout.
CRect laneGroupPart(int32_t lane, int32_t part) {
    // Lane 1, part 3 gives 206 + 78 + 50 = 334 as the left edge and 334 + 24 = 358 as the right
    // one.
    const int32_t left = kLaneGroupLeft + kLaneGroupPitch * lane + kLaneGroupParts[part][0];
    return CRect(left, kRow, left + kLaneGroupParts[part][1], kRowBottom);
}

constexpr const char* kKnobHelp[kNumKnobs] = {
    "Mix: the gated signal against the dry one",
    "Volume glide: how softly the volume moves from step to step",
    "Filter glide: how softly the filter moves from step to step",
    "Factor: the length of a step against the host's beat",
    "Shuffle: holds back every second step",
    "Cutoff: the filter's cutoff, which the cutoff lane scales",
    "Resonance: the filter's resonance, which the resonance lane scales",
};
constexpr const char* kLaneNames[kNumLanes] = {"Volume", "Cutoff", "Resonance"};

}  // namespace

// Finds a strip button by its tag. The answer is null without a frame, for a tag that is no strip
// button's, and for a button that createStrip did not make, so callers have to test it.
StripButton* GateEditor::getStripButton(int32_t tag) const noexcept {
    if (!frame) return nullptr;
    switch (tag) {
        case kProgramPrevious: return programButtons[0];
        case kProgramNext: return programButtons[1];
        case kUndoEdit: return undoButton;
        case kRedoEdit: return redoButton;
        default:
            if (tag >= kZoomChoice0 && tag < kZoomChoice0 + kNumZoomChoices) return zoomButtons[tag - kZoomChoice0];
            // Lane edit tags run three to a lane in the order rotate left, rotate right,
            // randomise: offset 5 is lane 5 / 3 = 1, kind 5 % 3 = 2, the cutoff lane's randomise.
            if (tag >= kLaneRotateLeft0 && tag < kLaneRotateLeft0 + 3 * kNumLanes)
                return laneEditButtons[(tag - kLaneRotateLeft0) / 3][(tag - kLaneRotateLeft0) % 3];
            return nullptr;
    }
}

// Builds the strip's views at the current zoom. The frame must exist when an edition has the
// strip, and a new layout has to call this again, since the pointers kept here belong to one set
// of views.
void GateEditor::createStrip() {
    // The pointers are cleared before the hasStrip test, so an edition without the strip, or one
    // without program arrows, is left with nulls that the other methods can test.
    programText = nullptr;
    helpText = nullptr;
    programButtons[0] = programButtons[1] = undoButton = redoButton = nullptr;
    for (auto& lane : laneEditButtons)
        for (StripButton*& button : lane) button = nullptr;
    for (StripButton*& button : zoomButtons) button = nullptr;
    if (!hasStrip()) return;

    const auto button = [this](const CRect& place, int32_t tag, const char* label) {
        return new StripButton(scaledEdges(place), this, tag, label, zoom);
    };
    const auto text = [this](const CRect& place, CColor color) { return new StripText(scaledEdges(place), color, zoom); };
    // The background is a text line without text. It goes in first, so the later views lie over it
    // and pointerMoved, which searches from the last view backwards, reaches it after them.
    frame->addView(text(kStripRect, kStripTextColor));
    // Without a program choice (one program per instance) the name stays, the arrows go.
    if (gate()->hasProgramChoice()) {
        programButtons[0] = button(kProgramPreviousRect, kProgramPrevious, "<");
        programButtons[1] = button(kProgramNextRect, kProgramNext, ">");
    }
    programText = text(kProgramTextRect, kStripTextColor);
    for (int32_t lane = 0; lane < kNumLanes; ++lane) {
        StripText* caption = text(laneGroupPart(lane, 0), kStripDimColor);
        caption->setText(kLaneCaptions[lane]);
        frame->addView(caption);
        for (int32_t kind = 0; kind < 3; ++kind) {
            // The tag packs lane and kind and must match the decoding in getStripButton and
            // stripValueChanged: lane 2, kind 1 is offset 7, and 7 / 3 = 2, 7 % 3 = 1.
            laneEditButtons[lane][kind] =
                button(laneGroupPart(lane, kind + 1), kLaneRotateLeft0 + 3 * lane + kind, kLaneEditLabels[kind]);
            frame->addView(laneEditButtons[lane][kind]);
        }
    }
    undoButton = button(kUndoRect, kUndoEdit, "UNDO");
    redoButton = button(kRedoRect, kRedoEdit, "REDO");
    for (int32_t i = 0; i < kNumZoomChoices; ++i) {
        const int32_t left = kZoomLeft + kZoomPitch * i;
        zoomButtons[i] = button(CRect(left, kRow, left + kZoomWidth, kRowBottom), kZoomChoice0 + i, kZoomLabels[i]);
        zoomButtons[i]->setLit(kEditorZooms[i] == zoom);
    }
    helpText = text(kHelpRect, kStripDimColor);
    // Arrows that were not created are null and are passed over. The zoom buttons are listed one
    // by one, so a further zoom choice needs its own entry here to get into the frame.
    for (CView* view : {static_cast<CView*>(programButtons[0]), static_cast<CView*>(programText),
                        static_cast<CView*>(programButtons[1]), static_cast<CView*>(undoButton),
                        static_cast<CView*>(redoButton), static_cast<CView*>(zoomButtons[0]),
                        static_cast<CView*>(zoomButtons[1]), static_cast<CView*>(zoomButtons[2]),
                        static_cast<CView*>(helpText)})
        if (view) frame->addView(view);
    // Comes last because it writes into programText and helpText, which have to exist by then.
    refreshStrip();
}

// Brings the program line and the help line up to date. A non-null programText stands for the
// whole strip, since createStrip makes helpText in the same run. The help is worked out again
// because the value it quotes may have changed under a resting pointer.
void GateEditor::refreshStrip() {
    if (!frame || !programText) return;
    GateEffect* fx = gate();
    char name[kProgramNameSize] = {};
    fx->getProgramName(name);
    char line[64];
    // Programs count from 0 in the effect and from 1 on the strip, so program 0 is shown as 01.
    std::snprintf(line, sizeof line, "%02d  %s", static_cast<int>(fx->getProgram()) + 1, name);
    programText->setText(line);
    helpText->setText(helpFor(hovered));
}

// Takes the snapshot that the undo history is made of: program, pattern and the working steps of
// all three lanes. The steps are read as parameters from kEditStep0 on, so they are those of the
// pattern selected at this moment.
PatternState GateEditor::currentState() {
    GateEffect* fx = gate();
    PatternState state;
    state.program = fx->getProgram();
    state.pattern = fx->getPatternIndex();
    for (int32_t k = 0; k < kStepsPerPattern; ++k) state.steps[k] = fx->getParameter(kEditStep0 + k);
    return state;
}

// Writes into whatever program and pattern are selected now and ignores those named in the target;
// goTo switches to them first.
void GateEditor::writeSteps(const PatternState& target) {
    // Each changed step as the host records a click on it.
    GateEffect* fx = gate();
    for (int32_t k = 0; k < kStepsPerPattern; ++k) {
        const int32_t index = kEditStep0 + k;
        // An exact comparison: a step that already holds its target value sends no automation to
        // the host.
        if (fx->getParameter(index) == target.steps[k]) continue;
        beginEdit(index);
        fx->setParameterAutomated(index, target.steps[k]);
        endEdit(index);
    }
}

// The order matters. The pattern index belongs to the program, so it is compared after the program
// change, and the steps go last because they land in the pattern selected by then. Nothing is
// recorded here, which lets undo and redo use it without adding to the history.
void GateEditor::goTo(const PatternState& target) {
    GateEffect* fx = gate();
    if (fx->getProgram() != target.program) {
        fx->setProgram(target.program);
        // VST 2 has no call that tells the host of a program change.
        fx->callHost(audioMasterUpdateDisplay);
    }
    // selectPattern takes a button tag and not an index, hence the added base.
    if (fx->getPatternIndex() != target.pattern) selectPattern(kSelectPattern0 + target.pattern);
    writeSteps(target);
}

void GateEditor::selectPattern(int32_t tag) {
    // The effect automates the pattern button it selects; the host hears it as a click.
    beginEdit(tag);
    gate()->selectPattern(tag);
    endEdit(tag);
}

// Carries out one undoable edit of the steps. The target should come from currentState, because
// its program and pattern are not applied.
void GateEditor::applyEdit(const PatternState& target) {
    const PatternState before = currentState();
    writeSteps(target);
    // The state after the edit is read back from the effect instead of taken from the target, so
    // redo returns to what the effect really held.
    edits.record(before, currentState());
}

// A positive count turns the lane to the right, a negative one to the left, and values pushed out
// at one end come in at the other. The other lanes keep their values from the copied state.
void GateEditor::rotateLane(int32_t lane, int32_t by) {
    if (lane < 0 || lane >= kNumLanes) return;
    const PatternState now = currentState();
    PatternState target = now;
    // Step s takes the value of step s - by. The second modulo is needed because C++ keeps the
    // sign: for step 0 and by = 1, -1 % 16 is -1, and -1 + 16 gives step 15. Reading from now and
    // writing to target keeps values from being overwritten before they are used.
    for (int32_t step = 0; step < kNumSteps; ++step)
        target.steps[lane * kNumSteps + step] = now.steps[lane * kNumSteps + ((step - by) % kNumSteps + kNumSteps) % kNumSteps];
    applyEdit(target);
}

// Needs the lane's first bar, whose minimum and maximum bound the random values; without it
// nothing happens. The sixteen new values go through applyEdit and so make one undo step.
void GateEditor::randomiseLane(int32_t lane) {
    if (lane < 0 || lane >= kNumLanes || !stepSliders[lane * kNumSteps]) return;
    // The lane's range is its bars'.
    const CControl* bar = stepSliders[lane * kNumSteps];
    std::uniform_real_distribution<float> pick(bar->getMin(), bar->getMax());
    PatternState target = currentState();
    for (int32_t step = 0; step < kNumSteps; ++step)
        target.steps[lane * kNumSteps + step] = std::clamp(pick(random), bar->getMin(), bar->getMax());
    applyEdit(target);
}

// The state is used only when the history returns true, so with nothing to undo the effect is left
// alone.
void GateEditor::undoEdit() {
    PatternState to;
    if (edits.undo(to)) goTo(to);
}

void GateEditor::redoEdit() {
    PatternState to;
    if (edits.redo(to)) goTo(to);
}

// Wraps at both ends: from program 0 a step of -1 goes to kNumPrograms - 1. The change is recorded
// with the snapshots of both programs, so undo leads back to the former program through goTo.
void GateEditor::stepProgram(int32_t by) {
    GateEffect* fx = gate();
    const PatternState before = currentState();
    fx->setProgram(((before.program + by) % kNumPrograms + kNumPrograms) % kNumPrograms);
    // VST 2 has no call that tells the host of a program change.
    fx->callHost(audioMasterUpdateDisplay);
    edits.record(before, currentState());
}

// Sorts a control's report by its tag. True means the tag was dealt with here, also when a release
// led to no action; false leaves it to the caller. The tests rely on the order of the tag values,
// with the strip's tags from kProgramPrevious upwards taken first.
bool GateEditor::stripValueChanged(CControl* control) {
    GateEffect* fx = gate();
    const int32_t tag = control->getTag();
    // Kick and strip buttons report the press and the release; the press acts.
    const bool pressed = control->getValue() != 0.0f;
    if (tag >= kProgramPrevious) {
        if (!pressed) return true;
        switch (tag) {
            case kProgramPrevious: stepProgram(-1); break;
            case kProgramNext: stepProgram(1); break;
            case kUndoEdit: undoEdit(); break;
            case kRedoEdit: redoEdit(); break;
            default: {
                if (tag >= kZoomChoice0 && tag < kZoomChoice0 + kNumZoomChoices) {
                    // Laid out anew at the next idle, outside this press's event.
                    fx->setEditorZoom(kEditorZooms[tag - kZoomChoice0]);
                    break;
                }
                // Whatever is not caught above is read as a lane edit. A tag past the last lane
                // gives a lane number that rotateLane and randomiseLane turn away.
                const int32_t lane = (tag - kLaneRotateLeft0) / 3;
                switch ((tag - kLaneRotateLeft0) % 3) {
                    case 0: rotateLane(lane, -1); break;
                    case 1: rotateLane(lane, 1); break;
                    default: randomiseLane(lane); break;
                }
            }
        }
        return true;
    }
    // Copying changes no step, so nothing is recorded.
    if (tag == kCopyPattern) {
        if (pressed) fx->copyPattern();
        return true;
    }
    // Paste, clear and the lane buttons build a complete target first and hand it to applyEdit at
    // the end, which makes each press a single undo step.
    if (tag == kPastePattern || tag == kClearPattern || (tag >= kVolumeFill && tag <= kResonanceInvert)) {
        if (!pressed) return true;
        PatternState target = currentState();
        if (tag == kPastePattern) {
            for (int32_t k = 0; k < kStepsPerPattern; ++k) target.steps[k] = fx->getClipboard().value[k];
        } else if (tag == kClearPattern) {
            StepPattern defaults;
            defaults.setDefaults();
            for (int32_t k = 0; k < kStepsPerPattern; ++k) target.steps[k] = defaults.value[k];
        } else {
            // Three buttons to a lane, as fill, clear, invert: offset 5 from kVolumeFill is lane
            // 1, kind 2, which inverts the cutoff lane.
            const int32_t lane = (tag - kVolumeFill) / 3;
            const int32_t kind = (tag - kVolumeFill) % 3;
            for (int32_t step = 0; step < kNumSteps; ++step) {
                float& v = target.steps[lane * kNumSteps + step];
                // Inverting mirrors a step in the range 0 to 1, so 0.25 becomes 0.75.
                v = kind == 0 ? 1.0f : kind == 1 ? 0.0f : 1.0f - v;
            }
        }
        applyEdit(target);
        return true;
    }
    if (tag >= kSelectPattern0 && tag < kEditStep0) {
        // The snapshots hold the steps of two different patterns here, the one left and the one
        // entered, so undo can go back to the first.
        const PatternState before = currentState();
        selectPattern(tag);
        edits.record(before, currentState());
        return true;
    }
    if (tag >= kEditStep0 && tag < kStoredStep0) {
        // A reset or a wheel nudge of one bar.
        const PatternState before = currentState();
        // A bar's tag is also its parameter index, so it goes to the effect unchanged.
        fx->setParameterAutomated(tag, control->getValue());
        edits.record(before, currentState());
        return true;
    }
    return false;
}

// Starts a stroke on the pressed bar. The lane is fixed here for the whole stroke, so a pointer
// that strays over another lane still paints this one.
void GateEditor::strokeBegin(StepBar* bar, const CPoint& where, int32_t buttons) {
    const AudioEffect::CallScope hold(*effect);
    // Offset 37 is lane 37 / 16 = 2 and step 37 % 16 = 5.
    const int32_t k = bar->getTag() - kEditStep0;
    stroke = Stroke();
    stroke.bar = bar;
    stroke.lane = k / kNumSteps;
    stroke.lastStep = k % kNumSteps;
    stroke.last = where;
    stroke.fine = (buttons & kShift) != 0;
    // Must be read before the first strokeStep below, or undo would not bring back the pressed
    // bar's old value.
    stroke.before = currentState();
    // A fine stroke moves values by the pointer's movement, not to it.
    stroke.lastValue = stroke.fine ? bar->getValue() : bar->valueAtPoint(where);
    strokeStep(stroke.lastStep, stroke.lastValue);
}

void GateEditor::strokeMove(const CPoint& where, int32_t /*buttons*/) {
    const AudioEffect::CallScope hold(*effect);
    if (!stroke.bar || !frame) return;
    // Picks the last bar whose left edge is not beyond the pointer. Left of the lane this stays at
    // step 0, right of it the search ends at the last step, so a stroke can run over the ends.
    int32_t step = 0;
    while (step + 1 < kNumSteps && where.h >= stepSliders[stroke.lane * kNumSteps + step + 1]->getViewSize().left) ++step;
    const CControl* bar = stepSliders[stroke.lane * kNumSteps + step];
    if (stroke.fine) {
        // Coordinates grow downwards, so moving up gives a positive change. On a bar 100 high with
        // a range of 1, 20 pixels up add 0.2 * 0.1 = 0.02. Only the bar now under the pointer
        // moves; bars jumped over in a fine stroke keep their values.
        const float range = bar->getMax() - bar->getMin();
        const float moved = static_cast<float>(stroke.last.v - where.v) / static_cast<float>(bar->getViewSize().height());
        const float value = std::clamp(bar->getValue() + moved * kFineFraction * range, bar->getMin(), bar->getMax());
        strokeStep(step, value);
        stroke.lastValue = value;
    } else {
        // Every bar between the last point and this one takes the height at
        // which the pointer crossed it.
        const float value = stroke.bar->valueAtPoint(where);
        const int32_t from = stroke.lastStep;
        const int32_t direction = step > from ? 1 : -1;
        // The host may close the editor from inside an automation call, which ends the stroke.
        for (int32_t s = from + direction; s != step + direction && step != from && stroke.bar; s += direction) {
            // From step 2 at 0.2 to step 6 at 0.6, step 3 gets t = 0.25 and 0.3, step 4 gets 0.4,
            // step 5 gets 0.5. The loop does not run when both points lie in one bar, so the
            // divisor is not zero.
            const float t = static_cast<float>(s - from) / static_cast<float>(step - from);
            strokeStep(s, stroke.lastValue + t * (value - stroke.lastValue));
        }
        // Sets the end bar to the exact value after the interpolation, and is the one write when
        // the pointer stayed within a bar.
        strokeStep(step, value);
        stroke.lastValue = value;
    }
    stroke.last = where;
    stroke.lastStep = step;
}

// Sets one bar of the stroke's lane. The first touch opens the host's edit, which stays open until
// strokeEnd, so crossing a bar repeatedly is one gesture to the host.
void GateEditor::strokeStep(int32_t step, float value) {
    if (!stroke.bar) return;
    const int32_t index = kEditStep0 + stroke.lane * kNumSteps + step;
    if (!stroke.touched[step]) {
        stroke.touched[step] = true;
        beginEdit(index);
    }
    if (gate()->getParameter(index) != value) gate()->setParameterAutomated(index, value);
}

// Closes the edit of each touched bar and records the whole stroke as one undo step. Clearing
// stroke.bar marks the stroke as over: later moves, steps and a second end return at once.
void GateEditor::strokeEnd() {
    const AudioEffect::CallScope hold(*effect);
    if (!stroke.bar) return;
    for (int32_t step = 0; step < kNumSteps; ++step)
        if (stroke.touched[step]) endEdit(kEditStep0 + stroke.lane * kNumSteps + step);
    stroke.bar = nullptr;
    edits.record(stroke.before, currentState());
}

// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo. Alt rules a shortcut out, since Windows reports
// AltGr as Ctrl with Alt.
void GateEditor::keyDown(char key, int32_t modifiers) {
    const AudioEffect::CallScope hold(*effect);
    if (!hasStrip() || !(modifiers & kControl) || (modifiers & kAlt)) return;
    if (key == 'z' && !(modifiers & kShift)) undoEdit();
    else if ((key == 'z' && (modifiers & kShift)) || key == 'y') redoEdit();
}

// The same shortcuts arriving through the host. True claims the key, even with an empty history;
// false leaves it to the host.
bool GateEditor::onKeyDown(int32_t character, int32_t /*virtualKey*/, float modifiers) {
    // The range is tested before the cast, because converting a float outside the integer's range
    // is undefined. The negated form also turns away NaN.
    if (!hasStrip() || !frame || !(modifiers >= 0.0f && modifiers < 256.0f)) return false;
    const auto flags = static_cast<int32_t>(modifiers);
    // Hosts on Windows report Ctrl as "command", some as "control".
    const bool ctrl = (flags & (kVstModifierCommand | kVstModifierControl)) != 0;
    const bool shift = (flags & kVstModifierShift) != 0;
    if (!ctrl || (flags & kVstModifierAlternate)) return false;
    // With Shift held the letter may come as a capital: 'Z' is folded to 'z' so that one
    // comparison serves both.
    const int32_t key = character >= 'A' && character <= 'Z' ? character - 'A' + 'a' : character;
    if (key == 'z') {
        if (shift) redoEdit();
        else undoEdit();
        return true;
    }
    if (key == 'y') {
        redoEdit();
        return true;
    }
    return false;
}

// Keeps the view under the pointer in hovered, from which refreshStrip can rewrite the help later.
// With no view hit it stays null and the general hint appears.
void GateEditor::pointerMoved(const CPoint& where) {
    if (!frame || !helpText) return;
    hovered = nullptr;
    for (int32_t i = frame->getNbViews() - 1; i >= 0; --i)
        if (frame->getView(i)->hitTest(where)) {
            hovered = frame->getView(i);
            break;
        }
    helpText->setText(helpFor(hovered));
}

// Finds the help by comparing pointers. The null test has to come first: buttons that were not
// created are null too, and a null view would match one of them.
std::string GateEditor::helpFor(const CView* view) {
    if (!view) return "Point at a control to read what it does.";
    GateEffect* fx = gate();
    char value[64] = {};
    // Holds the buffer by reference, so value must be filled before each call.
    const auto with = [&value](const char* text) { return std::string(text) + "   " + value; };
    for (int32_t t = 0; t < kNumKnobs; ++t)
        if (view == knobs[t]) {
            stereoStatusText(t, fx->getParameter(t), value);
            return with(kKnobHelp[t]);
        }
    if (view == filterModeSlider) {
        formatFilterMode(fx->getParameter(kFilterMode), value);
        return with("Filter type: low, high or band pass");
    }
    if (view == filterSwitch) {
        std::snprintf(value, sizeof value, "%s", filterSwitch->getValue() != 0.0f ? "on" : "off");
        return with("Filter: turns the filter section on or off");
    }
    for (int32_t k = 0; k < kStepsPerPattern; ++k)
        if (view == stepSliders[k]) {
            stereoStatusText(kEditStep0 + k, fx->getParameter(kEditStep0 + k), value);
            char text[160];
            // Steps are counted from 1 for the reader: k = 20 is lane 1, step 4, and reads "Cutoff
            // step 5".
            std::snprintf(text, sizeof text,
                          "%s step %d: drag across bars to paint, Shift for fine, Ctrl-click resets, the wheel nudges",
                          kLaneNames[k / kNumSteps], static_cast<int>(k % kNumSteps + 1));
            return with(text);
        }
    for (int32_t n = 0; n < kNumPatterns; ++n)
        if (view == patternButtons[n]) {
            std::snprintf(value, sizeof value, "Pattern %d: plays and edits the program's pattern %d", n + 1, n + 1);
            return value;
        }
    if (view == copyButton) return "COPY: keeps the pattern for PASTE";
    if (view == pasteButton) return "PASTE: puts the kept pattern here (one undo step)";
    if (view == clearButton) return "CLEAR: the pattern's steps back to their start values (one undo step)";
    for (int32_t lane = 0; lane < kNumLanes; ++lane) {
        char text[120];
        const char* name = kLaneNames[lane];
        // The texts serve as formats for snprintf with the lane's name as the one argument, so an
        // entry has to contain exactly one %s.
        const struct {
            const CView* view;
            const char* what;
        } laneHelp[] = {{laneButtons[lane][0], "FILL: every %s step to full"},
                        {laneButtons[lane][1], "CLEAR: every %s step to zero"},
                        {laneButtons[lane][2], "INV: every %s step upside down"},
                        {laneEditButtons[lane][0], "Rotate the %s lane one step left"},
                        {laneEditButtons[lane][1], "Rotate the %s lane one step right"},
                        {laneEditButtons[lane][2], "Random values for the %s lane"}};
        for (const auto& h : laneHelp)
            if (view == h.view) {
                std::snprintf(text, sizeof text, h.what, name);
                return text;
            }
    }
    if (view == programButtons[0] || view == programButtons[1] || view == programText)
        return view == programButtons[0] ? "The previous program" : "The next program";
    if (view == undoButton || view == redoButton) {
        std::snprintf(value, sizeof value, "%s the last pattern edit (%d kept; Ctrl+Z, Ctrl+Shift+Z)",
                      view == undoButton ? "Undo" : "Redo",
                      static_cast<int>(view == undoButton ? edits.undoCount() : edits.redoCount()));
        return value;
    }
    for (int32_t i = 0; i < kNumZoomChoices; ++i)
        if (view == zoomButtons[i]) return kZoomHelp[i];
    if (view == aboutScreen) return "About Lumaslice";
    return "";
}
