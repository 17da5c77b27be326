#include "engine/filter_section.h"

#include "engine/tangent.h"

namespace {

constexpr float kPi = 3.1415927f;

}  // namespace

float twoPoleFraction(float cutoff) noexcept { return cutoff * 0.32f + 0.015f; }

TwoPoleCoefficients twoPoleCoefficients(float cutoff, float resonance) noexcept {
    return twoPoleFromFraction(twoPoleFraction(cutoff), resonance);
}

TwoPoleCoefficients twoPoleFromFraction(float f, float resonance) noexcept {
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
