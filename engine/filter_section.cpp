/*
 * Turns cutoff and resonance into coefficients for two filter structures, one pair at a time or
 * over arrays. The two-pole path maps cutoff to a fraction, which rate tuning may scale and limit,
 * and then takes a tangent; the four-stage path is plain polynomials. With SSE2 the array versions
 * work in groups of four and leave the rest to the scalar routines. Both forms must keep the same
 * operations in the same order, or a result could depend on its place in the array.
 */
#include "engine/filter_section.h"

#include "engine/tangent.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define LUMASLICE_SSE2 1
#endif

namespace {

constexpr float kPi = 3.1415927f;
constexpr double kQuarterPi = 0.78539816339744830962;  // where tangent() starts to reduce

}  // namespace

// Cutoff 0 to 1 gives 0.015 to 0.335. The offset keeps the tangent away from zero, since its
// inverse is taken next.
float twoPoleFraction(float cutoff) noexcept { return cutoff * 0.32f + 0.015f; }

TwoPoleCoefficients twoPoleCoefficients(float cutoff, float resonance) noexcept {
    return twoPoleFromFraction(twoPoleFraction(cutoff), resonance);
}

TwoPoleCoefficients twoPoleFromFraction(float f, float resonance) noexcept {
    // Resonance 1 leaves 0.01, so the damping does not vanish at the top of the range.
    const float d = 1.0f - resonance * 0.99f;  // damping
    // The angle is rounded as a float, the tangent taken in double and narrowed again; the SSE2
    // version repeats each of these roundings.
    const float t = static_cast<float>(tangent(static_cast<double>(f * kPi / 2.0f)));
    const float c = 1.0f / t;
    TwoPoleCoefficients k;
    k.a0 = 1.0f / ((c + d) * c + 1.0f);
    const float a1 = 2.0f * k.a0;
    k.b1 = 2.0f * (1.0f - c * c) * k.a0;
    k.b2 = (1.0f - c * d + c * c) * k.a0;
    // b1 and b2 are built on a0, so this reduction touches a1 alone: at a0 = 1/3 it falls from
    // 0.667 to 0.578.
    k.a1 = a1 - a1 * a1 * 0.2f;
    return k;
}

FourStageCoefficients fourStageCoefficients(float cutoff, float resonance) noexcept {
    const float f = cutoff * 0.5f + 0.01f;
    const float g = 1.0f - f;
    FourStageCoefficients k;
    // Cutoff 0 to 1 moves p from about 0.017 to 0.685, and q from about -0.966 to 0.370.
    k.p = (g * 0.7f + 1.0f) * f;
    k.q = 2.0f * k.p - 1.0f;
    // The factor lifts resonance more at low cutoff: resonance 1 gives about 3.72 at cutoff 0 and
    // 1.45 at cutoff 1.
    k.r = ((g * g * 5.6f + (1.0f - g)) * g * 0.5f + 1.0f) * resonance;
    return k;
}

#if defined(LUMASLICE_SSE2)
namespace {

// The coefficients of four corners given as fractions, lane by lane the
// scalar routine's operations in their order (SSE2 rounds each lane as the
// scalar instructions do); false, with nothing written, when an angle lies
// beyond a quarter turn, where the scalar routine reduces first.
inline bool twoPoleFromFractions(__m128 f, __m128 resonance, float* a0, float* a1, float* b1, float* b2) noexcept {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 d = _mm_sub_ps(one, _mm_mul_ps(resonance, _mm_set1_ps(0.99f)));
    const __m128 angle = _mm_div_ps(_mm_mul_ps(f, _mm_set1_ps(kPi)), two);
    const __m128d low = _mm_cvtps_pd(angle);
    const __m128d high = _mm_cvtps_pd(_mm_movehl_ps(angle, angle));
    const __m128d limit = _mm_set1_pd(kQuarterPi);
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    // Not-less-or-equal is also true for NaN, so a single NaN or large angle sends the whole group
    // of four to the scalar routine.
    const int outside = _mm_movemask_pd(_mm_cmpnle_pd(_mm_and_pd(low, absMask), limit)) |
                        _mm_movemask_pd(_mm_cmpnle_pd(_mm_and_pd(high, absMask), limit));
    if (outside != 0) return false;
    const __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(tangentNearZero2(low)), _mm_cvtpd_ps(tangentNearZero2(high)));
    const __m128 c = _mm_div_ps(one, t);
    const __m128 cc = _mm_mul_ps(c, c);
    const __m128 k0 = _mm_div_ps(one, _mm_add_ps(_mm_mul_ps(_mm_add_ps(c, d), c), one));
    const __m128 twice = _mm_mul_ps(two, k0);
    _mm_storeu_ps(a0, k0);
    _mm_storeu_ps(b1, _mm_mul_ps(_mm_mul_ps(two, _mm_sub_ps(one, cc)), k0));
    _mm_storeu_ps(b2, _mm_mul_ps(_mm_add_ps(_mm_sub_ps(one, _mm_mul_ps(c, d)), cc), k0));
    _mm_storeu_ps(a1, _mm_sub_ps(twice, _mm_mul_ps(_mm_mul_ps(twice, twice), _mm_set1_ps(0.2f))));
    return true;
}

