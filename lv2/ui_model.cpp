/*
 * Carries the editor's changes to the plug-in and the plug-in's reports back into the model. An
 * edit reaches the model's host callback, which hands it to automate; that writes a control port
 * or sends a patch:Set atom. Pattern operations and the zoom go out through the model's overrides
 * instead. In the other direction portEvent takes port floats and atom objects and sets them on
 * the model. open has to come first, since it makes the model and then asks the plug-in for its
 * values; after close, port events are ignored.
 */
#include "lv2/ui_model.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lv2/ports.h"
#include "lv2/uris.h"

namespace lv2ui {

namespace {

constexpr int32_t kNoPort = -1;

// The control port of a parameter; kNoPort for one that has none.
int32_t portOfParameter(int32_t index) {
    // Entry i of the table sits on port kPortFirstControl + i; automate and portEvent rely on the
    // same rule in reverse.
    for (uint32_t i = 0; i < kNumControlPorts; ++i)
        if (kControlPorts[i].parameter == index) return static_cast<int32_t>(kPortFirstControl + i);
    return kNoPort;
}

// The model's host: an edit goes to the plug-in, a new size to the host.
intptr_t VSTCALLBACK modelHost(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (!effect) return 0;
    // Null while the model is still being constructed.
    auto* model = dynamic_cast<UiModel*>(static_cast<AudioEffect*>(effect->object));
    // Until the base constructor has returned, the object is not yet a UiModel for dynamic_cast,
    // and its ui reference is not bound either, so such early calls get 0.
    if (!model) return 0;
    switch (opcode) {
        case audioMasterAutomate: model->ui.automate(index, opt); return 0;
        // The width comes in index and the height in value.
        case audioMasterSizeWindow: return model->ui.resize(index, static_cast<int32_t>(value)) ? 1 : 0;
        case audioMasterCanDo:
            return ptr && std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0 && model->ui.canResize() ? 1 : 0;
        default: return 0;
    }
}

}  // namespace

UiUrids::UiUrids(const LV2_URID_Map* m) {
    const auto map = [m](const char* uri) { return m->map(m->handle, uri); };
    atomFloat = map(LV2_ATOM__Float);
    atomInt = map(LV2_ATOM__Int);
    atomString = map(LV2_ATOM__String);
    atomVector = map(LV2_ATOM__Vector);
    atomObject = map(LV2_ATOM__Object);
    atomBlank = map(LV2_ATOM__Blank);
    atomUrid = map(LV2_ATOM__URID);
    eventTransfer = map(LV2_ATOM__eventTransfer);
    patchSet = map(LV2_PATCH__Set);
    patchGet = map(LV2_PATCH__Get);
    patchProperty = map(LV2_PATCH__property);
    patchValue = map(LV2_PATCH__value);
    // Elements run lane by lane: with 16 steps a lane, step[17] is cutoff2, as 17 / 16 is 1 and 17
    // % 16 + 1 is 2. The same number is the offset from kEditStep0.
    for (int32_t e = 0; e < kStepsPerPattern; ++e) step[e] = map(lv2uri::stepParameter(e).c_str());
    for (int32_t p = 0; p < kNumPatterns; ++p) pattern[p] = map(lv2uri::patternParameter(p).c_str());
    name = map(lv2uri::kName);
    operation = map(lv2uri::kOperation);
    editorZoom = map(lv2uri::kEditorZoom);
}

// --- The model -------------------------------------------------------------

UiModel::UiModel(Lv2Editor& owner, EditorFactory makeEditor)
    : GateEffect(modelHost, kStereoEdition, makeEditor), ui(owner) {}

void UiModel::copyPattern() {
    GateEffect::copyPattern();
    ui.sendOperation(kCopyPattern);
}

void UiModel::pastePattern() {
    GateEffect::pastePattern();
    ui.sendOperation(kPastePattern);
}

void UiModel::fillLane(int32_t lane, float value) {
    GateEffect::fillLane(lane, value);
    // The tags are three apart from lane to lane, with clear one after fill: lane 1 at value 0
    // sends kVolumeFill + 3 + 1. The whole pattern goes out as a clear whatever the value, and a
    // lane out of range sends nothing.
    if (lane == kWholePattern) ui.sendOperation(kClearPattern);
    else if (lane >= 0 && lane < kNumLanes) ui.sendOperation(kVolumeFill + 3 * lane + (value >= 0.5f ? 0 : 1));
}

void UiModel::invertLane(int32_t lane) {
    GateEffect::invertLane(lane);
    if (lane >= 0 && lane < kNumLanes) ui.sendOperation(kVolumeInvert + 3 * lane);
}

void UiModel::setEditorZoom(int32_t percent) noexcept {
    GateEffect::setEditorZoom(percent);
    // Reads the zoom back from the base class, so the plug-in gets what the model now holds rather
    // than what was asked for.
    ui.sendZoom(getEditorZoom());
}

// --- The link to the host ----------------------------------------------------

Lv2Editor::Lv2Editor(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2_URID_Map* map,
                     const LV2UI_Resize* resize, EditorFactory makeEditor)
    : urids(map), write_(write), controller_(controller), makeEditor_(makeEditor) {
    // Without the feature the copy stays zeroed, which canResize reports as false.
    if (resize) resize_ = *resize;
    lv2_atom_forge_init(&forge_, const_cast<LV2_URID_Map*>(map));
}

void Lv2Editor::createModel() { model = std::make_unique<UiModel>(*this, makeEditor_); }

bool Lv2Editor::open(void* parent) {
    createModel();
    AEffEditor* editor = model->getEditor();
    // Opening shows the model's selection and zoom; that is no edit for the plug-in.
    opening_ = true;
    const bool opened = editor && editor->open(parent);
    opening_ = false;
    // The model outlives a failed open, so the caller still has to call close.
    if (!opened) return false;
    // What the plug-in holds now; the host sends the ports' values itself.
    sendGet();
    return true;
}

// Closes the editor while its model still exists. With no model it does nothing, so it may follow
// a failed open or an earlier close.
void Lv2Editor::close() {
    if (model && model->getEditor()) model->getEditor()->close();
    model.reset();
}

int Lv2Editor::idle() {
    if (model && model->getEditor()) model->getEditor()->idle();
    // Zero tells the host that the UI is still open.
    return 0;
}

void Lv2Editor::automate(int32_t index, float value) {
    if (opening_) return;
    if (index >= kSelectPattern0 && index < kEditStep0) {
        // Only the switch that goes on is sent: switch 3 at 1.0 writes 3 to the pattern port,
        // while those going off write nothing.
        if (value >= 0.5f) writePort(portOfParameter(kPattern), static_cast<float>(index - kSelectPattern0));
    } else if (index >= kEditStep0 && index < kStoredStep0) {
        sendSet(urids.step[index - kEditStep0], value);
    } else if (index == kPattern) {
        // Spreads 0 to 1 over the pattern numbers: with ten patterns, 0.5 gives 4.5, which rounds
        // to 5.
        writePort(portOfParameter(kPattern), std::round(value * (kNumPatterns - 1)));
    } else if (const int32_t port = portOfParameter(index); port != kNoPort) {
        writePort(port, portValueOf(kControlPorts[port - kPortFirstControl].scale, value));
    }
}

void Lv2Editor::sendOperation(int32_t tag) { sendSetInt(urids.operation, tag); }

void Lv2Editor::sendZoom(int32_t percent) {
    if (!opening_) sendSetInt(urids.editorZoom, percent);
}

bool Lv2Editor::canResize() const { return resize_.ui_resize != nullptr; }

bool Lv2Editor::resize(int32_t width, int32_t height) {
    if (!canResize()) return false;
    resize_.ui_resize(resize_.handle, width, height);
    return true;
}

void Lv2Editor::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (!model || !buffer) return;
    if (format == 0 && size == sizeof(float)) {
        const float v = *static_cast<const float*>(buffer);
        if (port == kPortStep) {
            // The port counts steps from 1 and the model from 0; the clamp makes a port value of 0
            // show the first step too.
            model->currentStep = std::clamp(static_cast<int32_t>(std::lround(v)), 1, kNumSteps) - 1;
        } else if (port >= kPortFirstControl && port < kNumPorts) {
            const ControlPort& c = kControlPorts[port - kPortFirstControl];
            // The pattern port carries a number, which has to become a set of switches; the other
            // control ports map to one parameter each.
            if (c.scale == PortScale::Pattern) showPattern(portInteger(c.scale, v));
            else model->setParameter(c.parameter, parameterOf(c.scale, v));
        }
    } else if (format == urids.eventTransfer && port == kPortNotify && size >= sizeof(LV2_Atom)) {
        takeReport(static_cast<const LV2_Atom*>(buffer));
    }
}

