// The LV2 UI's program model and its link to the host: a GateEffect of the
// Stereo edition that plays no audio, whose editor is the VST 2 Stereo
// editor. What the editor asks of it goes to the plug-in through the host's
// write function; what the plug-in reports comes back into it.
#pragma once

#include <lv2/atom/forge.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <memory>

#include "effect/gate_effect.h"
#include "effect/parameters.h"

namespace lv2ui {

struct UiUrids {
    LV2_URID atomFloat, atomInt, atomString, atomVector, atomObject, atomBlank, atomUrid, eventTransfer;
    LV2_URID patchSet, patchGet, patchProperty, patchValue;
    LV2_URID step[kStepsPerPattern];
    LV2_URID pattern[kNumPatterns];
    LV2_URID name, operation, editorZoom;

    explicit UiUrids(const LV2_URID_Map* map);
};

class Lv2Editor;

// The program model the editor works on.
class UiModel : public GateEffect {
public:
    UiModel(Lv2Editor& ui, EditorFactory makeEditor);

    // The editor's pattern operations run here for the picture and in the
    // plug-in for the program; both run the same code on the same values.
    void copyPattern() override;
    void pastePattern() override;
    void fillLane(int32_t lane, float value) override;
    void invertLane(int32_t lane) override;
    // The user's choice, kept by the plug-in in its state.
    void setEditorZoom(int32_t percent) noexcept override;
    bool hasProgramChoice() const noexcept override { return false; }

    Lv2Editor& ui;
};

class Lv2Editor {
public:
    // resize: the host's, or null when it cannot resize the UI; kept as a copy,
    // since a host may build its features where they do not outlive instantiate.
    Lv2Editor(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2_URID_Map* map,
              const LV2UI_Resize* resize, EditorFactory makeEditor = createGateEditor);

    // The model, with its editor not yet open.
    void createModel();
    // The model and its editor in parent; then asks the plug-in for what it holds.
    bool open(void* parent);
    void close();
    int idle();

    // The editor changed a value: to the plug-in's port or parameter.
    void automate(int32_t index, float value);
    void sendOperation(int32_t tag);
    void sendZoom(int32_t percent);
    // The editor's new size, to the host; false when it cannot resize.
    bool resize(int32_t width, int32_t height);
    bool canResize() const;

    // What the host tells of the plug-in: its ports and its atom output.
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);

    const UiUrids urids;
    std::unique_ptr<UiModel> model;

private:
    void showPattern(int32_t pattern);
    void takeReport(const LV2_Atom* atom);
    void writePort(int32_t port, float value);
    void sendAtom(const LV2_Atom* atom);
    void sendSet(LV2_URID property, float value);
    void sendSetInt(LV2_URID property, int32_t value);
    // A patch:Set of `property`; `forgeValue` writes its value atom.
    template <typename ForgeValue>
    void sendSetWith(LV2_URID property, ForgeValue forgeValue);
    void sendGet();

    LV2UI_Write_Function write_;
    LV2UI_Controller controller_;
    LV2UI_Resize resize_{};
    EditorFactory makeEditor_;
    LV2_Atom_Forge forge_{};
    bool opening_ = false;
};

}  // namespace lv2ui
