// Flush-to-zero and denormals-are-zero for the engine's own work. Denormal
// input samples otherwise slow every operation that touches them several
// times over; the host's setting comes back when the guard goes, so no host
// code ever runs with ours.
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
    DenormalsOff() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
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
