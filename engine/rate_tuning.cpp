#include "engine/filter_section.h"

#include <algorithm>
#include <cmath>

#include "engine/tangent.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kMaxTwoPoleFraction = 0.9f;
constexpr double kMaxStageCoefficient = 0.9;
constexpr double kMaxFeedback = 4.0;
constexpr double kPeakResonance = 0.8;
constexpr double kPeakHeightShare = 0.96;
// sqrt(2^(1/4) - 1): where one of four equal stages is 2^(1/4) down.
constexpr double kThreeDbShare = 0.43497944204608224;
constexpr double kHalfPi = kPi / 2.0;
constexpr double kQuarterPi = kPi / 4.0;
constexpr double kTanEighthPi = 0.41421356237309503;

// atan(x) from basic operations only, so every target gets the same bits:
// reduced to |x| <= tan(pi/8), then its series to x^41 (error below 1e-16).
double arctangent(double x) noexcept {
    if (std::isnan(x)) return x;
    const bool negative = x < 0.0;
    double a = std::fabs(x);
    double offset = 0.0;
    bool reflected = false;
    if (a > 1.0) {
        a = 1.0 / a;
        reflected = true;
    }
    if (a > kTanEighthPi) {
        a = (a - 1.0) / (a + 1.0);
        offset = kQuarterPi;
    }
    const double z = a * a;
    double sum = 0.0;
    for (int n = 20; n >= 0; --n) sum = sum * z + ((n & 1) ? -1.0 : 1.0) / (2.0 * n + 1.0);
    double result = offset + a * sum;
    if (reflected) result = kHalfPi - result;
    return negative ? -result : result;
}

// The loop's half-cycle frequency w (radians per sample) for stage corner t:
// 4 atan(tan(w/2) / t) + w = pi, by Newton's method from the frequency that
// leaves out the feedback's delay.
double crossover(double t) noexcept {
    double w = std::min(2.0 * arctangent(t), kPi * 0.99);
    for (int i = 0; i < 6; ++i) {
        const double half = tangent(w / 2.0);
        const double u = half / t;
        const double value = 4.0 * arctangent(u) + w - kPi;
        const double slope = 2.0 * (1.0 + half * half) / t / (1.0 + u * u) + 1.0;
        w = std::clamp(w - value / slope, 1e-9, kPi * 0.999);
    }
    return w;
}

// cos^4((pi - w)/4), as 1 / (1 + tan^2)^2.
double stagePass(double w) noexcept {
    const double t = tangent((kPi - w) / 4.0);
    const double c2 = 1.0 / (1.0 + t * t);
    return c2 * c2;
}

}  // namespace

TwoPoleCoefficients tunedTwoPoleCoefficients(float cutoff, float resonance, const RateTuning& tuning) noexcept {
    if (!tuning.active) return twoPoleCoefficients(cutoff, resonance);
    const float f = std::min(twoPoleFraction(cutoff) * tuning.rateScale, kMaxTwoPoleFraction);
    return twoPoleFromFraction(f, resonance);
}

FourStageCoefficients tunedFourStageCoefficients(float cutoff, float resonance, const RateTuning& tuning) noexcept {
    const FourStageCoefficients classic = fourStageCoefficients(cutoff, resonance);
    if (!tuning.active) return classic;
    const double s = tuning.angleScale;
    const double p = classic.p;
    if (!(p > 0.0 && p < 1.0)) return classic;
    const double t = p / (1.0 - p);
    const double t3 = tangent(std::min(s * arctangent(kThreeDbShare * t), kPi * 0.49)) / kThreeDbShare;
    const double w = crossover(t);
    const double ws = std::min(w * s, kPi * 0.98);
    const double tp = tangent(ws / 2.0) / tangent((kPi - ws) / 4.0);
    const double share = static_cast<double>(resonance) / kPeakResonance;
    const double tuned = std::max(t3 + (tp - t3) * share, 1e-9);
    const double pTuned = std::min(tuned / (1.0 + tuned), kMaxStageCoefficient);
    const double wTuned = crossover(pTuned / (1.0 - pTuned));
    const double r = classic.r + kPeakHeightShare * (1.0 / stagePass(wTuned) - 1.0 / stagePass(w)) * share;
    FourStageCoefficients k;
    k.p = static_cast<float>(pTuned);
    k.q = 2.0f * k.p - 1.0f;
    k.r = static_cast<float>(std::clamp(r, 0.0, kMaxFeedback));
    return k;
}
