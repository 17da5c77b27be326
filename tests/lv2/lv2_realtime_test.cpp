// run() of the LV2 edition allocates nothing, whatever the atom input holds:
// malloc is replaced by a counting version (glibc builds without a
// sanitizer), armed only around the plug-in's run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "effect/parameters.h"
#include "lv2/uris.h"
#include "tools/lv2render/lv2_host.h"

namespace {
std::atomic<bool> armed{false};
std::atomic<int32_t> allocations{0};
}  // namespace

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define LUMASLICE_COUNTS_MALLOC 1
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);

void* malloc(std::size_t size) {
    if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1);
    return __libc_realloc(p, size);
}
}
#endif

#if defined(LUMASLICE_COUNTS_MALLOC)
TEST(Lv2RealTime, TheGuardSeesAnAllocation) {
    allocations = 0;
    armed = true;
    void* (*volatile allocate)(std::size_t) = &std::malloc;
    void* p = allocate(64);
    armed = false;
    std::free(p);
    EXPECT_EQ(allocations.load(), 1);
}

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
        host.setControl("pattern", static_cast<float>(b % kNumPatterns));
        host.setControl("length", static_cast<float>(1 + b % 12));
        allocations = 0;
        armed = true;
        lilv_instance_run(host.instance(), kBlock);
        armed = false;
        ASSERT_EQ(allocations.load(), 0) << "block " << b;
        host.run(in.data(), in.data(), l.data(), r.data(), kBlock);  // resets the input sequence
    }
}
#else
TEST(Lv2RealTime, NeedsGlibcWithoutSanitizer) { GTEST_SKIP() << "malloc is not replaceable in this build"; }
#endif
