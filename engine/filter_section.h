// The filter section: a resonant two-pole low-pass (modes LP1, HP1) and a
// four-stage ladder-style low-pass (LP2, HP2, band), chosen by filterMode.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/filter_mode.h"
#include "engine/rate_tuning.h"

constexpr int32_t kNoStructure = 0;
constexpr int32_t kTwoPoleStructure = 1;
constexpr int32_t kFourStageStructure = 2;

struct TwoPoleCoefficients {
    float a0 = 0.0f;
    float a1 = 0.0f;  // of the previous input: 2 a0 - (2 a0)^2 x 0.2
    float b1 = 0.0f;
    float b2 = 0.0f;
};
TwoPoleCoefficients twoPoleCoefficients(float cutoff, float resonance) noexcept;
// The corner as a fraction of half the sample rate, 0.015 to 0.335, and the
// coefficients of a corner given so.
float twoPoleFraction(float cutoff) noexcept;
TwoPoleCoefficients twoPoleFromFraction(float f, float resonance) noexcept;

// The coefficients of n (cutoff, resonance) pairs into arrays, as
// twoPoleCoefficients() gives each pair; four pairs at a time where the
// target has SSE2.
void twoPoleCoefficients(const float* cutoff, const float* resonance, int32_t n, float* a0, float* a1, float* b1,
                         float* b2) noexcept;

struct FourStageCoefficients {
    float p = 0.0f;
    float q = 0.0f;
    float r = 0.0f;  // feedback from the last stage
};
FourStageCoefficients fourStageCoefficients(float cutoff, float resonance) noexcept;
void fourStageCoefficients(const float* cutoff, const float* resonance, int32_t n, float* p, float* q,
                           float* r) noexcept;

// The same at the tuning's rate (engine/rate_tuning.h); inactive, the classic's.
TwoPoleCoefficients tunedTwoPoleCoefficients(float cutoff, float resonance, const RateTuning& tuning) noexcept;
FourStageCoefficients tunedFourStageCoefficients(float cutoff, float resonance, const RateTuning& tuning) noexcept;
// n pairs into arrays, as the routines above give each pair.
void tunedTwoPoleCoefficients(const float* cutoff, const float* resonance, int32_t n, const RateTuning& tuning,
                              float* a0, float* a1, float* b1, float* b2) noexcept;
void tunedFourStageCoefficients(const float* cutoff, const float* resonance, int32_t n, const RateTuning& tuning,
                                float* p, float* q, float* r) noexcept;

// Both structures' memories, the structure in use and the coefficient caches.
struct FilterSection {
    int32_t filterStructure = kNoStructure;
    float twoPoleIn1 = 0.0f;
    float twoPoleIn2 = 0.0f;
    float twoPoleOut1 = 0.0f;
    float twoPoleOut2 = 0.0f;
    float fourStageIn = 0.0f;
    float fourStageOut1 = 0.0f;
    float fourStageOut2 = 0.0f;
    float fourStageOut3 = 0.0f;
    float fourStageOut4 = 0.0f;

    // Clears both structures' memories; the structure in use stays. Inline, so
    // the block routine's local copy never has its address taken and its
    // memories can stay in registers.
    void reset() noexcept {
        twoPoleIn1 = twoPoleIn2 = twoPoleOut1 = twoPoleOut2 = 0.0f;
        fourStageIn = fourStageOut1 = fourStageOut2 = fourStageOut3 = fourStageOut4 = 0.0f;
    }

    // One sample through the structure that `mode` selects. A switch of
    // structure clears the memories first. A sample after which a memory is no
    // longer finite (a runaway, a non-finite input or coefficient) clears them
    // too and counts as 0.0, so the next sample starts clean.
    inline float step(float x, float cutoff, float resonance, float mode) noexcept {
        return stepWith<false>(x, cutoff, resonance, mode, RateTuning{});
    }
    // The same with the coefficients tuned to a rate (engine/rate_tuning.h).
    // The tuning is the caller's: a change of it must invalidate the coefficients.
    inline float stepAt(float x, float cutoff, float resonance, float mode, const RateTuning& tuning) noexcept {
        return stepWith<true>(x, cutoff, resonance, mode, tuning);
    }
    void invalidateCoefficients() noexcept {
        twoPoleKey.valid = false;
        fourStageKey.valid = false;
    }
    // Takes another section's coefficients, computed for the same values: the
    // channels of a stereo edition share one computation.
    void shareCoefficients(const FilterSection& other) noexcept {
        twoPoleKey = other.twoPoleKey;
        twoPoleCache = other.twoPoleCache;
        fourStageKey = other.fourStageKey;
        fourStageCache = other.fourStageCache;
    }
    // Out of the path: the next sample that filters starts from clear memories.
    void bypass() noexcept { filterStructure = kNoStructure; }

