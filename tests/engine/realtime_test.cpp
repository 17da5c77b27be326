// The audio calls allocate nothing: operator new (and, on glibc builds without
// a sanitizer, malloc itself) are replaced by counting versions, armed only
// around the audio calls.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "fake_host.h"

// The replacements below pair operator new with malloc and delete with free on
// purpose; after inlining GCC would take that for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<bool> armed{false};
std::atomic<int32_t> allocations{0};

void* counted(std::size_t size) {
    if (armed.load()) allocations.fetch_add(1);
    return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = counted(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counted(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define LUMASLICE_COUNTS_MALLOC 1
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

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
void free(void* p) { __libc_free(p); }
}
#endif

namespace {

class Armed {
public:
    Armed() {
        allocations = 0;
        armed = true;
    }
    ~Armed() { armed = false; }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

TEST(RealTime, TheGuardSeesAnAllocation) {
    int32_t seen = 0;
    {
        Armed guard;
        void* p = ::operator new(64);
        ::operator delete(p);
        seen = allocations;
    }
    EXPECT_GE(seen, 1);  // twice where malloc is counted too
#if defined(LUMASLICE_COUNTS_MALLOC)
    {
        Armed guard;
        void* (*volatile allocate)(std::size_t) = &std::malloc;
        std::free(allocate(64));
        seen = allocations;
    }
    EXPECT_EQ(seen, 1);
#endif
}

TEST(RealTime, AudioCallsDoNotAllocate) {
    for (bool timeInfo : {true, false}) {
        FakeHost host;
        host.sendsTimeInfo = timeInfo;
        host.tempoAtAnswer = 1330000;
        Plugin plugin(host);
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
                        host.time.samplePos += frames;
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
