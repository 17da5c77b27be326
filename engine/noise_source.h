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
        state = state * kA + kC;
        return static_cast<int32_t>((state >> 16) & static_cast<uint32_t>(kMax));
    }

    // The next four values, as four calls of next() give them. Each comes from
    // the state by its own jump (k steps at once: A^k s + C_k), so the four
    // multiplications do not wait for each other.
    void next4(int32_t* values) noexcept {
        for (int k = 0; k < 4; ++k)
            values[k] = static_cast<int32_t>(((state * kJump[k].a + kJump[k].c) >> 16) & static_cast<uint32_t>(kMax));
        state = state * kJump[3].a + kJump[3].c;
    }

private:
    static constexpr uint32_t kA = 214013u;
    static constexpr uint32_t kC = 2531011u;
    struct Jump {
        uint32_t a;
        uint32_t c;
    };
    static constexpr Jump kJump[4] = {{kA, kC},
                                      {kA * kA, kC * kA + kC},
                                      {kA * kA * kA, (kC * kA + kC) * kA + kC},
                                      {kA * kA * kA * kA, ((kC * kA + kC) * kA + kC) * kA + kC}};

    uint32_t state = kSeed;
};