void Lv2Editor::showPattern(int32_t pattern) {
    // Every switch is set, so the one that was on goes off: pattern 3 puts 1 on switch 3 and 0 on
    // the rest.
    for (int32_t n = 0; n < kNumPatterns; ++n) model->setParameter(kSelectPattern0 + n, n == pattern ? 1.0f : 0.0f);
}

void Lv2Editor::takeReport(const LV2_Atom* atom) {
    // Blank is the older atom type for an object without an id; its layout is the same.
    if (atom->type != urids.atomObject && atom->type != urids.atomBlank) return;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
    if (object->body.otype != urids.patchSet) return;
    // Both must start as null: lv2_atom_object_get fills in only the keys it finds, and the test
    // below relies on that.
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(object, urids.patchProperty, &property, urids.patchValue, &value, 0);
    if (!property || property->type != urids.atomUrid || !value) return;
    const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    for (int32_t e = 0; e < kStepsPerPattern; ++e) {
        if (key == urids.step[e] && value->type == urids.atomFloat) {
            model->setParameter(kEditStep0 + e, reinterpret_cast<const LV2_Atom_Float*>(value)->body);
            return;
        }
    }
    for (int32_t p = 0; p < kNumPatterns; ++p) {
        if (key != urids.pattern[p] || value->type != urids.atomVector) continue;
        const auto* v = reinterpret_cast<const LV2_Atom_Vector*>(value);
        // The size excludes the atom's own header: 8 bytes of vector body and 48 floats make 200.
        // A vector of any other shape is dropped whole, before a float is read.
        if (v->body.child_type != urids.atomFloat || v->body.child_size != sizeof(float) ||
            v->atom.size != sizeof(LV2_Atom_Vector_Body) + kStepsPerPattern * sizeof(float))
            return;
        const auto* floats = reinterpret_cast<const float*>(v + 1);
        // Stored patterns lie end to end: element 5 of pattern 2 is kStoredStep0 + 2 * 48 + 5.
        for (int32_t e = 0; e < kStepsPerPattern; ++e)
            model->setParameter(kStoredStep0 + p * kStepsPerPattern + e, floats[e]);
        return;
    }
    if (key == urids.name && value->type == urids.atomString) {
        char name[kProgramNameSize] = {};
        // A longer name is cut; the last byte of the zeroed buffer is never written, so the name
        // stays terminated.
        std::strncpy(name, static_cast<const char*>(LV2_ATOM_BODY_CONST(value)), kProgramNameSize - 1);
        model->setProgramName(name);
    } else if (key == urids.editorZoom && value->type == urids.atomInt && value->size >= sizeof(int32_t)) {
        // The plug-in's own value: the editor takes it at its next idle, and it goes back to no one.
        model->GateEffect::setEditorZoom(reinterpret_cast<const LV2_Atom_Int*>(value)->body);
    }
}

