// Counts allocations made while a guard is armed: operator new (and, on
// glibc builds without a sanitizer, malloc itself) are replaced by counting
// versions. The replacements are the whole program's: include this in exactly
// one source file of a test program of its own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// The replacements below pair operator new with malloc and delete with free on
// purpose; after inlining GCC would take that for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

inline std::atomic<bool> armed{false};
inline std::atomic<int32_t> allocations{0};

inline void* counted(std::size_t size) {
    if (armed.load()) allocations.fetch_add(1);
    return std::malloc(size ? size : 1);
}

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

// The counting itself, in every program that counts.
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
