// The LV2 edition's editor: the VST 2 Stereo edition's editor, unchanged,
// over a model of the program that lives in the UI and talks to the plug-in
// only through port writes, port notifications and atom messages (so it also
// works in hosts that run UIs in another process). The model is a GateEffect
// of the Stereo edition that plays no audio: what the editor asks of it goes
// to the plug-in, and what the plug-in reports comes back into it.
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "effect/gate_effect.h"
#include "kit/aeffguieditor.h"
#include "kit/cframe.h"
#include "lv2/ports.h"
#include "lv2/uris.h"

namespace {

constexpr int32_t kNoPort = -1;

struct UiUrids {
    LV2_URID atomFloat, atomInt, atomString, atomVector, atomObject, atomBlank, atomUrid, eventTransfer;
    LV2_URID patchSet, patchGet, patchProperty, patchValue;
    LV2_URID step[kStepsPerPattern];
    LV2_URID pattern[kNumPatterns];
    LV2_URID name, operation;

    explicit UiUrids(const LV2_URID_Map* m) {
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
        for (int32_t e = 0; e < kStepsPerPattern; ++e) step[e] = map(lv2uri::stepParameter(e).c_str());
        for (int32_t p = 0; p < kNumPatterns; ++p) pattern[p] = map(lv2uri::patternParameter(p).c_str());
        name = map(lv2uri::kName);
        operation = map(lv2uri::kOperation);
    }
};

// The control port of a parameter; kNoPort for one that has none.
int32_t portOfParameter(int32_t index) {
    for (uint32_t i = 0; i < kNumControlPorts; ++i)
        if (kControlPorts[i].parameter == index) return static_cast<int32_t>(kPortFirstControl + i);
    return kNoPort;
}

class Lv2Editor;

// The program model the editor works on.
class UiModel : public GateEffect {
public:
    UiModel(Lv2Editor& ui);

    // The editor's pattern operations run here for the picture and in the
    // plug-in for the program; both run the same code on the same values.
    void copyPattern() override;
    void pastePattern() override;
    void fillLane(int32_t lane, float value) override;
    void invertLane(int32_t lane) override;

    Lv2Editor& ui;
};

class Lv2Editor {
public:
    Lv2Editor(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2_URID_Map* map)
        : urids(map), write_(write), controller_(controller) {
        lv2_atom_forge_init(&forge_, const_cast<LV2_URID_Map*>(map));
    }

    bool open(void* parent) {
        model = std::make_unique<UiModel>(*this);
        AEffEditor* editor = model->getEditor();
        // Opening shows the model's selection; that is no edit for the plug-in.
        opening_ = true;
        const bool opened = editor && editor->open(parent);
        opening_ = false;
        if (!opened) return false;
        // What the plug-in holds now; the host sends the ports' values itself.
        sendGet();
        return true;
    }

    void close() {
        if (model && model->getEditor()) model->getEditor()->close();
        model.reset();
    }

    int idle() {
        if (model && model->getEditor()) model->getEditor()->idle();
        return 0;
    }

    // The editor changed a value: to the plug-in's port or parameter.
    void automate(int32_t index, float value) {
        if (opening_) return;
        if (index >= kSelectPattern0 && index < kEditStep0) {
            if (value >= 0.5f) writePort(portOfParameter(kPattern), static_cast<float>(index - kSelectPattern0));
        } else if (index >= kEditStep0 && index < kStoredStep0) {
            sendSet(urids.step[index - kEditStep0], value);
        } else if (index == kPattern) {
            writePort(portOfParameter(kPattern), std::round(value * (kNumPatterns - 1)));
        } else if (const int32_t port = portOfParameter(index); port != kNoPort) {
            writePort(port, portValueOf(kControlPorts[port - kPortFirstControl].scale, value));
        }
    }

    void sendOperation(int32_t tag) {
        uint8_t buffer[256];
        lv2_atom_forge_set_buffer(&forge_, buffer, sizeof buffer);
        LV2_Atom_Forge_Frame frame;
        const auto* msg = reinterpret_cast<const LV2_Atom*>(lv2_atom_forge_object(&forge_, &frame, 0, urids.patchSet));
        lv2_atom_forge_key(&forge_, urids.patchProperty);
        lv2_atom_forge_urid(&forge_, urids.operation);
        lv2_atom_forge_key(&forge_, urids.patchValue);
        lv2_atom_forge_int(&forge_, tag);
        lv2_atom_forge_pop(&forge_, &frame);
        sendAtom(msg);
    }

    // What the host tells of the plug-in: its ports and its atom output.
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        if (!model || !buffer) return;
        if (format == 0 && size == sizeof(float)) {
            const float v = *static_cast<const float*>(buffer);
            if (port == kPortStep) {
                model->currentStep = std::clamp(static_cast<int32_t>(std::lround(v)), 1, kNumSteps) - 1;
            } else if (port >= kPortFirstControl && port < kNumPorts) {
                const ControlPort& c = kControlPorts[port - kPortFirstControl];
                if (c.scale == PortScale::Pattern) showPattern(portInteger(c.scale, v));
                else model->setParameter(c.parameter, parameterOf(c.scale, v));
            }
        } else if (format == urids.eventTransfer && port == kPortNotify && size >= sizeof(LV2_Atom)) {
            takeReport(static_cast<const LV2_Atom*>(buffer));
        }
    }

