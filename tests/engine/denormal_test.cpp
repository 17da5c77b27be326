// Denormal inputs and results: the engine works with flush-to-zero and
// denormals-are-zero, and hands the host its own floating-point mode back.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "engine/float_mode.h"
#include "block_rig.h"

#if defined(LUMASLICE_HAS_MXCSR)

namespace {

uint32_t bitsOf(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// An input of denormals renders as the same input of zeros with their signs,
// in every mode, replacing and accumulating (onto silence, where the dry
// part of mix 0.0 would otherwise come through as it is).
TEST(Denormals, InputPlaysAsSignedZero) {
    const float smallest = std::numeric_limits<float>::denorm_min();
    const float largest = std::numeric_limits<float>::min() - smallest;  // the largest denormal
    for (float filterMode : {1.0f, 0.7f, 0.5f, 0.3f, 0.1f})
        for (OutputMode mode : {OutputMode::Replacing, OutputMode::Accumulating})
            for (float mix : {0.0f, 0.5f}) {
            BlockRig denormal, zero;
            for (BlockRig* rig : {&denormal, &zero}) {
                rig->mode = mode;
                rig->set(rig->program.filterMode, filterMode);
                rig->set(rig->program.mix, mix);
            }
            std::vector<float> in(1000), zeros(1000);
            for (size_t i = 0; i < in.size(); ++i) {
                const float magnitude = i % 3 == 0 ? smallest : i % 3 == 1 ? largest : 1e-40f;
                in[i] = i % 2 ? -magnitude : magnitude;
                zeros[i] = i % 2 ? -0.0f : 0.0f;
            }
            for (int block = 0; block < 4; ++block) {
                const std::vector<float> a = denormal.block(in);
                const std::vector<float> b = zero.block(zeros);
                for (size_t i = 0; i < a.size(); ++i)
                    ASSERT_EQ(bitsOf(a[i]), bitsOf(b[i])) << filterMode << " mix " << mix << " block " << block << " sample " << i;
            }
        }
}

// Whatever mode the host runs in (denormals kept, flushed, another rounding,
// exceptions unmasked, sticky flags set), the samples are the same and the
// host's mode is back after the block.
TEST(Denormals, HostModeRestoredAndWithoutEffectOnTheSamples) {
    constexpr unsigned kDefault = 0x1f80;
    const unsigned hostModes[] = {kDefault, kDefault | 0x8040, kDefault | 0x6000 /* toward zero */,
                                  kDefault & ~0x0200u /* divide-by-zero unmasked */, kDefault | 0x003f};
    std::vector<float> reference;
    const unsigned before = _mm_getcsr();
    for (unsigned host : hostModes) {
        BlockRig rig;
        rig.set(rig.program.filterMode, 0.1f);
        rig.set(rig.program.mix, 3e38f);  // overflows: the engine's own exceptions must not reach the host
        std::vector<float> in(700);
        for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i % 17) * 0.1f - 0.8f;
        _mm_setcsr(host);
        const std::vector<float> out = rig.block(in);
        const unsigned after = _mm_getcsr();
        _mm_setcsr(before);
        EXPECT_EQ(after, host);
        if (reference.empty()) reference = out;
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(bitsOf(out[i]), bitsOf(reference[i])) << host << " " << i;
    }
}

// A result below the smallest normal float becomes zero, from normal operands too.
TEST(Denormals, TinyProductsOfNormalValuesFlushToZero) {
    BlockRig rig;
    rig.set(rig.program.mix, 1e-36f);  // mix x wet (about 1e-4) falls below 2^-126
    rig.set(rig.program.filterMode, 1.0f);
    rig.mode = OutputMode::Accumulating;
    const std::vector<float> out = rig.block(std::vector<float>(256, 0.0f), 0.0f);
    // Without the flush the wet part would leave denormals behind.
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

}  // namespace

#endif
