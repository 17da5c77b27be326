#include "engine/tangent.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// tan(r) = r + r^3 M(r^2) / D(r^2): Lambert's continued fraction for tan cut at
// depth 8, as a rational. Its error is below 1e-18 relative for |r| <= pi/4, so
// what remains is the rounding of the few operations below.
constexpr double kM0 = 0.3333333333333333;
constexpr double kM1 = -0.023529411764705882;
constexpr double kM2 = 0.00037348272642390287;
constexpr double kM3 = -1.2768640219620611e-06;
constexpr double kD1 = -0.47058823529411764;
constexpr double kD2 = 0.027450980392156862;
constexpr double kD3 = -0.00040221216691804925;
constexpr double kD4 = 1.3058836588248353e-06;

constexpr double kQuarterPi = 0.78539816339744830962;
constexpr double kTwoOverPi = 0.6366197723675814;
// pi/2 in three pieces; the first two have 33 significant bits, so k times
// them is exact for k below 2^20.
constexpr double kHalfPi1 = 0x1.921fb544p+0;
constexpr double kHalfPi2 = 0x1.0b4611a6p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kMaxReducible = 1048576.0 * 1.5707963267948966;  // 2^20 quarter turns

double tangentNearZero(double r) noexcept {
    const double z = r * r;
    const double m = ((kM3 * z + kM2) * z + kM1) * z + kM0;
    const double d = (((kD4 * z + kD3) * z + kD2) * z + kD1) * z + 1.0;
    return r + (r * z) * (m / d);
}

}  // namespace

double tangent(double x) noexcept {
    const double magnitude = std::fabs(x);
    if (magnitude <= kQuarterPi) return tangentNearZero(x);
    if (!(magnitude <= kMaxReducible)) return std::numeric_limits<double>::quiet_NaN();
    const double half = x < 0.0 ? -0.5 : 0.5;
    const int64_t k = static_cast<int64_t>(x * kTwoOverPi + half);
    const double kd = static_cast<double>(k);
    const double r = ((x - kd * kHalfPi1) - kd * kHalfPi2) - kd * kHalfPi3;
    const double t = tangentNearZero(r);
    // An odd number of quarter turns: tan(r + pi/2) = -1 / tan(r).
    return (k & 1) != 0 ? -1.0 / t : t;
}

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
__m128d tangentNearZero2(__m128d r) noexcept {
    const __m128d z = _mm_mul_pd(r, r);
    __m128d m = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kM3), z), _mm_set1_pd(kM2));
    m = _mm_add_pd(_mm_mul_pd(m, z), _mm_set1_pd(kM1));
    m = _mm_add_pd(_mm_mul_pd(m, z), _mm_set1_pd(kM0));
    __m128d d = _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kD4), z), _mm_set1_pd(kD3));
    d = _mm_add_pd(_mm_mul_pd(d, z), _mm_set1_pd(kD2));
    d = _mm_add_pd(_mm_mul_pd(d, z), _mm_set1_pd(kD1));
    d = _mm_add_pd(_mm_mul_pd(d, z), _mm_set1_pd(1.0));
    return _mm_add_pd(r, _mm_mul_pd(_mm_mul_pd(r, z), _mm_div_pd(m, d)));
}

namespace {

inline __m128d select(__m128d mask, __m128d yes, __m128d no) noexcept {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

}  // namespace

__m128d tangent2(__m128d x) noexcept {
    const __m128d magnitude = _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL)));
    const __m128d near = _mm_cmple_pd(magnitude, _mm_set1_pd(kQuarterPi));
    if (_mm_movemask_pd(near) == 3) return tangentNearZero2(x);  // the filters' usual case
    const __m128d reducible = _mm_cmple_pd(magnitude, _mm_set1_pd(kMaxReducible));
    const __m128d half = select(_mm_cmplt_pd(x, _mm_setzero_pd()), _mm_set1_pd(-0.5), _mm_set1_pd(0.5));
    // Lanes whose k does not fit are not reducible and come out as NaN.
    const __m128i k = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(kTwoOverPi)), half));
    const __m128d kd = _mm_cvtepi32_pd(k);
    const __m128d r = _mm_sub_pd(_mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(kd, _mm_set1_pd(kHalfPi1))),
                                            _mm_mul_pd(kd, _mm_set1_pd(kHalfPi2))),
                                 _mm_mul_pd(kd, _mm_set1_pd(kHalfPi3)));
    const __m128d t = tangentNearZero2(r);
    const __m128i oddBits = _mm_and_si128(_mm_shuffle_epi32(k, _MM_SHUFFLE(1, 1, 0, 0)), _mm_set1_epi32(1));
    const __m128d odd = _mm_castsi128_pd(_mm_cmpeq_epi32(oddBits, _mm_set1_epi32(1)));
    const __m128d reduced = select(odd, _mm_div_pd(_mm_set1_pd(-1.0), t), t);
    const __m128d far = select(reducible, reduced, _mm_set1_pd(std::numeric_limits<double>::quiet_NaN()));
    return select(near, tangentNearZero2(x), far);
}
#endif
