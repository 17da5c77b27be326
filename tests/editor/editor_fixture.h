// An instance with its editor open offscreen, driven as a host drives it.
#pragma once

#include <gtest/gtest.h>

#include "editor/gate_editor.h"
#include "effect/gate_effect.h"
#include "kit/offscreen_window.h"
#include "tests/support/fake_host.h"

class OpenEditor : public ::testing::Test {
protected:
    void SetUp() override {
        setPlatformWindowFactory(createOffscreenWindow);
        ASSERT_NE(instance.effect, nullptr);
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
    void click(int x, int y, int32_t buttons = kLButton) {
        window().click(CPoint(x, y), buttons);
        idle();
    }
    std::vector<FakeHost::Message> automation() const { return host.automation(); }
    // The selected stored pattern's value of working index (lane * 16 + step).
    float stored(int32_t k) {
        return instance.get(kStoredStep0 + effect().getPatternIndex() * kStepsPerPattern + k);
    }

    FakeHost host;
    Instance instance{host.open()};
};
