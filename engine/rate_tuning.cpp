#include "engine/filter_section.h"

#include <algorithm>
#include <cmath>

#include "engine/tangent.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define LUMASLICE_SSE2 1
#endif

#if defined(__GNUC__)
#define LUMASLICE_INLINE_TUNING inline __attribute__((always_inline))
#else
#define LUMASLICE_INLINE_TUNING inline
#endif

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

#if defined(LUMASLICE_SSE2)
inline __m128d select(__m128d mask, __m128d yes, __m128d no) noexcept {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

// arctangent() of two lanes, with its operations.
__m128d arctangent2(__m128d x) noexcept {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128d a = _mm_andnot_pd(sign, x);
    const __m128d reflected = _mm_cmpgt_pd(a, one);
    if (_mm_movemask_pd(reflected) != 0) a = select(reflected, _mm_div_pd(one, a), a);
    a = _mm_div_pd(a, _mm_add_pd(one, _mm_sqrt_pd(_mm_add_pd(one, _mm_mul_pd(a, a)))));
    a = _mm_div_pd(a, _mm_add_pd(one, _mm_sqrt_pd(_mm_add_pd(one, _mm_mul_pd(a, a)))));
    const __m128d z = _mm_mul_pd(a, a);
    __m128d sum = _mm_setzero_pd();
    for (int n = kArctangentTerms - 1; n >= 0; --n)
        sum = _mm_add_pd(_mm_mul_pd(sum, z), _mm_set1_pd(kArctangentSeries[n]));
    __m128d result = _mm_mul_pd(_mm_set1_pd(4.0), _mm_mul_pd(a, sum));
    result = select(reflected, _mm_sub_pd(_mm_set1_pd(kHalfPi), result), result);
    result = select(_mm_cmplt_pd(x, _mm_setzero_pd()), _mm_xor_pd(result, sign), result);
    return select(_mm_cmpunord_pd(x, x), x, result);
}
#endif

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

#if defined(LUMASLICE_SSE2)
namespace {

__m128d pairOf(const float* v) noexcept {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v))));
}

__m128d loopPass2(__m128d t) noexcept {
    const __m128d twice = _mm_mul_pd(_mm_set1_pd(2.0), t);
    const __m128d c2 = _mm_div_pd(_mm_add_pd(twice, _mm_set1_pd(1.0)), _mm_add_pd(twice, _mm_set1_pd(2.0)));
    return _mm_mul_pd(c2, c2);
}

// kPairs times two pairs from k on, from the classic's coefficients, with the
// scalar routine's operations in their order. Stage by stage across the
// pairs: their long chains of divisions and roots do not wait for each other.
template <int kPairs>
LUMASLICE_INLINE_TUNING void tunedFourStageLanes(const float* resonance, int32_t k, const RateTuning& tuning,
                                                 float* p, float* q, float* r) noexcept {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d two = _mm_set1_pd(2.0);
    const __m128d s = _mm_set1_pd(tuning.angleScale);
    __m128d t[kPairs], a[kPairs], b[kPairs], valid[kPairs];
    for (int j = 0; j < kPairs; ++j) {
        const __m128d pc = pairOf(p + k + 2 * j);
        valid[j] = _mm_and_pd(_mm_cmpgt_pd(pc, _mm_setzero_pd()), _mm_cmplt_pd(pc, one));
        t[j] = _mm_div_pd(pc, _mm_sub_pd(one, pc));
    }
    for (int j = 0; j < kPairs; ++j) a[j] = arctangent2(_mm_mul_pd(_mm_set1_pd(kThreeDbShare), t[j]));
    for (int j = 0; j < kPairs; ++j)
        b[j] = arctangent2(_mm_div_pd(t[j], _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(two, t[j]), one))));
    for (int j = 0; j < kPairs; ++j) a[j] = tangent2(_mm_min_pd(_mm_set1_pd(kPi * 0.49), _mm_mul_pd(s, a[j])));
    // The crossover frequency in Hz kept: w' = s w.
    for (int j = 0; j < kPairs; ++j)
        b[j] = tangent2(_mm_div_pd(_mm_min_pd(_mm_set1_pd(kPi * 0.98), _mm_mul_pd(_mm_mul_pd(s, two), b[j])), two));
    for (int j = 0; j < kPairs; ++j) {
        const __m128d t3 = _mm_div_pd(a[j], _mm_set1_pd(kThreeDbShare));
        const __m128d u = b[j];
        const __m128d tp = _mm_mul_pd(u, _mm_add_pd(u, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(u, u), one))));
        const __m128d share = _mm_div_pd(pairOf(resonance + k + 2 * j), _mm_set1_pd(kPeakResonance));
        const __m128d tuned = _mm_max_pd(_mm_set1_pd(1e-9), _mm_add_pd(t3, _mm_mul_pd(_mm_sub_pd(tp, t3), share)));
        const __m128d pTuned =
            _mm_min_pd(_mm_set1_pd(kMaxStageCoefficient), _mm_div_pd(tuned, _mm_add_pd(one, tuned)));
        const __m128d tFinal = _mm_div_pd(pTuned, _mm_sub_pd(one, pTuned));
        const __m128d lift = _mm_sub_pd(_mm_div_pd(one, loopPass2(tFinal)), _mm_div_pd(one, loopPass2(t[j])));
        const __m128d feedback =
            _mm_add_pd(pairOf(r + k + 2 * j), _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(kPeakHeightShare), lift), share));
        // std::clamp: below 0.0 gives 0.0, above 4.0 gives 4.0, NaN stays.
        const __m128d held = _mm_max_pd(_mm_setzero_pd(), _mm_min_pd(_mm_set1_pd(kMaxFeedback), feedback));
        const __m128 pf = _mm_cvtpd_ps(pTuned);
        const __m128 qf = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), pf), _mm_set1_ps(1.0f));
        const __m128 rf = _mm_cvtpd_ps(held);
        // The lanes' masks as floats; the others keep the classic's.
        const __m128 use =
            _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castpd_si128(valid[j]), _MM_SHUFFLE(3, 3, 2, 0)));
        const auto store = [&](float* to, __m128 tunedValue) noexcept {
            const __m128 classic = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(to)));
            const __m128 v = _mm_or_ps(_mm_and_ps(use, tunedValue), _mm_andnot_ps(use, classic));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_castps_si128(v));
        };
        const int32_t at = k + 2 * j;
        store(p + at, pf);
        store(q + at, qf);
        store(r + at, rf);
    }
}

}  // namespace
#endif

void tunedFourStageCoefficients(const float* cutoff, const float* resonance, int32_t n, const RateTuning& tuning,
                                float* p, float* q, float* r) noexcept {
    fourStageCoefficients(cutoff, resonance, n, p, q, r);
    if (!tuning.active) return;
    int32_t k = 0;
#if defined(LUMASLICE_SSE2)
    for (; k + 8 <= n; k += 8) tunedFourStageLanes<4>(resonance, k, tuning, p, q, r);
    for (; k + 2 <= n; k += 2) tunedFourStageLanes<1>(resonance, k, tuning, p, q, r);
#endif
    for (; k < n; ++k) {
        const FourStageCoefficients c = tunedFourStageCoefficients(cutoff[k], resonance[k], tuning);
        p[k] = c.p, q[k] = c.q, r[k] = c.r;
    }
}
