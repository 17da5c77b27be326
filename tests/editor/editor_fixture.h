// An instance with its editor open offscreen, driven as a host drives it.
#pragma once

#include <gtest/gtest.h>

#include "editor/gate_editor.h"
#include "effect/gate_effect.h"
#include "kit/offscreen_window.h"
#include "kit/zoom.h"
#include "tests/support/fake_host.h"

class OpenEditor : public ::testing::Test {
protected:
    // The build's plug-in, or an effect of `edition` made here.
    explicit OpenEditor(const EffectEdition* edition = nullptr) : edition_(edition) {}

    void SetUp() override {
        setPlatformWindowFactory(createOffscreenWindow);
        ASSERT_NE(instance.effect, nullptr);
        effect().setEditorZoom(zoom);
        ASSERT_EQ(instance.dispatch(effEditOpen, 0, 0, parent()), 1);
        host.messages.clear();
    }
    void TearDown() override {
        instance.dispatch(effEditClose);
        setPlatformWindowFactory(nullptr);
    }

    static void* parent() { return reinterpret_cast<void*>(uintptr_t{0x1234}); }
    GateEffect& effect() { return instance.object<GateEffect>(); }
    GateEditor& editor() { return *static_cast<GateEditor*>(effect().getEditor()); }
    OffscreenWindow& window() { return *static_cast<OffscreenWindow*>(editor().getFrame()->getPlatformWindow()); }
    const PixelBuffer& picture() { return editor().getFrame()->getBackBuffer(); }
    void idle() { instance.dispatch(effEditIdle); }
    void click(const CPoint& at, int32_t buttons = kLButton) {
        window().click(at, buttons);
        idle();
    }
    void click(int x, int y, int32_t buttons = kLButton) { click(CPoint(x, y), buttons); }
    // A point of the 1x layout where the editor's zoom puts it.
    CPoint at(int32_t x, int32_t y) const { return CPoint(zoomed(x, zoom), zoomed(y, zoom)); }
    std::vector<FakeHost::Message> automation() const { return host.automation(); }
    // The selected stored pattern's value of working index (lane * 16 + step).
    float stored(int32_t k) {
        return instance.get(kStoredStep0 + effect().getPatternIndex() * kStepsPerPattern + k);
    }

    int32_t zoom = 100;  // the editor opens at it
    const EffectEdition* edition_;  // before the instance, which is made from it
    FakeHost host;
    Instance instance{edition_ ? (new GateEffect(&FakeHost::callback, *edition_))->getAeffect() : host.open()};
};
