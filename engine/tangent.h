// The tangent the two-pole filter tunes with. The C runtimes' tan differ from
// target to target, so every build computes it with this one routine.
#pragma once

// tan(x) in double: within an ulp over the filter's range (0.0236 to 0.526 rad)
// and everywhere up to a quarter turn; reduced by multiples of pi/2 up to about
// 1.6e6 rad. Beyond that, and for infinities and NaN, the result is NaN.
double tangent(double x) noexcept;
