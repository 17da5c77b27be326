// The audio thread runs while another thread automates parameters, switches
// programs and patterns, as hosts do. Under ThreadSanitizer any unsynchronised
// access between the two fails the run.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "effect/gate_effect.h"
#include "tests/support/fake_host.h"

namespace {

TEST(Concurrency, AudioThreadBesideAutomationAndProgramChanges) {
    FakeHost host;
    Instance plugin(host.open());
    ASSERT_NE(plugin.effect, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int32_t> edits{0};
    bool allFinite = true;

    std::thread audio([&] {
        Buffers b(128, 0.25f);
        // Runs on until the other thread has been at work too: on a busy
        // machine it may get no core before the blocks are done.
        for (int32_t k = 0; k < 3000 || edits.load() < 100; ++k) {
            plugin.processReplacing(b.inputs(), b.outputs(), 128);
            for (float v : b.out0) allFinite = allFinite && std::isfinite(v);
        }
        done = true;
    });

    AEffect* e = plugin.effect;
    int32_t i = 0;
    while (!done) {
        const float value = static_cast<float>(i % 101) / 100.0f;
        e->setParameter(e, i % kNumHostParams, value);
        e->setParameter(e, kFilterMode, 1.0f - value);
        if (i % 7 == 0) e->setParameter(e, kPattern, value);
        if (i % 50 == 0) e->dispatcher(e, effSetProgram, 0, (i / 50) % kNumPrograms, nullptr, 0.0f);
        if (i % 97 == 0) e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, i % 2 ? 48000.0f : 44100.0f);
        (void)e->getParameter(e, i % kNumHostParams);
        ++i;
        edits.store(i);
    }
    audio.join();
    EXPECT_TRUE(allFinite);
    EXPECT_GT(i, 0);
}

}  // namespace
