// A value that one thread writes and another reads, with no lock. Each access
// is one whole relaxed atomic load or store, so readers see the old or the new
// value and never a torn or racing one; on x86 these are plain moves.
#pragma once

#include <atomic>

template <typename T>
class Shared {
    static_assert(std::atomic<T>::is_always_lock_free, "shared values must be lock-free words");

public:
    constexpr Shared() noexcept : value_{} {}
    constexpr Shared(T v) noexcept : value_{v} {}  // NOLINT: reads like the plain value
    Shared(const Shared& other) noexcept : value_{other.load()} {}
    Shared& operator=(const Shared& other) noexcept {
        store(other.load());
        return *this;
    }
    Shared& operator=(T v) noexcept {
        store(v);
        return *this;
    }
    operator T() const noexcept { return load(); }  // NOLINT

    T load() const noexcept { return value_.load(std::memory_order_relaxed); }
    void store(T v) noexcept { value_.store(v, std::memory_order_relaxed); }
    T exchange(T v) noexcept { return value_.exchange(v, std::memory_order_relaxed); }

private:
    std::atomic<T> value_;
};
