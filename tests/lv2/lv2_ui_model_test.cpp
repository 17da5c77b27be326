// The LV2 UI's model as the editor and the host meet it, without a window:
// the zoom the user picks goes to the plug-in, the zoom the plug-in reports
// comes back without an echo, and the editor's new size reaches the host's
// resize call.
#include <gtest/gtest.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <memory>
#include <vector>

#include "lv2/ports.h"
#include "tests/lv2/ui_writes.h"
#include "lv2/ui_model.h"
#include "lv2/uris.h"
#include "tools/lv2render/lv2_host.h"

namespace {

struct Resized {
    int calls = 0;
    int width = 0;
    int height = 0;
};

int resizeUi(LV2UI_Feature_Handle handle, int width, int height) {
    auto* r = static_cast<Resized*>(handle);
    ++r->calls;
    r->width = width;
    r->height = height;
    return 0;
}

// An editor that, as it opens, sets the zoom and a value it shows.
class OpeningEditor : public AEffEditor {
public:
    using AEffEditor::AEffEditor;
    bool open(void* parent) override {
        AEffEditor::open(parent);
        auto* gate = static_cast<GateEffect*>(effect);
        gate->setEditorZoom(gate->getEditorZoom());
        gate->setParameterAutomated(kMix, gate->getParameter(kMix));
        return true;
    }
};
AEffEditor* openingEditor(GateEffect* effect) { return new OpeningEditor(effect); }

struct Lv2UiModel : ::testing::Test {
    UridMap urids;
    Resized resized;
    LV2UI_Resize resize{&resized, resizeUi};

    void SetUp() override { gWritten.clear(); }

    // The zoom values of the patch:Set messages the UI wrote.
    std::vector<int32_t> zoomsSent() {
        std::vector<int32_t> out;
        for (const Written& w : gWritten) {
            if (w.port != kPortControl || w.format != urids.map(LV2_ATOM__eventTransfer)) continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(w.bytes.data());
            if (object->body.otype != urids.map(LV2_PATCH__Set)) continue;
            const LV2_Atom* p = nullptr;
            const LV2_Atom* v = nullptr;
            lv2_atom_object_get(object, urids.map(LV2_PATCH__property), &p, urids.map(LV2_PATCH__value), &v, 0);
            if (!p || !v || reinterpret_cast<const LV2_Atom_URID*>(p)->body != urids.map(lv2uri::kEditorZoom)) continue;
            EXPECT_EQ(v->type, urids.map(LV2_ATOM__Int));
            out.push_back(reinterpret_cast<const LV2_Atom_Int*>(v)->body);
        }
        return out;
    }

    // The plug-in's report of a zoom, on its notify port.
    void report(lv2ui::Lv2Editor& ui, LV2_URID type, int32_t percent) {
        uint8_t buffer[128];
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, urids.mapFeature());
        lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
        LV2_Atom_Forge_Frame frame;
        const auto* atom = reinterpret_cast<const LV2_Atom*>(lv2_atom_forge_object(&forge, &frame, 0, urids.map(LV2_PATCH__Set)));
        lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, urids.map(lv2uri::kEditorZoom));
        lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__value));
        if (type == urids.map(LV2_ATOM__Int)) lv2_atom_forge_int(&forge, percent);
        else lv2_atom_forge_float(&forge, static_cast<float>(percent));
        lv2_atom_forge_pop(&forge, &frame);
        ui.portEvent(kPortNotify, lv2_atom_total_size(atom), urids.map(LV2_ATOM__eventTransfer), atom);
    }
};

TEST_F(Lv2UiModel, ThePickedZoomGoesToThePluginAndItsReportComesBackWithoutEcho) {
    lv2ui::Lv2Editor ui(writeFunction, nullptr, urids.mapFeature(), &resize, nullptr);
    ui.createModel();
    GateEffect& model = *ui.model;
    EXPECT_FALSE(model.hasProgramChoice());
    EXPECT_EQ(model.getEditorZoom(), 100);

    model.setEditorZoom(150);
    model.setEditorZoom(37);  // not a size of the editor: 100 is what the plug-in hears
    model.setEditorZoom(200);
    EXPECT_EQ(zoomsSent(), (std::vector<int32_t>{150, 100, 200}));
    EXPECT_EQ(model.getEditorZoom(), 200);

    gWritten.clear();
    struct Case {
        const char* what;
        bool asInt;
        int32_t reported, zoom;
    };
    const Case cases[] = {{"150", true, 150, 150}, {"37", true, 37, 100}, {"200", true, 200, 200},
                          {"a float", false, 150, 200}};
    for (const Case& c : cases) {
        report(ui, urids.map(c.asInt ? LV2_ATOM__Int : LV2_ATOM__Float), c.reported);
        EXPECT_EQ(model.getEditorZoom(), c.zoom) << c.what;
    }
    EXPECT_TRUE(gWritten.empty()) << "a report went back to the plug-in";
}

TEST_F(Lv2UiModel, OpeningTheEditorSendsNothingButTheRequest) {
    lv2ui::Lv2Editor ui(writeFunction, nullptr, urids.mapFeature(), &resize, openingEditor);
    ASSERT_TRUE(ui.open(reinterpret_cast<void*>(uintptr_t{1})));
    ASSERT_EQ(gWritten.size(), 1u);
    EXPECT_EQ(reinterpret_cast<const LV2_Atom_Object*>(gWritten[0].bytes.data())->body.otype,
              urids.map(LV2_PATCH__Get));
    ui.model->setEditorZoom(150);  // once open, a pick is sent
    EXPECT_EQ(zoomsSent(), std::vector<int32_t>{150});
    ui.close();
}

TEST_F(Lv2UiModel, TheEditorsNewSizeReachesTheHostsResize) {
    std::unique_ptr<lv2ui::Lv2Editor> made;
    {
        // A host may build the feature where it lasts only for instantiate.
        const LV2UI_Resize passing{&resized, resizeUi};
        made = std::make_unique<lv2ui::Lv2Editor>(writeFunction, nullptr, urids.mapFeature(), &passing, nullptr);
    }
    lv2ui::Lv2Editor& ui = *made;
    ui.createModel();
    EXPECT_EQ(ui.model->canHostDo("sizeWindow"), 1);
    EXPECT_TRUE(ui.model->sizeWindow(1230, 567));
    EXPECT_EQ(resized.calls, 1);
    EXPECT_EQ(resized.width, 1230);
    EXPECT_EQ(resized.height, 567);

    // A host without ui:resize: the editor hears that its window was not resized.
    lv2ui::Lv2Editor fixed(writeFunction, nullptr, urids.mapFeature(), nullptr, nullptr);
    fixed.createModel();
    EXPECT_EQ(fixed.model->canHostDo("sizeWindow"), 0);
    EXPECT_FALSE(fixed.model->sizeWindow(1230, 567));
    EXPECT_EQ(resized.calls, 1);
}

}  // namespace
