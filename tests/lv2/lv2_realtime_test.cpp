// run() of the LV2 edition allocates nothing, whatever the atom input holds:
// allocations are counted (malloc itself on glibc builds without a
// sanitizer), armed only around the plug-in's run.
#include <gtest/gtest.h>

#include "effect/parameters.h"
#include "lv2/uris.h"
#include "tests/support/allocation_counter.h"
#include "tools/lv2render/lv2_host.h"

#if defined(LUMASLICE_COUNTS_MALLOC)
TEST(Lv2RealTime, RunAllocatesNothing) {
    constexpr uint32_t kBlock = 256;
    Lv2Host host(lv2uri::kPlugin, 44100.0, kBlock);
    std::vector<float> in(kBlock, 0.5f), l(kBlock), r(kBlock);
    for (int b = 0; b < 64; ++b) {
        // Every kind of message, forged before the guard is armed.
        host.sendGet();
        host.sendPosition(b, 0.5f, 100.0f + static_cast<float>(b), b % 3 ? 1.0f : 0.0f, b % kBlock);
        host.sendSetFloat(lv2uri::stepParameter(b % kStepsPerPattern).c_str(), 0.5f, 10);
        host.sendSetFloats(lv2uri::patternParameter(b % kNumPatterns).c_str(), std::vector<float>(kStepsPerPattern, 0.25f), 20);
        host.sendSetString(lv2uri::kName, "Name " + std::to_string(b), 30);
        host.sendSetInt(lv2uri::kOperation, kCopyPattern + b % (kSelectPattern0 - kCopyPattern), 40);
        host.sendSetInt(lv2uri::kEditorZoom, b % 2 ? 150 : 200, 50);
        host.setControl("pattern", static_cast<float>(b % kNumPatterns));
        host.setControl("length", static_cast<float>(1 + b % 12));
        int32_t seen = 0;
        {
            Armed guard;
            lilv_instance_run(host.instance(), kBlock);
            seen = allocations;
        }
        ASSERT_EQ(seen, 0) << "block " << b;
        host.run(in.data(), in.data(), l.data(), r.data(), kBlock);  // resets the input sequence
    }
}
#else
TEST(Lv2RealTime, NeedsGlibcWithoutSanitizer) { GTEST_SKIP() << "malloc is not replaceable in this build"; }
#endif
