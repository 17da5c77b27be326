// The engine's block routine allocates nothing, whatever it is given; the
// effect's audio entry points are checked in tests/effect.
#include <gtest/gtest.h>

#include "tests/engine/engine_rig.h"
#include "tests/support/allocation_counter.h"

namespace {

// Plays blocks of 1, 64, 4096 and 0 frames in five filter modes, with and without host time, and
// requires the allocation count summed over them to be 0.
TEST(RealTime, EngineBlocksDoNotAllocate) {
    for (bool hostTime : {true, false}) {
        EngineRig rig;
        if (!hostTime) rig.time = HostTime{};
        rig.program.shuffle = 0.6f;
        rig.program.filterSmooth = 0.9f;
        Buffers b(4096, 0.5f);
        int32_t seen = 0;
        for (float mode : {1.0f, 0.7f, 0.5f, 0.3f, 0.1f}) {
            rig.program.filterMode = mode;
            for (int32_t frames : {1, 64, 4096, 0}) {
                rig.program.cutoff = frames == 1 ? 0.2f : 0.9f;  // a glide
                {
                    // The rig and the buffers are built before the guard, so their own allocations
                    // stay outside its scope. The block calls, null buffers included, run inside
                    // it, and the count is read before it ends.
                    Armed guard;
                    for (int32_t k = 0; k < 4; ++k) {
                        rig.processReplacing(b, frames);
                        rig.process(b, frames);
                        rig.processBlock(AudioBuffers{nullptr, nullptr, frames}, OutputMode::Replacing);
                        rig.time.samplePos += frames;
                    }
                    seen += allocations;
                }
            }
        }
        EXPECT_EQ(seen, 0) << (hostTime ? "with" : "without") << " host time";
    }
}

}  // namespace