    const UiUrids urids;
    std::unique_ptr<UiModel> model;

private:
    void showPattern(int32_t pattern) {
        for (int32_t n = 0; n < kNumPatterns; ++n) model->setParameter(kSelectPattern0 + n, n == pattern ? 1.0f : 0.0f);
    }

    void takeReport(const LV2_Atom* atom) {
        if (atom->type != urids.atomObject && atom->type != urids.atomBlank) return;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
        if (object->body.otype != urids.patchSet) return;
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
            if (v->body.child_type != urids.atomFloat || v->body.child_size != sizeof(float) ||
                v->atom.size != sizeof(LV2_Atom_Vector_Body) + kStepsPerPattern * sizeof(float))
                return;
            const auto* floats = reinterpret_cast<const float*>(v + 1);
            for (int32_t e = 0; e < kStepsPerPattern; ++e)
                model->setParameter(kStoredStep0 + p * kStepsPerPattern + e, floats[e]);
            return;
        }
        if (key == urids.name && value->type == urids.atomString) {
            char name[kProgramNameSize] = {};
            std::strncpy(name, static_cast<const char*>(LV2_ATOM_BODY_CONST(value)), kProgramNameSize - 1);
            model->setProgramName(name);
        }
    }

    void writePort(int32_t port, float value) {
        if (port != kNoPort) write_(controller_, static_cast<uint32_t>(port), sizeof value, 0, &value);
    }

    void sendAtom(const LV2_Atom* atom) {
        write_(controller_, kPortControl, lv2_atom_total_size(atom), urids.eventTransfer, atom);
    }

    void sendSet(LV2_URID property, float value) {
        uint8_t buffer[256];
        lv2_atom_forge_set_buffer(&forge_, buffer, sizeof buffer);
        LV2_Atom_Forge_Frame frame;
        const auto* msg = reinterpret_cast<const LV2_Atom*>(lv2_atom_forge_object(&forge_, &frame, 0, urids.patchSet));
        lv2_atom_forge_key(&forge_, urids.patchProperty);
        lv2_atom_forge_urid(&forge_, property);
        lv2_atom_forge_key(&forge_, urids.patchValue);
        lv2_atom_forge_float(&forge_, value);
        lv2_atom_forge_pop(&forge_, &frame);
        sendAtom(msg);
    }

    void sendGet() {
        uint8_t buffer[64];
        lv2_atom_forge_set_buffer(&forge_, buffer, sizeof buffer);
        LV2_Atom_Forge_Frame frame;
        const auto* msg = reinterpret_cast<const LV2_Atom*>(lv2_atom_forge_object(&forge_, &frame, 0, urids.patchGet));
        lv2_atom_forge_pop(&forge_, &frame);
        sendAtom(msg);
    }

    LV2UI_Write_Function write_;
    LV2UI_Controller controller_;
    LV2_Atom_Forge forge_{};
    bool opening_ = false;
};

// The model's host: of all it may ask, only an edit goes anywhere.
intptr_t VSTCALLBACK modelHost(AEffect* effect, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
    if (opcode != audioMasterAutomate || !effect) return 0;
    // Null while the model is still being constructed.
    auto* model = dynamic_cast<UiModel*>(static_cast<AudioEffect*>(effect->object));
    if (model) model->ui.automate(index, opt);
    return 0;
}

UiModel::UiModel(Lv2Editor& owner) : GateEffect(modelHost, kStereoEdition, createGateEditor), ui(owner) {}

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
    if (lane == kWholePattern) ui.sendOperation(kClearPattern);
    else if (lane >= 0 && lane < kNumLanes) ui.sendOperation(kVolumeFill + 3 * lane + (value >= 0.5f ? 0 : 1));
}

void UiModel::invertLane(int32_t lane) {
    GateEffect::invertLane(lane);
    if (lane >= 0 && lane < kNumLanes) ui.sendOperation(kVolumeInvert + 3 * lane);
}

// --- The descriptor --------------------------------------------------------

const void* featureData(const LV2_Feature* const* features, const char* uri) {
    for (int i = 0; features && features[i]; ++i)
        if (std::strcmp(features[i]->URI, uri) == 0) return features[i]->data;
    return nullptr;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    if (!pluginUri || std::strcmp(pluginUri, lv2uri::kPlugin) != 0 || !write) return nullptr;
    const auto* map = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map));
    void* parent = const_cast<void*>(featureData(features, LV2_UI__parent));
    if (!map || !parent) return nullptr;
    auto* ui = new (std::nothrow) Lv2Editor(write, controller, map);
    if (!ui || !ui->open(parent)) {
        if (ui) ui->close();
        delete ui;
        return nullptr;
    }
    // The editor's own window, a child of the parent.
    auto* editor = static_cast<AEffGUIEditor*>(ui->model->getEditor());
    if (widget) *widget = editor->getFrame()->getPlatformWindow()->nativeHandle();
    ERect* rect = nullptr;
    const auto* resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));
    if (resize && ui->model->getEditor()->getRect(&rect) && rect)
        resize->ui_resize(resize->handle, rect->right - rect->left, rect->bottom - rect->top);
    return ui;
}

void cleanup(LV2UI_Handle h) {
    auto* ui = static_cast<Lv2Editor*>(h);
    ui->close();
    delete ui;
}

void portEvent(LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    static_cast<Lv2Editor*>(h)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle h) { return static_cast<Lv2Editor*>(h)->idle(); }

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface{idle};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    return nullptr;
}

const LV2UI_Descriptor kUiDescriptor{lv2uri::kUi, instantiate, cleanup, portEvent, extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &kUiDescriptor : nullptr;
}