inline __m128 twoPoleFractions(const float* cutoff) noexcept {
    return _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(cutoff), _mm_set1_ps(0.32f)), _mm_set1_ps(0.015f));
}

}  // namespace
#endif

void twoPoleCoefficients(const float* cutoff, const float* resonance, int32_t n, float* a0, float* a1, float* b1,
                         float* b2) noexcept {
    int32_t k = 0;
#if defined(LUMASLICE_SSE2)
    // With n = 10, two groups run here and the last two values in the scalar loop below.
    for (; k + 4 <= n; k += 4) {
        // Cutoffs of 0 to 1 keep the angle below 0.53, so a refusal here means a cutoff outside
        // that range or NaN. All four lanes are then redone.
        if (twoPoleFromFractions(twoPoleFractions(cutoff + k), _mm_loadu_ps(resonance + k), a0 + k, a1 + k, b1 + k,
                                 b2 + k))
            continue;
        for (int32_t j = k; j < k + 4; ++j) {
            const TwoPoleCoefficients c = twoPoleCoefficients(cutoff[j], resonance[j]);
            a0[j] = c.a0, a1[j] = c.a1, b1[j] = c.b1, b2[j] = c.b2;
        }
    }
#endif
    for (; k < n; ++k) {
        const TwoPoleCoefficients c = twoPoleCoefficients(cutoff[k], resonance[k]);
        a0[k] = c.a0, a1[k] = c.a1, b1[k] = c.b1, b2[k] = c.b2;
    }
}

void fourStageCoefficients(const float* cutoff, const float* resonance, int32_t n, float* p, float* q,
                           float* r) noexcept {
    int32_t k = 0;
#if defined(LUMASLICE_SSE2)
    const __m128 one = _mm_set1_ps(1.0f);
    for (; k + 4 <= n; k += 4) {
        const __m128 f = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(cutoff + k), _mm_set1_ps(0.5f)), _mm_set1_ps(0.01f));
        const __m128 g = _mm_sub_ps(one, f);
        const __m128 kp = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(g, _mm_set1_ps(0.7f)), one), f);
        _mm_storeu_ps(p + k, kp);
        _mm_storeu_ps(q + k, _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), kp), one));
        // One minus g rather than f: g is already rounded, so the difference can miss f in its
        // last bits, and the scalar routine uses the difference.
        const __m128 inner = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(g, g), _mm_set1_ps(5.6f)), _mm_sub_ps(one, g));
        const __m128 scaled = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(inner, g), _mm_set1_ps(0.5f)), one);
        _mm_storeu_ps(r + k, _mm_mul_ps(scaled, _mm_loadu_ps(resonance + k)));
    }
#endif
    for (; k < n; ++k) {
        const FourStageCoefficients c = fourStageCoefficients(cutoff[k], resonance[k]);
        p[k] = c.p, q[k] = c.q, r[k] = c.r;
    }
}

void tunedTwoPoleCoefficients(const float* cutoff, const float* resonance, int32_t n, const RateTuning& tuning,
                              float* a0, float* a1, float* b1, float* b2) noexcept {
    if (!tuning.active) {
        twoPoleCoefficients(cutoff, resonance, n, a0, a1, b1, b2);
        return;
    }
    int32_t k = 0;
#if defined(LUMASLICE_SSE2)
    const __m128 scale = _mm_set1_ps(tuning.rateScale);
    for (; k + 4 <= n; k += 4) {
        // min with the limit first: a NaN fraction stays NaN, as std::min leaves it.
        const __m128 f = _mm_min_ps(_mm_set1_ps(kMaxTwoPoleFraction), _mm_mul_ps(twoPoleFractions(cutoff + k), scale));
        if (twoPoleFromFractions(f, _mm_loadu_ps(resonance + k), a0 + k, a1 + k, b1 + k, b2 + k)) continue;
        // The redo needs the tuned overload, since the plain one would drop the rate scale.
        for (int32_t j = k; j < k + 4; ++j) {
            const TwoPoleCoefficients c = tunedTwoPoleCoefficients(cutoff[j], resonance[j], tuning);
            a0[j] = c.a0, a1[j] = c.a1, b1[j] = c.b1, b2[j] = c.b2;
        }
    }
#endif
    for (; k < n; ++k) {
        const TwoPoleCoefficients c = tunedTwoPoleCoefficients(cutoff[k], resonance[k], tuning);
        a0[k] = c.a0, a1[k] = c.a1, b1[k] = c.b1, b2[k] = c.b2;
    }
}
