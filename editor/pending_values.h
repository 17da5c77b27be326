// Values that reach the editor on a thread that must not draw (the audio
// thread, a host's automation thread). They wait here, one slot per index,
// until the user-interface thread applies them; a newer value replaces an
// older one.
#pragma once

#include <atomic>
#include <cstdint>

template <int32_t Count>
class PendingValues {
public:
    PendingValues() noexcept {
        for (int32_t i = 0; i < Count; ++i) {
            values_[i].store(0.0f, std::memory_order_relaxed);
            waiting_[i].store(false, std::memory_order_relaxed);
        }
    }

    // Any thread. The flag is published after the value, so whoever takes
    // the flag sees this value or a newer one.
    void post(int32_t index, float value) noexcept {
        if (index < 0 || index >= Count) return;
        values_[index].store(value, std::memory_order_relaxed);
        waiting_[index].store(true, std::memory_order_release);
    }

    // The applying thread: true and the value when one waits.
    bool take(int32_t index, float& value) noexcept {
        if (index < 0 || index >= Count) return false;
        if (!waiting_[index].exchange(false, std::memory_order_acquire)) return false;
        value = values_[index].load(std::memory_order_relaxed);
        return true;
    }

    void discard(int32_t index) noexcept {
        if (index >= 0 && index < Count) waiting_[index].store(false, std::memory_order_relaxed);
    }
    void discardAll() noexcept {
        for (int32_t i = 0; i < Count; ++i) discard(i);
    }

private:
    static_assert(std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
    std::atomic<float> values_[Count];
    std::atomic<bool> waiting_[Count];
};
