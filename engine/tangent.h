// The tangent the two-pole filter tunes with. The C runtimes' tan differ from
// target to target, so every build computes it with this one routine.
#pragma once

// tan(x) in double: within an ulp over the filter's range (0.0236 to 0.526 rad)
// and everywhere up to a quarter turn; reduced by multiples of pi/2 up to about
// 1.6e6 rad. Beyond that, and for infinities and NaN, the result is NaN.
double tangent(double x) noexcept;

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>

// tangent() of two lanes whose magnitudes are at most pi/4, with the very
// operations of the scalar routine: the same bits in each lane.
__m128d tangentNearZero2(__m128d x) noexcept;
// tangent() of two lanes of any value, with the scalar routine's operations.
__m128d tangent2(__m128d x) noexcept;
#endif