    // The coefficients of a pair, from the cache when the pair is the last one
    // asked for (tuned to a rate, or the classic's).
    template <bool Tuned = false>
    TwoPoleCoefficients twoPole(float cutoff, float resonance, const RateTuning& tuning = RateTuning{}) noexcept {
        const uint32_t c = bitsOf(cutoff);
        const uint32_t r = bitsOf(resonance);
        if (!twoPoleKey.valid || c != twoPoleKey.cutoff || r != twoPoleKey.resonance) {
            twoPoleCache = Tuned ? tunedTwoPoleCoefficients(cutoff, resonance, tuning)
                                 : twoPoleCoefficients(cutoff, resonance);
            twoPoleKey = {c, r, true};
        }
        return twoPoleCache;
    }
    template <bool Tuned = false>
    FourStageCoefficients fourStage(float cutoff, float resonance, const RateTuning& tuning = RateTuning{}) noexcept {
        const uint32_t c = bitsOf(cutoff);
        const uint32_t r = bitsOf(resonance);
        if (!fourStageKey.valid || c != fourStageKey.cutoff || r != fourStageKey.resonance) {
            fourStageCache = Tuned ? tunedFourStageCoefficients(cutoff, resonance, tuning)
                                   : fourStageCoefficients(cutoff, resonance);
            fourStageKey = {c, r, true};
        }
        return fourStageCache;
    }

    // v - v is +0.0 for every finite v and NaN otherwise.
    static bool allFinite(float a, float b) noexcept { return (a - a) + (b - b) == 0.0f; }
    static bool allFinite(float a, float b, float c, float d, float e) noexcept {
        return (a - a) + (b - b) + (c - c) + (d - d) + (e - e) == 0.0f;
    }

private:
    template <bool Tuned>
    inline float stepWith(float x, float cutoff, float resonance, float mode, const RateTuning& tuning) noexcept;

    static uint32_t bitsOf(float v) noexcept {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    }
    // The coefficients of the last (cutoff, resonance) pair, keyed by their
    // bits: glided values stand still for most samples.
    struct Key {
        uint32_t cutoff = 0;
        uint32_t resonance = 0;
        bool valid = false;
    };
    Key twoPoleKey;
    TwoPoleCoefficients twoPoleCache;
    Key fourStageKey;
    FourStageCoefficients fourStageCache;
};

constexpr float kFourStageSoftClip = 0.166667f;  // as written, not the float nearest 1/6
constexpr float kBandGain = 3.0f;

template <bool Tuned>
inline float FilterSection::stepWith(float x, float cutoff, float resonance, float mode,
                                     const RateTuning& tuning) noexcept {
    const int32_t wanted = mode >= kHp1Threshold ? kTwoPoleStructure : kFourStageStructure;
    if (wanted != filterStructure) {
        filterStructure = wanted;
        reset();
    }

    if (wanted == kTwoPoleStructure) {
        const TwoPoleCoefficients k = twoPole<Tuned>(cutoff, resonance, tuning);
        const float y = (x + twoPoleIn2) * k.a0 + k.a1 * twoPoleIn1 - k.b1 * twoPoleOut1 - k.b2 * twoPoleOut2;
        twoPoleIn2 = twoPoleIn1;
        twoPoleIn1 = x;
        twoPoleOut2 = twoPoleOut1;
        twoPoleOut1 = y;
        if (!allFinite(x, y)) {
            reset();
            return 0.0f;
        }
        return mode >= kLp1Threshold ? y : x - y;
    }

    const FourStageCoefficients k = fourStage<Tuned>(cutoff, resonance, tuning);
    const float u = x - k.r * fourStageOut4;
    // Each stage sums the new and the previous value of its input, so the
    // memories move only after all four stages.
    const float s1 = (u + fourStageIn) * k.p - k.q * fourStageOut1;
    const float s2 = (s1 + fourStageOut1) * k.p - k.q * fourStageOut2;
    const float s3 = (s2 + fourStageOut2) * k.p - k.q * fourStageOut3;
    const float s4raw = (s3 + fourStageOut3) * k.p - k.q * fourStageOut4;
    const float s4 = s4raw - s4raw * s4raw * s4raw * kFourStageSoftClip;
    fourStageIn = u;
    fourStageOut1 = s1;
    fourStageOut2 = s2;
    fourStageOut3 = s3;
    fourStageOut4 = s4;
    if (!allFinite(u, s1, s2, s3, s4)) {
        reset();
        return 0.0f;
    }
    if (mode >= kLp2Threshold) return s4;
    if (mode >= kHp2Threshold) return u - s4;
    return (s3 - s4) * kBandGain;
}
