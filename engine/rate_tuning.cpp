#include "engine/filter_section.h"

#include <algorithm>
#include <cmath>

#include "engine/tangent.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kMaxStageCoefficient = 0.9;
constexpr double kMaxFeedback = 4.0;
constexpr double kPeakResonance = 0.8;
constexpr double kPeakHeightShare = 0.96;
// sqrt(2^(1/4) - 1): where one of four equal stages is 2^(1/4) down.
constexpr double kThreeDbShare = 0.43497944204608224;
constexpr double kHalfPi = kPi / 2.0;

// (-1)^n / (2n + 1): atan's series.
constexpr int kArctangentTerms = 12;
constexpr double kArctangentSeries[kArctangentTerms] = {
    1.0,        -1.0 / 3.0,  1.0 / 5.0,  -1.0 / 7.0,  1.0 / 9.0,  -1.0 / 11.0,
    1.0 / 13.0, -1.0 / 15.0, 1.0 / 17.0, -1.0 / 19.0, 1.0 / 21.0, -1.0 / 23.0};

// atan(x) from basic operations only, so every target gets the same bits:
// reflected to |x| <= 1, halved twice by atan(x) = 2 atan(x / (1 + sqrt(1 + x^2)))
// to |x| <= tan(pi/16), then its series (error below 1e-18).
double arctangent(double x) noexcept {
    if (std::isnan(x)) return x;
    const bool negative = x < 0.0;
    double a = std::fabs(x);
    const bool reflected = a > 1.0;
    if (reflected) a = 1.0 / a;
    a = a / (1.0 + std::sqrt(1.0 + a * a));
    a = a / (1.0 + std::sqrt(1.0 + a * a));
    const double z = a * a;
    double sum = 0.0;
    for (int n = kArctangentTerms - 1; n >= 0; --n) sum = sum * z + kArctangentSeries[n];
    double result = 4.0 * (a * sum);
    if (reflected) result = kHalfPi - result;
    return negative ? -result : result;
}

// The loop of four stages of corner t turns half a cycle where
// 4 atan(u / t) + 2 atan(u) = pi, u = tan(w/2); with the tangent of a sum
// that is u = t / sqrt(2t + 1). There each stage passes
// cos^2(atan(u / t)) = (2t + 1) / (2t + 2) of the power.
double crossoverTangent(double t) noexcept { return t / std::sqrt(2.0 * t + 1.0); }

// The corner whose loop turns half a cycle at u: the inverse of the above.
double cornerForCrossover(double u) noexcept { return u * (u + std::sqrt(u * u + 1.0)); }

// cos^4 of a stage's phase at the crossover: what the loop passes of r.
double loopPass(double t) noexcept {
    const double c2 = (2.0 * t + 1.0) / (2.0 * t + 2.0);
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
    // The crossover frequency in Hz kept: w' = s w.
    const double ws = std::min(s * 2.0 * arctangent(crossoverTangent(t)), kPi * 0.98);
    const double tp = cornerForCrossover(tangent(ws / 2.0));
    const double share = static_cast<double>(resonance) / kPeakResonance;
    const double tuned = std::max(t3 + (tp - t3) * share, 1e-9);
    const double pTuned = std::min(tuned / (1.0 + tuned), kMaxStageCoefficient);
    const double tFinal = pTuned / (1.0 - pTuned);
    const double r = classic.r + kPeakHeightShare * (1.0 / loopPass(tFinal) - 1.0 / loopPass(t)) * share;
    FourStageCoefficients k;
    k.p = static_cast<float>(pTuned);
    k.q = 2.0f * k.p - 1.0f;
    k.r = static_cast<float>(std::clamp(r, 0.0, kMaxFeedback));
    return k;
}

void tunedFourStageCoefficients(const float* cutoff, const float* resonance, int32_t n, const RateTuning& tuning,
                                float* p, float* q, float* r) noexcept {
    if (!tuning.active) {
        fourStageCoefficients(cutoff, resonance, n, p, q, r);
        return;
    }
    for (int32_t k = 0; k < n; ++k) {
        const FourStageCoefficients c = tunedFourStageCoefficients(cutoff[k], resonance[k], tuning);
        p[k] = c.p, q[k] = c.q, r[k] = c.r;
    }
}
