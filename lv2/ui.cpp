// The LV2 edition's editor: the VST 2 Stereo edition's editor, unchanged,
// over a model of the program that lives in the UI and talks to the plug-in
// only through port writes, port notifications and atom messages (so it also
// works in hosts that run UIs in another process). The model is in
// ui_model.cpp; here is what the host calls.
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <new>

#include "kit/aeffguieditor.h"
#include "kit/cframe.h"
#include "lv2/ui_model.h"
#include "lv2/uris.h"

namespace {

using lv2ui::Lv2Editor;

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
    const auto* resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));
    auto* ui = new (std::nothrow) Lv2Editor(write, controller, map, resize);
    if (!ui || !ui->open(parent)) {
        if (ui) ui->close();
        delete ui;
        return nullptr;
    }
    // The editor's own window, a child of the parent.
    auto* editor = static_cast<AEffGUIEditor*>(ui->model->getEditor());
    if (widget) *widget = editor->getFrame()->getPlatformWindow()->nativeHandle();
    ERect* rect = nullptr;
    if (ui->model->getEditor()->getRect(&rect) && rect) ui->resize(rect->right - rect->left, rect->bottom - rect->top);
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
