// The filter section: a resonant two-pole low-pass (modes LP1, HP1) and a
// four-stage ladder-style low-pass (LP2, HP2, band), chosen by filterMode.
#pragma once

#include <cstdint>

constexpr int32_t kNoStructure = 0;
constexpr int32_t kTwoPoleStructure = 1;
constexpr int32_t kFourStageStructure = 2;

// Thresholds of filterMode, compared as floats; each mode includes its threshold.
constexpr float kLp1Threshold = 0.8f;
constexpr float kHp1Threshold = 0.6f;  // and up: the two-pole structure
constexpr float kLp2Threshold = 0.4f;
constexpr float kHp2Threshold = 0.2f;  // below: band

struct TwoPoleCoefficients {
    float a0 = 0.0f;
    float a1 = 0.0f;  // of the previous input: 2 a0 - (2 a0)^2 x 0.2
    float b1 = 0.0f;
    float b2 = 0.0f;
};
TwoPoleCoefficients twoPoleCoefficients(float cutoff, float resonance) noexcept;

struct FourStageCoefficients {
    float p = 0.0f;
    float q = 0.0f;
    float r = 0.0f;  // feedback from the last stage
};
FourStageCoefficients fourStageCoefficients(float cutoff, float resonance) noexcept;

struct FilterState {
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

    // Clears both structures' memories; the structure in use stays.
    void reset() noexcept;

    // One sample through the structure that `mode` selects. A switch of
    // structure clears the memories first. A sample after which a memory is no
    // longer finite (a runaway, a non-finite input or coefficient) clears them
    // too and counts as 0.0, so the next sample starts clean.
    float step(float x, float cutoff, float resonance, float mode) noexcept;

private:
    const TwoPoleCoefficients& twoPole(float cutoff, float resonance) noexcept;
    const FourStageCoefficients& fourStage(float cutoff, float resonance) noexcept;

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
