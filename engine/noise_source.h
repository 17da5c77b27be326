// The noise of the replacing output: uniform integers 0 to 32767 from a
// generator of each instance's own, so that every instance, on every target,
// starts the same sequence.
#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    // The next four values in the lanes of one register, as four calls of
    // next() give them. Each comes from the state by its own jump (k steps at
    // once: A^k s + C_k), so the four products do not wait for each other.
    __m128i next4() noexcept {
        const __m128i s = _mm_set1_epi32(static_cast<int>(state));
        const __m128i a = _mm_setr_epi32(static_cast<int>(kJump[0].a), static_cast<int>(kJump[1].a),
                                         static_cast<int>(kJump[2].a), static_cast<int>(kJump[3].a));
        const __m128i c = _mm_setr_epi32(static_cast<int>(kJump[0].c), static_cast<int>(kJump[1].c),
                                         static_cast<int>(kJump[2].c), static_cast<int>(kJump[3].c));
        // SSE2 multiplies lanes 0 and 2 to 64 bits; the low halves are the products mod 2^32.
        const __m128i even = _mm_mul_epu32(s, a);
        const __m128i odd = _mm_mul_epu32(s, _mm_srli_si128(a, 4));
        const __m128i products = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                                    _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
        state = state * kJump[3].a + kJump[3].c;
        return _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(products, c), 16), _mm_set1_epi32(kMax));
    }
#endif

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
