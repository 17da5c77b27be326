// The pattern operations over one program and a clipboard, for every plug-in
// format. Each changes the stored pattern being edited; the working pattern
// follows through a sink, so that the VST 2 edition's values reach its editor
// and the LV2 edition's reach its atom output.
#pragma once

#include <cstdint>

#include "effect/parameters.h"

// Receives a working step as the parameter index kEditStep0 + element.
struct StepSink {
    void (*write)(void* context, int32_t index, float value);
    void* context;
};

namespace pattern_edit {

// The stored pattern being edited: the selected one.
StepPattern& edited(ProgramRecord& r) noexcept;

void copy(const ProgramRecord& r, StepPattern& clipboard) noexcept;
void paste(ProgramRecord& r, const StepPattern& clipboard) noexcept;
// One lane set to value, or every lane to its default for kWholePattern;
// false for any other lane, with nothing changed.
bool fill(ProgramRecord& r, int32_t lane, float value) noexcept;
// Each step of a lane to 1 - value; false for a lane that does not exist.
bool invert(ProgramRecord& r, int32_t lane) noexcept;
// False for a pattern outside 0 to 9, with the selection kept.
bool select(ProgramRecord& r, int32_t pattern) noexcept;
// What the editor's button with this tag does (copy, paste, clear, a lane's
// fill, clear or invert); true when the edited pattern changed, so that the
// working pattern is to be loaded again. Any other tag does nothing.
bool runButton(ProgramRecord& r, StepPattern& clipboard, int32_t tag) noexcept;
// The edited pattern to the sink, step by step, volume, cutoff, resonance.
void loadWorking(const ProgramRecord& r, StepSink sink);

}  // namespace pattern_edit
