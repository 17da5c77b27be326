// The floating-point mode of the engine's own work: flush-to-zero and
// denormals-are-zero (a denormal input would otherwise slow every operation
// that touches it several times over), round to nearest and every exception
// masked, whatever the host left set, so that each target computes the same
// samples. The host's mode, flags included, comes back when the guard goes.
#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <xmmintrin.h>
#define LUMASLICE_HAS_MXCSR 1
#endif

class DenormalsOff {
public:
#if defined(LUMASLICE_HAS_MXCSR)
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    static constexpr unsigned kAllExceptionsMasked = 0x1f80;  // round to nearest: rounding bits 0
    static constexpr unsigned kEngineMode = kFlushToZero | kDenormalsAreZero | kAllExceptionsMasked;

    DenormalsOff() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(kEngineMode); }
    ~DenormalsOff() { _mm_setcsr(saved_); }
#else
    DenormalsOff() noexcept = default;
#endif
    DenormalsOff(const DenormalsOff&) = delete;
    DenormalsOff& operator=(const DenormalsOff&) = delete;

private:
#if defined(LUMASLICE_HAS_MXCSR)
    unsigned saved_;
#endif
};
