/*
 * Carries out the pattern edits on one program record, always on the stored pattern that
 * patternIndex selects. runButton maps a button tag to its edit and reports whether the stored
 * pattern was written. The playing steps are not touched by an edit; loadWorking sends the
 * selected pattern to them through the caller's sink.
 */
#include "effect/pattern_edit.h"

namespace pattern_edit {

// The index is used unchecked, so patternIndex must stay within 0 to 9; select refuses other
// values.
StepPattern& edited(ProgramRecord& r) noexcept { return r.stored[r.patternIndex.load()]; }

void copy(const ProgramRecord& r, StepPattern& clipboard) noexcept {
    const StepPattern& s = r.stored[r.patternIndex.load()];
    for (int32_t e = 0; e < kStepsPerPattern; ++e) clipboard.value[e] = s.value[e];
}

void paste(ProgramRecord& r, const StepPattern& clipboard) noexcept {
    StepPattern& s = edited(r);
    for (int32_t e = 0; e < kStepsPerPattern; ++e) s.value[e] = clipboard.value[e];
}

// With kWholePattern the value is ignored and all lanes return to their defaults. An unknown lane
// writes nothing and gives false.
bool fill(ProgramRecord& r, int32_t lane, float value) noexcept {
    StepPattern& s = edited(r);
    if (lane == kWholePattern) {
        s.setDefaults();
    } else if (lane >= 0 && lane < kNumLanes) {
        for (int32_t step = 0; step < kNumSteps; ++step) s.at(lane, step) = value;
    } else {
        return false;
    }
    return true;
}

bool invert(ProgramRecord& r, int32_t lane) noexcept {
    if (lane < 0 || lane >= kNumLanes) return false;
    StepPattern& s = edited(r);
    // Mirrors each step around one half: 0.25 becomes 0.75.
    for (int32_t step = 0; step < kNumSteps; ++step) s.at(lane, step) = 1.0f - s.at(lane, step);
    return true;
}

bool select(ProgramRecord& r, int32_t pattern) noexcept {
    if (pattern < 0 || pattern >= kNumPatterns) return false;
    r.patternIndex = pattern;
    return true;
}

bool runButton(ProgramRecord& r, StepPattern& clipboard, int32_t tag) noexcept {
    switch (tag) {
        // False because only the clipboard changes, not the record.
        case kCopyPattern: copy(r, clipboard); return false;
        case kPastePattern: paste(r, clipboard); return true;
        case kClearPattern: return fill(r, kWholePattern, 0.0f);
        case kVolumeFill: return fill(r, kLaneVolume, 1.0f);
        case kVolumeClear: return fill(r, kLaneVolume, 0.0f);
        case kVolumeInvert: return invert(r, kLaneVolume);
        case kCutoffFill: return fill(r, kLaneCutoff, 1.0f);
        case kCutoffClear: return fill(r, kLaneCutoff, 0.0f);
        case kCutoffInvert: return invert(r, kLaneCutoff);
        case kResonanceFill: return fill(r, kLaneResonance, 1.0f);
        case kResonanceClear: return fill(r, kLaneResonance, 0.0f);
        case kResonanceInvert: return invert(r, kLaneResonance);
        default: return false;
    }
}

void loadWorking(const ProgramRecord& r, StepSink sink) {
    const StepPattern& s = r.stored[r.patternIndex.load()];
    for (int32_t step = 0; step < kNumSteps; ++step) {
        for (int32_t lane = 0; lane < kNumLanes; ++lane) {
            // Lane 1, step 2 is element 18 and goes out as index 50. The lanes of one step are
            // sent together before the next step.
            const int32_t element = lane * kNumSteps + step;
            sink.write(sink.context, kEditStep0 + element, s.value[element]);
        }
    }
}

}  // namespace pattern_edit
