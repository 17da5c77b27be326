// The audio thread plays and changes patterns while the user-interface
// thread idles, clicks and drags. Run under ThreadSanitizer this shows that
// nothing the editor touches races; in every build it shows that the window
// ends up agreeing with the effect.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "editor/gate_editor.h"
#include "effect/gate_effect.h"
#include "kit/offscreen_window.h"

extern "C" AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback host);

namespace {

std::mutex gLock;
int gAutomationCount = 0;
std::atomic<double> gSamplePos{0.0};

intptr_t VSTCALLBACK lockedHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterAutomate: {
            std::lock_guard<std::mutex> hold(gLock);
            ++gAutomationCount;
            return 1;
        }
        case audioMasterGetTime: {
            // One copy per thread: the audio thread is the only caller while playing.
            thread_local VstTimeInfo info{};
            info.sampleRate = 44100.0;
            info.tempo = 480.0;
            info.ppqPos = gSamplePos.load() / 44100.0 * 8.0;
            info.samplePos = gSamplePos.load();
            info.flags = kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying;
            return reinterpret_cast<intptr_t>(&info);
        }
        default: return 0;
    }
}

TEST(EditorThreads, AudioPatternChangesWhileTheUserEdits) {
    setPlatformWindowFactory(createOffscreenWindow);
    AEffect* e = VSTPluginMain(lockedHost);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(1), 0.0f), 1);
    auto& effect = *static_cast<GateEffect*>(e->object);
    auto& editor = *static_cast<GateEditor*>(effect.getEditor());
    auto& window = *static_cast<OffscreenWindow*>(editor.getFrame()->getPlatformWindow());

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        constexpr int kFrames = 256;
        std::vector<float> in(kFrames, 0.5f), out0(kFrames), out1(kFrames);
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {out0.data(), out1.data()};
        int n = 0;
        while (!stop.load()) {
            // A host automating the pattern from its audio thread: the change
            // lands at the end of the block, which draws nothing.
            if (n % 3 == 0) e->setParameter(e, kPattern, static_cast<float>(n % 10) / 9.0f);
            e->processReplacing(e, inputs, outputs, kFrames);
            gSamplePos.store(gSamplePos.load() + kFrames);
            blocks.fetch_add(1);
            ++n;
        }
    });

    for (int round = 0; round < 300 || blocks.load() < 500; ++round) {
        window.click(CPoint(398 + 12 * (round % 5) + 3, 37 + 18 * ((round / 5) % 2) + 3));  // pattern buttons
        window.drag(CPoint(60 + 19 * (round % 16) + 5, 70), CPoint(60 + 19 * (round % 16) + 5, 35), 3);
        window.drag(CPoint(510, 30), CPoint(510, 30 + round % 40), 2);  // MIX
        if (round % 7 == 0) window.click(CPoint(30, 105));           // cutoff INV
        e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);
        std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
    e->dispatcher(e, effEditIdle, 0, 0, nullptr, 0.0f);

    // What the window shows agrees with the effect.
    const int32_t selected = effect.getPatternIndex();
    for (int32_t n = 0; n < kNumPatterns; ++n)
        EXPECT_EQ(editor.getPatternButton(n)->getValue(), n == selected ? 1.0f : 0.0f) << n;
    for (int32_t k = 0; k < kStepsPerPattern; ++k)
        EXPECT_EQ(editor.getStepSlider(k)->getValue(), effect.getParameter(kEditStep0 + k)) << k;
    EXPECT_EQ(editor.getKnob(kMix)->getValue(), effect.getParameter(kMix));
    EXPECT_EQ(effect.shownStep.load(), effect.currentStep.load());
    {
        std::lock_guard<std::mutex> hold(gLock);
        EXPECT_GT(gAutomationCount, 0);
    }

    e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    setPlatformWindowFactory(nullptr);
}

}  // namespace
