// The noise of the replacing output: uniform integers 0 to 32767 from a
// generator of each instance's own, so that every instance, on every target,
// starts the same sequence.
#pragma once

#include <cstdint>

class NoiseSource {
public:
    static constexpr uint32_t kSeed = 1;
    static constexpr int32_t kMax = 32767;

    void reset() noexcept { state = kSeed; }

    // A 32-bit linear congruential step (the constants of a common C runtime's
    // rand). Bits 16 to 30 take every value equally often over the full period.
    int32_t next() noexcept {
        state = state * 214013u + 2531011u;
        return static_cast<int32_t>((state >> 16) & static_cast<uint32_t>(kMax));
    }

private:
    uint32_t state = kSeed;
};
