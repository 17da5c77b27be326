// Hosts that run each plug-in window on a thread of its own. Only the
// thread that opened an editor or idles it draws it; a value that any other
// thread sets waits for that editor's own idle.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "editor/gate_editor.h"
#include "effect/gate_effect.h"
#include "kit/offscreen_window.h"

extern "C" AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback host);

namespace {

intptr_t VSTCALLBACK quietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Editor {
    AEffect* effect = VSTPluginMain(quietHost);
    intptr_t dispatch(int32_t opcode, void* ptr = nullptr) {
        return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f);
    }
    bool open() { return dispatch(effEditOpen, reinterpret_cast<void*>(uintptr_t{0x1234})) == 1; }
    void idle() { dispatch(effEditIdle); }
    GateEditor& editor() { return *static_cast<GateEditor*>(static_cast<GateEffect*>(effect->object)->getEditor()); }
    OffscreenWindow& window() {
        return *static_cast<OffscreenWindow*>(editor().getFrame()->getPlatformWindow());
    }
    ~Editor() {
        dispatch(effEditClose);
        dispatch(effClose);
    }
};

class UiThreads : public ::testing::Test {
protected:
    void SetUp() override { setPlatformWindowFactory(createOffscreenWindow); }
    void TearDown() override { setPlatformWindowFactory(nullptr); }
};

TEST_F(UiThreads, AThreadThatIdlesOneEditorDoesNotDrawAnother) {
    Editor mine, theirs;
    ASSERT_TRUE(mine.open());
    mine.idle();
    std::thread([&] {
        ASSERT_TRUE(theirs.open());
        theirs.idle();
    }).join();
    const int32_t shown = theirs.window().presentCount();

    theirs.effect->setParameter(theirs.effect, kMix, 0.25f);
    EXPECT_EQ(theirs.window().presentCount(), shown) << "drawn by a thread that is not its own";
    EXPECT_EQ(theirs.editor().getKnob(kMix)->getValue(), 1.0f);

    // Its own user-interface thread (now another one, as hosts may move it) shows the value.
    std::thread([&] { theirs.idle(); }).join();
    EXPECT_EQ(theirs.editor().getKnob(kMix)->getValue(), 0.25f);
    EXPECT_GT(theirs.window().presentCount(), shown);
    // The thread that idles `mine` still draws it directly.
    mine.effect->setParameter(mine.effect, kMix, 0.5f);
    EXPECT_EQ(mine.editor().getKnob(kMix)->getValue(), 0.5f);
}

TEST_F(UiThreads, TwoWindowThreadsSetEachOthersValues) {
    Editor editors[2];
    std::atomic<int> ready{0};
    auto run = [&](int self) {
        Editor& own = editors[self];
        Editor& other = editors[1 - self];
        ASSERT_TRUE(own.open());
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        for (int round = 0; round < 400; ++round) {
            own.window().drag(CPoint(510, 30), CPoint(510, 30 + round % 40), 2);
            own.window().click(CPoint(398 + 12 * (round % 5) + 3, 37 + 3));
            // A host that sends a value to the other window's instance.
            other.effect->setParameter(other.effect, kMix, static_cast<float>(round % 10) / 10.0f);
            other.effect->setParameter(other.effect, kEditStep0 + round % kStepsPerPattern, 0.5f);
            own.idle();
        }
        own.idle();
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    for (Editor& e : editors) {
        e.idle();
        EXPECT_EQ(e.editor().getKnob(kMix)->getValue(), e.effect->getParameter(e.effect, kMix));
        for (int32_t k = 0; k < kStepsPerPattern; ++k)
            EXPECT_EQ(e.editor().getStepSlider(k)->getValue(), e.effect->getParameter(e.effect, kEditStep0 + k)) << k;
    }
}

}  // namespace
