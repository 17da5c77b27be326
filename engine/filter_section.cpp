#include "engine/filter_section.h"

#include <cstring>

#include "engine/tangent.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kSoftClip = 0.166667f;  // as written, not the float nearest 1/6
constexpr float kBandGain = 3.0f;

uint32_t bitsOf(float v) noexcept {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// v - v is +0.0 for every finite v and NaN otherwise.
inline bool allFinite(float a, float b) noexcept { return (a - a) + (b - b) == 0.0f; }
inline bool allFinite(float a, float b, float c, float d, float e) noexcept {
    return (a - a) + (b - b) + (c - c) + (d - d) + (e - e) == 0.0f;
}

}  // namespace

TwoPoleCoefficients twoPoleCoefficients(float cutoff, float resonance) noexcept {
    const float f = cutoff * 0.32f + 0.015f;  // corner as a fraction of half the sample rate
    const float d = 1.0f - resonance * 0.99f;  // damping
    const float t = static_cast<float>(tangent(static_cast<double>(f * kPi / 2.0f)));
    const float c = 1.0f / t;
    TwoPoleCoefficients k;
    k.a0 = 1.0f / ((c + d) * c + 1.0f);
    const float a1 = 2.0f * k.a0;
    k.b1 = 2.0f * (1.0f - c * c) * k.a0;
    k.b2 = (1.0f - c * d + c * c) * k.a0;
    k.a1 = a1 - a1 * a1 * 0.2f;
    return k;
}

FourStageCoefficients fourStageCoefficients(float cutoff, float resonance) noexcept {
    const float f = cutoff * 0.5f + 0.01f;
    const float g = 1.0f - f;
    FourStageCoefficients k;
    k.p = (g * 0.7f + 1.0f) * f;
    k.q = 2.0f * k.p - 1.0f;
    k.r = ((g * g * 5.6f + (1.0f - g)) * g * 0.5f + 1.0f) * resonance;
    return k;
}

void FilterState::reset() noexcept {
    twoPoleIn1 = twoPoleIn2 = twoPoleOut1 = twoPoleOut2 = 0.0f;
    fourStageIn = fourStageOut1 = fourStageOut2 = fourStageOut3 = fourStageOut4 = 0.0f;
}

const TwoPoleCoefficients& FilterState::twoPole(float cutoff, float resonance) noexcept {
    const uint32_t c = bitsOf(cutoff);
    const uint32_t r = bitsOf(resonance);
    if (!twoPoleKey.valid || c != twoPoleKey.cutoff || r != twoPoleKey.resonance) {
        twoPoleCache = twoPoleCoefficients(cutoff, resonance);
        twoPoleKey = {c, r, true};
    }
    return twoPoleCache;
}

const FourStageCoefficients& FilterState::fourStage(float cutoff, float resonance) noexcept {
    const uint32_t c = bitsOf(cutoff);
    const uint32_t r = bitsOf(resonance);
    if (!fourStageKey.valid || c != fourStageKey.cutoff || r != fourStageKey.resonance) {
        fourStageCache = fourStageCoefficients(cutoff, resonance);
        fourStageKey = {c, r, true};
    }
    return fourStageCache;
}

float FilterState::step(float x, float cutoff, float resonance, float mode) noexcept {
    const int32_t wanted = mode >= kHp1Threshold ? kTwoPoleStructure : kFourStageStructure;
    if (wanted != filterStructure) {
        filterStructure = wanted;
        reset();
    }

    if (wanted == kTwoPoleStructure) {
        const TwoPoleCoefficients& k = twoPole(cutoff, resonance);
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

    const FourStageCoefficients& k = fourStage(cutoff, resonance);
    const float u = x - k.r * fourStageOut4;
    // Each stage sums the new and the previous value of its input, so the
    // memories move only after all four stages.
    const float s1 = (u + fourStageIn) * k.p - k.q * fourStageOut1;
    const float s2 = (s1 + fourStageOut1) * k.p - k.q * fourStageOut2;
    const float s3 = (s2 + fourStageOut2) * k.p - k.q * fourStageOut3;
    const float s4raw = (s3 + fourStageOut3) * k.p - k.q * fourStageOut4;
    const float s4 = s4raw - s4raw * s4raw * s4raw * kSoftClip;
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