void Lv2Editor::writePort(int32_t port, float value) {
    // kNoPort is -1, which the cast would turn into a huge port number.
    if (port != kNoPort) write_(controller_, static_cast<uint32_t>(port), sizeof value, 0, &value);
}

void Lv2Editor::sendAtom(const LV2_Atom* atom) {
    // The total size counts the atom header as well as the body.
    write_(controller_, kPortControl, lv2_atom_total_size(atom), urids.eventTransfer, atom);
}

template <typename ForgeValue>
void Lv2Editor::sendSetWith(LV2_URID property, ForgeValue forgeValue) {
    // The message is built in this local buffer and msg points into it, so it has to be sent
    // before the method returns. With one float or int as its value it takes 64 bytes.
    uint8_t buffer[256];
    lv2_atom_forge_set_buffer(&forge_, buffer, sizeof buffer);
    LV2_Atom_Forge_Frame frame;
    const auto* msg = reinterpret_cast<const LV2_Atom*>(lv2_atom_forge_object(&forge_, &frame, 0, urids.patchSet));
    lv2_atom_forge_key(&forge_, urids.patchProperty);
    lv2_atom_forge_urid(&forge_, property);
    lv2_atom_forge_key(&forge_, urids.patchValue);
    forgeValue(&forge_);
    // Takes the frame off the forge's stack while it is still in scope; forge_ outlives it and is
    // used again for the next message.
    lv2_atom_forge_pop(&forge_, &frame);
    sendAtom(msg);
}

void Lv2Editor::sendSet(LV2_URID property, float value) {
    sendSetWith(property, [value](LV2_Atom_Forge* forge) { lv2_atom_forge_float(forge, value); });
}

void Lv2Editor::sendSetInt(LV2_URID property, int32_t value) {
    sendSetWith(property, [value](LV2_Atom_Forge* forge) { lv2_atom_forge_int(forge, value); });
}

void Lv2Editor::sendGet() {
    // A Get with no properties is only the 16-byte object header.
    uint8_t buffer[64];
    lv2_atom_forge_set_buffer(&forge_, buffer, sizeof buffer);
    LV2_Atom_Forge_Frame frame;
    const auto* msg = reinterpret_cast<const LV2_Atom*>(lv2_atom_forge_object(&forge_, &frame, 0, urids.patchGet));
    lv2_atom_forge_pop(&forge_, &frame);
    sendAtom(msg);
}

}  // namespace lv2ui
