// The effect's audio entry points allocate nothing: the time query, its
// translation, the engine and a pattern change carried out at the block's end.
#include <gtest/gtest.h>

#include "effect/gate_effect.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/fake_host.h"

namespace {

TEST(RealTime, AudioCallsDoNotAllocate) {
    for (bool timeInfo : {true, false}) {
        FakeHost host;
        host.sendsTimeInfo = timeInfo;
        host.tempoAtAnswer = 1330000;
        host.timeInfo.flags = kVstTempoValid | kVstTransportPlaying;
        Instance plugin(host.open());
        ASSERT_NE(plugin.effect, nullptr);
        host.recordsCalls = false;  // the host's own lists would allocate
        plugin.set(kShuffle, 0.6f);
        plugin.set(kFilterSmooth, 0.9f);
        Buffers b(4096, 0.5f);
        int32_t seen = 0;
        for (float mode : {1.0f, 0.7f, 0.5f, 0.3f, 0.1f}) {
            plugin.set(kFilterMode, mode);
            for (int32_t frames : {1, 64, 4096, 0}) {
                plugin.set(kPattern, frames == 64 ? 0.3f : 0.7f);  // a pattern change at the block's end
                plugin.set(kCutoff, frames == 1 ? 0.2f : 0.9f);   // and a glide
                {
                    Armed guard;
                    for (int32_t k = 0; k < 4; ++k) {
                        plugin.processReplacing(b.inputs(), b.outputs(), frames);
                        plugin.process(b.inputs(), b.outputs(), frames);
                        host.timeInfo.samplePos += frames;
                    }
                    seen += allocations;
                }
            }
        }
        EXPECT_GT(host.automations, 0);
        EXPECT_EQ(seen, 0) << (timeInfo ? "with" : "without") << " time info";
    }
}

}  // namespace
