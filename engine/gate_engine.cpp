// The block routine. The chain for each sample, in the order it runs: the
// step, the filter glides, the filter, the volume glide, gain and clip, the
// mix with the dry input, the noise and the write (perSample() below shows it
// in one piece). The block runs as stretches of samples that play one step
// with one set of program values: per stretch the targets are read once, the
// glides fill small arrays while they move, the filter recursion runs on its
// own with its memories in registers, and the output stage goes four samples
// at a time. Every sample comes out as the per-sample chain computes it.
// Both editions run this routine, instantiated for their settings.
#include "engine/gate_engine.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define LUMASLICE_SSE2 1
#endif

#include "engine/float_mode.h"

#if defined(__GNUC__)
#define LUMASLICE_INLINE inline __attribute__((always_inline))
#else
#define LUMASLICE_INLINE inline
#endif

namespace {

constexpr float kInputOffset = 0.0001f;    // keeps the filters fed through silence
constexpr float kNoiseScale = 0.0000004f;  // noise 0.0 to 0.0131068
constexpr float kResonanceScale = 0.92f;
constexpr float kResonanceFloor = 0.08f;
// Samples of one stretch at most: its per-sample values live on the stack.
constexpr int32_t kStretch = 256;

alignas(16) const float kSilence[kStretch] = {};

inline float clip(float wet) noexcept {
    if (wet > 1.0f) return 1.0f;
    if (wet < -1.0f) return -1.0f;
    return wet;
}

inline bool isFinite(float v) noexcept { return v - v == 0.0f; }
// What reaches the host is finite: anything else is written as 0.0.
inline float written(float v) noexcept { return isFinite(v) ? v : 0.0f; }

inline uint32_t bitsOf(float v) noexcept {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The program's per-sample values as the engine plays them, read again
// whenever the record's change count moves.
struct Playing {
    uint32_t seen = 0;
    float mix = kDefaultMix;
    float shuffle = kDefaultShuffle;
    float cutoff = kDefaultCutoff;
    float resonance = kDefaultResonance;
    float filterMode = kDefaultFilterMode;
    float filterOn = kDefaultFilterOn;  // what editions with the Filter switch read

    void read(const ProgramValues& p) noexcept {
        seen = p.changes.load();  // first: a write after it moves the count again
        mix = playable(p.mix, kDefaultMix);
        shuffle = playable(p.shuffle, kDefaultShuffle);
        cutoff = playable(p.cutoff, kDefaultCutoff);
        resonance = playable(p.resonance, kDefaultResonance);
        filterMode = playable(p.filterMode, kDefaultFilterMode);
        filterOn = playable(p.filterOn, kDefaultFilterOn);
    }
    bool stale(const ProgramValues& p) const noexcept { return p.changes.load() != seen; }
};

struct StepTargets {
    float cutoff;
    float resonance;  // never below 0.08
    float volume;     // the lane value as it stands
};

StepTargets targetsOf(const StepPattern& lanes, int32_t step, const Playing& v) noexcept {
    StepTargets t;
    t.cutoff = playable(lanes.at(kLaneCutoff, step), kDefaultCutoffStep) * v.cutoff;
    t.resonance =
        playable(lanes.at(kLaneResonance, step), kDefaultResonanceStep) * v.resonance * kResonanceScale +
        kResonanceFloor;
    t.volume = playable(lanes.at(kLaneVolume, step), kDefaultVolumeStep);
    return t;
}

// Channels the block routine runs: the classic plays one.
constexpr int channelsOf(const EngineEdition& e) noexcept { return e.stereo ? 2 : 1; }

// The per-sample values of one stretch.
struct Stretch {
    alignas(16) float cutoff[kStretch];
    alignas(16) float resonance[kStretch];
    alignas(16) float volume[kStretch];
    alignas(16) float k0[kStretch];  // coefficients while the filter glides
    alignas(16) float k1[kStretch];
    alignas(16) float k2[kStretch];
    alignas(16) float k3[kStretch];
    alignas(16) float filtered[2][kStretch];
};

// Glides a and b over up to n samples into as and bs, and returns how many
// samples moved: from there on a and b stand (a glide step leaves their bits
// as they are, so it always will). A standing pair costs one glide step.
LUMASLICE_INLINE int32_t glidePair(float& a, float ta, float& b, float tb, float rate, int32_t n, float* as,
                                   float* bs) noexcept {
    int32_t k = 0;
    for (; k < n; ++k) {
        float na = a;
        float nb = b;
        glide(na, ta, rate);
        glide(nb, tb, rate);
        if (bitsOf(na) == bitsOf(a) && bitsOf(nb) == bitsOf(b)) break;
        as[k] = a = na;
        bs[k] = b = nb;
    }
    return k;
}

LUMASLICE_INLINE int32_t glideOne(float& v, float t, float rate, int32_t n, float* vs) noexcept {
    int32_t k = 0;
    for (; k < n; ++k) {
        float nv = v;
        glide(nv, t, rate);
        if (bitsOf(nv) == bitsOf(v)) break;
        vs[k] = v = nv;
    }
    return k;
}

// Four at a time: not every build vectorises the plain loop (-O2 does not),
// and one store a sample was a tenth of a steady block's time.
LUMASLICE_INLINE void fill(float* to, int32_t from, int32_t end, float v) noexcept {
    int32_t k = from;
#if defined(LUMASLICE_SSE2)
    const __m128 lanes = _mm_set1_ps(v);
    for (; k + 4 <= end; k += 4) _mm_storeu_ps(to + k, lanes);
#endif
    for (; k < end; ++k) to[k] = v;
}

// The coefficients of the gliding samples, tuned to the rate in editions
// that scale with it.
template <EngineEdition E>
void twoPoleCoefficientsOf(Stretch& s, int32_t n, const RateTuning& tuning) noexcept {
    if constexpr (E.rateScaled) tunedTwoPoleCoefficients(s.cutoff, s.resonance, n, tuning, s.k0, s.k1, s.k2, s.k3);
    else twoPoleCoefficients(s.cutoff, s.resonance, n, s.k0, s.k1, s.k2, s.k3);
}

template <EngineEdition E>
void fourStageCoefficientsOf(Stretch& s, int32_t n, const RateTuning& tuning) noexcept {
    if constexpr (E.rateScaled) tunedFourStageCoefficients(s.cutoff, s.resonance, n, tuning, s.k0, s.k1, s.k2);
    else fourStageCoefficients(s.cutoff, s.resonance, n, s.k0, s.k1, s.k2);
}

enum Tap : int { kLow, kHigh, kBand };

// The filters of kChannels channels over one stretch: their sections, inputs
// and the arrays their samples go to.
template <int kChannels>
struct Filters {
    FilterSection* section[kChannels];
    const float* in[kChannels];
    float* out[kChannels];
};

// The recursions over samples [from, to) of a stretch, from per-sample
// coefficients (kGliding) or one set, the channels side by side (their chains
// do not wait for each other). Checked, they stop before a sample at which
// the program record changed (never before the stretch's first) and return
// where they stopped. The memories live in locals for the whole run.
template <EngineEdition E, int kChannels, bool kChecked, bool kGliding, int kTap>
LUMASLICE_INLINE int32_t twoPoleRun(const Filters<kChannels>& c, const Stretch& s, TwoPoleCoefficients k,
                                    int32_t from, int32_t to, const ProgramValues& program, uint32_t seen) noexcept {
    float in1[kChannels], in2[kChannels], out1[kChannels], out2[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
        const FilterSection& f = *c.section[ch];
        in1[ch] = f.twoPoleIn1, in2[ch] = f.twoPoleIn2, out1[ch] = f.twoPoleOut1, out2[ch] = f.twoPoleOut2;
    }
    int32_t n = from;
    for (; n < to; ++n) {
        if (kChecked && n != 0 && program.changes.load() != seen) break;
        if constexpr (kGliding) k = {s.k0[n], s.k1[n], s.k2[n], s.k3[n]};
        float x[kChannels];
        for (int ch = 0; ch < kChannels; ++ch) {
            x[ch] = c.in[ch][n];
            if constexpr (E.noiseAndOffset) x[ch] = x[ch] + kInputOffset;
        }
        for (int ch = 0; ch < kChannels; ++ch) {
            const float y = (x[ch] + in2[ch]) * k.a0 + k.a1 * in1[ch] - k.b1 * out1[ch] - k.b2 * out2[ch];
            in2[ch] = in1[ch];
            in1[ch] = x[ch];
            out2[ch] = out1[ch];
            out1[ch] = y;
            float r = kTap == kLow ? y : x[ch] - y;
            if (!FilterSection::allFinite(x[ch], y)) {
                in1[ch] = in2[ch] = out1[ch] = out2[ch] = 0.0f;
                r = 0.0f;
            }
            c.out[ch][n] = r;
        }
    }
    for (int ch = 0; ch < kChannels; ++ch) {
        FilterSection& f = *c.section[ch];
        f.twoPoleIn1 = in1[ch], f.twoPoleIn2 = in2[ch], f.twoPoleOut1 = out1[ch], f.twoPoleOut2 = out2[ch];
    }
    return n;
}

template <EngineEdition E, int kChannels, bool kChecked, bool kGliding, int kTap>
LUMASLICE_INLINE int32_t fourStageRun(const Filters<kChannels>& c, const Stretch& s, FourStageCoefficients k,
                                      int32_t from, int32_t to, const ProgramValues& program, uint32_t seen) noexcept {
    float m0[kChannels], m1[kChannels], m2[kChannels], m3[kChannels], m4[kChannels];
    for (int ch = 0; ch < kChannels; ++ch) {
        const FilterSection& f = *c.section[ch];
        m0[ch] = f.fourStageIn, m1[ch] = f.fourStageOut1, m2[ch] = f.fourStageOut2, m3[ch] = f.fourStageOut3,
        m4[ch] = f.fourStageOut4;
    }
    int32_t n = from;
    for (; n < to; ++n) {
        if (kChecked && n != 0 && program.changes.load() != seen) break;
        if constexpr (kGliding) k = {s.k0[n], s.k1[n], s.k2[n]};
        float x[kChannels];
        for (int ch = 0; ch < kChannels; ++ch) {
            x[ch] = c.in[ch][n];
            if constexpr (E.noiseAndOffset) x[ch] = x[ch] + kInputOffset;
        }
        for (int ch = 0; ch < kChannels; ++ch) {
            const float u = x[ch] - k.r * m4[ch];
            const float s1 = (u + m0[ch]) * k.p - k.q * m1[ch];
            const float s2 = (s1 + m1[ch]) * k.p - k.q * m2[ch];
            const float s3 = (s2 + m2[ch]) * k.p - k.q * m3[ch];
            const float raw = (s3 + m3[ch]) * k.p - k.q * m4[ch];
            const float s4 = raw - raw * raw * raw * kFourStageSoftClip;
            m0[ch] = u;
            m1[ch] = s1;
            m2[ch] = s2;
            m3[ch] = s3;
            m4[ch] = s4;
            float r = kTap == kLow ? s4 : kTap == kHigh ? u - s4 : (s3 - s4) * kBandGain;
            if (!FilterSection::allFinite(u, s1, s2, s3, s4)) {
                m0[ch] = m1[ch] = m2[ch] = m3[ch] = m4[ch] = 0.0f;
                r = 0.0f;
            }
            c.out[ch][n] = r;
        }
    }
    for (int ch = 0; ch < kChannels; ++ch) {
        FilterSection& f = *c.section[ch];
        f.fourStageIn = m0[ch], f.fourStageOut1 = m1[ch], f.fourStageOut2 = m2[ch], f.fourStageOut3 = m3[ch],
        f.fourStageOut4 = m4[ch];
    }
    return n;
}

// The filter over [from, to): per-sample coefficients for the samples before
// `gliding`, the cached ones of the standing pair (the first section's) after.
template <EngineEdition E, int kChannels, bool kChecked, int kTap>
int32_t twoPoleStretch(const Filters<kChannels>& c, const Stretch& s, int32_t gliding, float cutoff, float resonance,
                       int32_t from, int32_t to, const ProgramValues& program, uint32_t seen,
                       const RateTuning& tuning) noexcept {
    int32_t n = from;
    if (n < gliding) {
        const int32_t end = gliding < to ? gliding : to;
        n = twoPoleRun<E, kChannels, kChecked, true, kTap>(c, s, {}, n, end, program, seen);
        if (n < end) return n;
    }
    if (n < to) {
        const TwoPoleCoefficients k = c.section[0]->template twoPole<E.rateScaled>(cutoff, resonance, tuning);
        n = twoPoleRun<E, kChannels, kChecked, false, kTap>(c, s, k, n, to, program, seen);
    }
    return n;
}

template <EngineEdition E, int kChannels, bool kChecked, int kTap>
int32_t fourStageStretch(const Filters<kChannels>& c, const Stretch& s, int32_t gliding, float cutoff,
                         float resonance, int32_t from, int32_t to, const ProgramValues& program, uint32_t seen,
                         const RateTuning& tuning) noexcept {
    int32_t n = from;
    if (n < gliding) {
        const int32_t end = gliding < to ? gliding : to;
        n = fourStageRun<E, kChannels, kChecked, true, kTap>(c, s, {}, n, end, program, seen);
        if (n < end) return n;
    }
    if (n < to) {
        const FourStageCoefficients k = c.section[0]->template fourStage<E.rateScaled>(cutoff, resonance, tuning);
        n = fourStageRun<E, kChannels, kChecked, false, kTap>(c, s, k, n, to, program, seen);
    }
    return n;
}

template <EngineEdition E, int kChannels, bool kChecked>
using StretchFilter = int32_t (*)(const Filters<kChannels>&, const Stretch&, int32_t, float, float, int32_t, int32_t,
                                  const ProgramValues&, uint32_t, const RateTuning&) noexcept;

template <EngineEdition E, int kChannels, bool kChecked>
StretchFilter<E, kChannels, kChecked> stretchFilterFor(float mode) noexcept {
    if (mode >= kLp1Threshold) return twoPoleStretch<E, kChannels, kChecked, kLow>;
    if (mode >= kHp1Threshold) return twoPoleStretch<E, kChannels, kChecked, kHigh>;
    if (mode >= kLp2Threshold) return fourStageStretch<E, kChannels, kChecked, kLow>;
    if (mode >= kHp2Threshold) return fourStageStretch<E, kChannels, kChecked, kHigh>;
    return fourStageStretch<E, kChannels, kChecked, kBand>;
}

// Where the stretch's samples go.
struct Output {
    const float* in[2];   // kSilence where there is no input
    const float* wet[2];  // the filtered samples, or the input with the filter out of the path
    float* out[2];
    bool replacing;
    float mix;
};

// The first sample of a stretch whose mixed value was not finite, and the
// channels (bit 0 the first) at which it was not.
struct NotFinite {
    int32_t at;
    int channels;
};

// Gain, clip, mix, noise and write of one sample; the channels whose mixed
// value is not finite (their filters must then start clean). Both inputs
// are read before either output is written.
template <EngineEdition E>
LUMASLICE_INLINE int outputOne(const Output& o, const Stretch& s, int32_t n, NoiseSource& noise) noexcept {
    if constexpr (E.stereo) {
        const float dry = o.in[0][n];
        const float dryRight = o.in[1][n];
        const float x = o.wet[0][n];
        const float xRight = o.wet[1][n];
        const float m = (1.0f - o.mix) * dry + o.mix * clip(s.volume[n] * x);
        const float mRight = (1.0f - o.mix) * dryRight + o.mix * clip(s.volume[n] * xRight);
        if (o.replacing) {
            // Plus 0.0 where the classic adds its noise: a -0.0 on the left comes
            // out as +0.0, as this edition has always written it.
            if (o.out[0]) o.out[0][n] = written(m + 0.0f);
            if (o.out[1]) o.out[1][n] = written(mRight);
        } else {
            if (o.out[0]) o.out[0][n] = written(o.out[0][n] + m);
            if (o.out[1]) o.out[1][n] = written(o.out[1][n] + mRight);
        }
        return (isFinite(m) ? 0 : 1) | (isFinite(mRight) ? 0 : 2);
    } else {
        const float dry = o.in[0][n];
        const float wet = clip(s.volume[n] * o.wet[0][n]);
        const float m = (1.0f - o.mix) * dry + o.mix * wet;
        if (o.replacing) {
            const float noiseSample = static_cast<float>(noise.next()) * kNoiseScale;
            if (o.out[0]) o.out[0][n] = written(m + noiseSample);
            if (o.out[1]) o.out[1][n] = 0.0f;
        } else if (o.out[0]) {
            o.out[0][n] = written(o.out[0][n] + m);
        }
        return isFinite(m) ? 0 : 1;
    }
}

#if defined(LUMASLICE_SSE2)
struct OutputLanes {
    __m128 one = _mm_set1_ps(1.0f);
    __m128 minusOne = _mm_set1_ps(-1.0f);
    __m128 zero = _mm_setzero_ps();
    __m128 dryGain;
    __m128 wetGain;

    explicit OutputLanes(float mix) noexcept : dryGain(_mm_set1_ps(1.0f - mix)), wetGain(_mm_set1_ps(mix)) {}

    LUMASLICE_INLINE __m128 mixed(__m128 dry, __m128 volume, __m128 x) const noexcept {
        // min and max return their second operand for NaN: NaN passes as clip() lets it.
        const __m128 wet = _mm_max_ps(minusOne, _mm_min_ps(one, _mm_mul_ps(volume, x)));
        return _mm_add_ps(_mm_mul_ps(dryGain, dry), _mm_mul_ps(wetGain, wet));
    }
    LUMASLICE_INLINE int notFinite(__m128 m) const noexcept {
        return _mm_movemask_ps(_mm_cmpneq_ps(_mm_sub_ps(m, m), zero));
    }
    LUMASLICE_INLINE __m128 written(__m128 v) const noexcept {
        return _mm_and_ps(v, _mm_cmpeq_ps(_mm_sub_ps(v, v), zero));
    }
};
#endif

// The output stage over [from, to), four samples at a time; returns the
// first sample whose mixed value was not finite (written already), or to.
template <EngineEdition E>
NotFinite outputStretch(const Output& o, const Stretch& s, int32_t from, int32_t to, NoiseSource& noise) noexcept {
    int32_t n = from;
#if defined(LUMASLICE_SSE2)
    const OutputLanes lanes(o.mix);
    for (; n + 4 <= to; n += 4) {
        const __m128 volume = _mm_loadu_ps(s.volume + n);
        const __m128 m = lanes.mixed(_mm_loadu_ps(o.in[0] + n), volume, _mm_loadu_ps(o.wet[0] + n));
        __m128 mRight = m;
        if constexpr (E.stereo) mRight = lanes.mixed(_mm_loadu_ps(o.in[1] + n), volume, _mm_loadu_ps(o.wet[1] + n));
        if ((lanes.notFinite(m) | (E.stereo ? lanes.notFinite(mRight) : 0)) != 0) {
            // One at a time up to the sample that is not finite.
            for (;; ++n)
                if (const int bad = outputOne<E>(o, s, n, noise)) return {n, bad};
        }
        if constexpr (E.stereo) {
            if (o.replacing) {
                if (o.out[0]) _mm_storeu_ps(o.out[0] + n, lanes.written(_mm_add_ps(m, lanes.zero)));
                if (o.out[1]) _mm_storeu_ps(o.out[1] + n, lanes.written(mRight));
            } else {
                if (o.out[0]) _mm_storeu_ps(o.out[0] + n, lanes.written(_mm_add_ps(_mm_loadu_ps(o.out[0] + n), m)));
                if (o.out[1])
                    _mm_storeu_ps(o.out[1] + n, lanes.written(_mm_add_ps(_mm_loadu_ps(o.out[1] + n), mRight)));
            }
        } else if (o.replacing) {
            const __m128 noiseSamples = _mm_mul_ps(_mm_cvtepi32_ps(noise.next4()), _mm_set1_ps(kNoiseScale));
            if (o.out[0]) _mm_storeu_ps(o.out[0] + n, lanes.written(_mm_add_ps(m, noiseSamples)));
            if (o.out[1]) _mm_storeu_ps(o.out[1] + n, lanes.zero);
        } else if (o.out[0]) {
            _mm_storeu_ps(o.out[0] + n, lanes.written(_mm_add_ps(_mm_loadu_ps(o.out[0] + n), m)));
        }
    }
#endif
    for (; n < to; ++n)
        if (const int bad = outputOne<E>(o, s, n, noise)) return {n, bad};
    return {to, 0};
}

#if defined(LUMASLICE_SSE2)
// The classic's standing filter with its output stage in one loop: the
// recursion is one chain of dependent operations and leaves ports idle, so
// the mix and write of each four samples run while the next four filter.
// The memories and the coefficients stay in registers for the whole run.
template <EngineEdition E, int kTap>
struct TwoPoleChain {
    static constexpr bool kInputLessLast = kTap == kHigh;  // the tap, from `last`
    TwoPoleCoefficients k;
    float in1, in2, out1, out2;

    TwoPoleChain(const FilterSection& f, TwoPoleCoefficients c) noexcept
        : k(c), in1(f.twoPoleIn1), in2(f.twoPoleIn2), out1(f.twoPoleOut1), out2(f.twoPoleOut2) {}
    void store(FilterSection& f) const noexcept {
        f.twoPoleIn1 = in1, f.twoPoleIn2 = in2, f.twoPoleOut1 = out1, f.twoPoleOut2 = out2;
    }
    // The step without its runaway check; `last` comes out not finite
    // whenever a value of the step is not (sums and products keep an
    // infinity or NaN as one), so one check of it covers the step.
    LUMASLICE_INLINE float unchecked(float dry, float& last) noexcept {
        float x = dry;
        if constexpr (E.noiseAndOffset) x = x + kInputOffset;
        const float y = (x + in2) * k.a0 + k.a1 * in1 - k.b1 * out1 - k.b2 * out2;
        in2 = in1;
        in1 = x;
        out2 = out1;
        out1 = y;
        last = y;
        return kTap == kLow ? y : x - y;
    }
    LUMASLICE_INLINE float step(float dry) noexcept {
        float last = 0.0f;
        const float r = unchecked(dry, last);
        if (isFinite(last)) return r;
        in1 = in2 = out1 = out2 = 0.0f;
        return 0.0f;
    }
};

template <EngineEdition E, int kTap>
struct FourStageChain {
    static constexpr bool kInputLessLast = false;
    FourStageCoefficients k;
    float m0, m1, m2, m3, m4;

    FourStageChain(const FilterSection& f, FourStageCoefficients c) noexcept
        : k(c), m0(f.fourStageIn), m1(f.fourStageOut1), m2(f.fourStageOut2), m3(f.fourStageOut3),
          m4(f.fourStageOut4) {}
    void store(FilterSection& f) const noexcept {
        f.fourStageIn = m0, f.fourStageOut1 = m1, f.fourStageOut2 = m2, f.fourStageOut3 = m3, f.fourStageOut4 = m4;
    }
    // `last` as the two-pole's: each stage feeds the next and the last.
    LUMASLICE_INLINE float unchecked(float dry, float& last) noexcept {
        float x = dry;
        if constexpr (E.noiseAndOffset) x = x + kInputOffset;
        const float u = x - k.r * m4;
        const float s1 = (u + m0) * k.p - k.q * m1;
        const float s2 = (s1 + m1) * k.p - k.q * m2;
        const float s3 = (s2 + m2) * k.p - k.q * m3;
        const float raw = (s3 + m3) * k.p - k.q * m4;
        const float s4 = raw - raw * raw * raw * kFourStageSoftClip;
        m0 = u;
        m1 = s1;
        m2 = s2;
        m3 = s3;
        m4 = s4;
        last = s4;
        return kTap == kLow ? s4 : kTap == kHigh ? u - s4 : (s3 - s4) * kBandGain;
    }
    LUMASLICE_INLINE float step(float dry) noexcept {
        float last = 0.0f;
        const float r = unchecked(dry, last);
        if (isFinite(last)) return r;
        m0 = m1 = m2 = m3 = m4 = 0.0f;
        return 0.0f;
    }
};

// What a run of filter and output together did: the end of the filtered
// samples and the first sample whose mixed value was not finite (or end).
struct FusedRun {
    int32_t end;
    NotFinite bad;
};

template <EngineEdition E, typename Chain>
LUMASLICE_INLINE FusedRun chainWithOutput(Chain chain, FilterSection& section, const Output& o, Stretch& s,
                                          int32_t from, int32_t to, const ProgramValues& program, uint32_t seen,
                                          NoiseSource& noise) noexcept {
    static_assert(!E.stereo, "one channel");
    const float* in = o.in[0];
    float* filtered = s.filtered[0];
    float* out = o.out[0];
    float* other = o.out[1];
    const OutputLanes lanes(o.mix);
    const __m128 noiseScale = _mm_set1_ps(kNoiseScale);
    int32_t n = from;
    int32_t kept = 0;  // filtered samples of a group cut short, before the change of the record
    for (; n + 4 <= to; n += 4) {
        // Four steps on trust; a runaway among them, and the checked steps
        // below take them again from here.
        const Chain before = chain;
        float r[4];
        float last[4];
        int j = 0;
#pragma GCC unroll 4
        for (; j < 4; ++j) {
            if (n + j != 0 && program.changes.load() != seen) break;
            r[j] = chain.unchecked(in[n + j], last[j]);
        }
        if (j < 4 || lanes.notFinite(_mm_setr_ps(last[0], last[1], last[2], last[3])) != 0) {
            // A change of the record stops the stretch where it was seen.
            bool finite = j < 4;
            for (int i = 0; i < j; ++i) finite = finite && isFinite(last[i]);
            if (finite) {
                for (int i = 0; i < j; ++i) filtered[n + i] = r[i];
                kept = j;
            } else {
                chain = before;
            }
            break;
        }
        __m128 wet = _mm_setr_ps(r[0], r[1], r[2], r[3]);
        if constexpr (Chain::kInputLessLast) {
            // The high-pass tap x - y for all four at once.
            __m128 x = _mm_loadu_ps(in + n);
            if constexpr (E.noiseAndOffset) x = _mm_add_ps(x, _mm_set1_ps(kInputOffset));
            wet = _mm_sub_ps(x, _mm_setr_ps(last[0], last[1], last[2], last[3]));
        }
        _mm_storeu_ps(filtered + n, wet);
        const __m128 m = lanes.mixed(_mm_loadu_ps(in + n), _mm_loadu_ps(s.volume + n), wet);
        if (lanes.notFinite(m) != 0) {
            chain.store(section);
            const int32_t filteredTo = n + 4;
            for (;; ++n)
                if (const int bad = outputOne<E>(o, s, n, noise)) return {filteredTo, {n, bad}};
        }
        const __m128 noiseSamples = _mm_mul_ps(_mm_cvtepi32_ps(noise.next4()), noiseScale);
        _mm_storeu_ps(out + n, lanes.written(_mm_add_ps(m, noiseSamples)));
        if (other) _mm_storeu_ps(other + n, lanes.zero);
    }
    const int32_t start = n;
    for (n += kept; n < to; ++n) {
        if (n != 0 && program.changes.load() != seen) break;
        filtered[n] = chain.step(in[n]);
    }
    chain.store(section);
    return {n, outputStretch<E>(o, s, start, n, noise)};
}

// The whole stretch that way: the gliding samples filter and write as
// before, the standing ones in the loop above. Stopped by a sample that is
// not finite, the samples after it are the caller's to filter again.
using FusedStretch = FusedRun (*)(const Filters<1>&, Stretch&, int32_t, float, float, int32_t,
                                  const ProgramValues&, uint32_t, const RateTuning&, const Output&,
                                  NoiseSource&) noexcept;

template <EngineEdition E, int kTap, bool kTwoPole>
FusedRun fusedStretch(const Filters<1>& c, Stretch& s, int32_t gliding, float cutoff, float resonance,
                      int32_t length, const ProgramValues& program, uint32_t seen, const RateTuning& tuning,
                      const Output& o, NoiseSource& noise) noexcept {
    FilterSection& section = *c.section[0];
    int32_t n = 0;
    if (gliding > 0) {
        const int32_t end = gliding < length ? gliding : length;
        if constexpr (kTwoPole) n = twoPoleRun<E, 1, true, true, kTap>(c, s, {}, 0, end, program, seen);
        else n = fourStageRun<E, 1, true, true, kTap>(c, s, {}, 0, end, program, seen);
        const NotFinite bad = outputStretch<E>(o, s, 0, n, noise);
        if (bad.at != n || n < end) return {n, bad};
    }
    if (n >= length) return {n, {n, 0}};
    if constexpr (kTwoPole) {
        const TwoPoleCoefficients k = section.template twoPole<E.rateScaled>(cutoff, resonance, tuning);
        return chainWithOutput<E>(TwoPoleChain<E, kTap>(section, k), section, o, s, n, length, program, seen, noise);
    } else {
        const FourStageCoefficients k = section.template fourStage<E.rateScaled>(cutoff, resonance, tuning);
        return chainWithOutput<E>(FourStageChain<E, kTap>(section, k), section, o, s, n, length, program, seen,
                                  noise);
    }
}

template <EngineEdition E>
FusedStretch fusedStretchFor(float mode) noexcept {
    if (mode >= kLp1Threshold) return fusedStretch<E, kLow, true>;
    if (mode >= kHp1Threshold) return fusedStretch<E, kHigh, true>;
    if (mode >= kLp2Threshold) return fusedStretch<E, kLow, false>;
    if (mode >= kHp2Threshold) return fusedStretch<E, kHigh, false>;
    return fusedStretch<E, kBand, false>;
}
#endif

// Whether two buffers share some samples but do not start together.
bool overlapsPartly(const float* a, const float* b, int32_t frames) noexcept {
    if (!a || !b || a == b) return false;
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = static_cast<uintptr_t>(frames) * sizeof(float);
    return x < y + bytes && y < x + bytes;
}

// The first sample from 1 on at which the record changed, or `length`.
int32_t unchangedRun(const ProgramValues& program, uint32_t seen, int32_t length) noexcept {
    for (int32_t n = 1; n < length; ++n)
        if (program.changes.load() != seen) return n;
    return length;
}

}  // namespace

void GateEngine::reset() noexcept {
    clock.reset();
    exactClock.reset();
    glides.reset();
    filter = FilterSection{};
    filterRight = FilterSection{};
    tuning = RateTuning{};
    noise.reset();
}

void GateEngine::processBlock(const ProgramValues& program, const HostTime& time, float sampleRate,
                              const AudioBuffers& buffers, OutputMode mode, Shared<int32_t>& playingStep) noexcept {
    const DenormalsOff denormalsOff;
    // The two editions there are; any other set of settings plays the classic.
    if (edition == kStereoEngine) runBlock<kStereoEngine>(program, time, sampleRate, buffers, mode, playingStep);
    else runBlock<kClassicEngine>(program, time, sampleRate, buffers, mode, playingStep);
}

void GateEngine::processBlockPerSample(const ProgramValues& program, const HostTime& time, float sampleRate,
                                       const AudioBuffers& buffers, OutputMode mode,
                                       Shared<int32_t>& playingStep) noexcept {
    const DenormalsOff denormalsOff;
    if (edition == kStereoEngine) {
        startBlock<kStereoEngine>(program, time, sampleRate);
        perSample<kStereoEngine>(program, buffers, mode, playingStep);
    } else {
        startBlock<kClassicEngine>(program, time, sampleRate);
        perSample<kClassicEngine>(program, buffers, mode, playingStep);
        clock.endBlock(buffers.frames > 0 ? buffers.frames : 0);
    }
}

template <EngineEdition E>
void GateEngine::startBlock(const ProgramValues& program, const HostTime& time, float sampleRate) noexcept {
    static_assert(!E.musicalShuffle || E.exactTiming, "the musical hold counts on the exact clock's step length");
    const float factor = playable(program.factor, kDefaultFactor);
    if constexpr (E.exactTiming) {
        exactClock.startBlock(time, factor, sampleRate);
    } else {
        clock.takeHostTime(time);
        clock.startBlock(factor, sampleRate);
    }
    glides.updateRates(playable(program.volumeSmooth, kDefaultVolumeSmooth),
                       playable(program.filterSmooth, kDefaultFilterSmooth));
    if constexpr (E.rateScaled) {
        const RateTuning atRate = RateTuning::at(sampleRate);
        if (!(atRate == tuning)) {
            tuning = atRate;
            filter.invalidateCoefficients();
            filterRight.invalidateCoefficients();
        }
        glides.volumeRate = tunedGlideRate(glides.volumeRate, tuning);
        glides.filterRate = tunedGlideRate(glides.filterRate, tuning);
    }
}

template <EngineEdition E>
void GateEngine::runBlock(const ProgramValues& program, const HostTime& time, float sampleRate,
                          const AudioBuffers& buffers, OutputMode mode, Shared<int32_t>& playingStep) noexcept {
    constexpr int kChannels = channelsOf(E);
    startBlock<E>(program, time, sampleRate);

    const float* in[2] = {buffers.inputs ? buffers.inputs[0] : nullptr,
                          E.stereo && buffers.inputs ? buffers.inputs[1] : nullptr};
    float* out[2] = {buffers.outputs ? buffers.outputs[0] : nullptr, buffers.outputs ? buffers.outputs[1] : nullptr};
    const bool replacing = mode == OutputMode::Replacing;
    const int32_t frames = buffers.frames > 0 ? buffers.frames : 0;
    // Buffers that overlap in part make a sample's input the output of an
    // earlier one: only the chain one sample at a time gives that.
    bool partly = false;
    if constexpr (E.stereo) {
        // Both outputs are written, in either mode.
        for (const float* to : {out[0], out[1]})
            for (const float* from : {in[0], in[1], static_cast<const float*>(out[0])})
                partly = partly || overlapsPartly(from, to, frames);
    } else {
        partly = overlapsPartly(in[0], out[0], frames) ||
                 (replacing && (overlapsPartly(in[0], out[1], frames) || overlapsPartly(out[0], out[1], frames)));
    }
    if (partly) {
        perSample<E>(program, buffers, mode, playingStep);
        if constexpr (!E.exactTiming) clock.endBlock(frames);
        return;
    }

    // The stages run on local copies: the output buffers are floats too, and
    // writing them would otherwise force every state value back to memory.
    StepClock stepClock = clock;
    ExactClock exact = exactClock;
    StepGlides smoothing = glides;
    FilterSection sections[2] = {filter, filterRight};
    NoiseSource noiseSource = noise;
    Playing v;
    v.read(program);
    alignas(16) Stretch s;

    for (int32_t done = 0; done < frames;) {
        if (v.stale(program)) v.read(program);
        const int32_t limit = frames - done < kStretch ? frames - done : kStretch;
        int32_t length = 0;
        int32_t step = 0;
        if constexpr (E.exactTiming) {
            step = exact.runStep<E.musicalShuffle>(v.shuffle, limit, length);
        } else {
            step = stepClock.runStep(v.shuffle, frames - done, length);
            if (length > kStretch) length = kStretch;
        }
        playingStep = step;
        const StepTargets t = targetsOf(program.working, step, v);
        smoothing.cutoffTarget = t.cutoff;
        smoothing.resonanceTarget = t.resonance;

        const int32_t filterGliding = glidePair(smoothing.curCutoff, t.cutoff, smoothing.curResonance, t.resonance,
                                                smoothing.filterRate, length, s.cutoff, s.resonance);
        const int32_t volumeGliding = glideOne(smoothing.curVolume, t.volume, smoothing.volumeRate, length, s.volume);
        fill(s.volume, volumeGliding, length, smoothing.curVolume);

        Output o{{kSilence, kSilence}, {s.filtered[0], s.filtered[1]}, {nullptr, nullptr}, replacing, v.mix};
        Filters<kChannels> filters;
        for (int ch = 0; ch < kChannels; ++ch) {
            if (in[ch]) o.in[ch] = in[ch] + done;
            if (out[ch]) o.out[ch] = out[ch] + done;
            filters.section[ch] = &sections[ch];
            filters.in[ch] = o.in[ch];
            filters.out[ch] = s.filtered[ch];
        }
        if constexpr (!E.stereo) o.out[1] = out[1] ? out[1] + done : nullptr;

        const bool filtering = !E.filterBypass || v.filterOn >= kFilterOnThreshold;
        int32_t end = length;
        int32_t from = 0;  // the samples before it are written
        StretchFilter<E, kChannels, true> run = nullptr;
        if (filtering) {
            const int32_t wanted = v.filterMode >= kHp1Threshold ? kTwoPoleStructure : kFourStageStructure;
            for (int ch = 0; ch < kChannels; ++ch) {
                if (wanted != sections[ch].filterStructure) {
                    sections[ch].filterStructure = wanted;
                    sections[ch].reset();
                }
            }
            if (wanted == kTwoPoleStructure) twoPoleCoefficientsOf<E>(s, filterGliding, tuning);
            else fourStageCoefficientsOf<E>(s, filterGliding, tuning);
            run = stretchFilterFor<E, kChannels, true>(v.filterMode);
            bool fused = false;
#if defined(LUMASLICE_SSE2)
            if constexpr (!E.stereo) {
                if (replacing && o.out[0]) {
                    const FusedRun f = fusedStretchFor<E>(v.filterMode)(filters, s, filterGliding, smoothing.curCutoff,
                                                                        smoothing.curResonance, length, program,
                                                                        v.seen, tuning, o, noiseSource);
                    fused = true;
                    end = from = f.end;
                    if (f.bad.at != f.end) {
                        // The samples after the bad one filter again from clean memories, to the stretch's end.
                        sections[0].reset();
                        from = f.bad.at + 1;
                        end = from < length ? run(filters, s, filterGliding, smoothing.curCutoff,
                                                  smoothing.curResonance, from, length, program, v.seen, tuning)
                                            : from;
                    }
                }
            }
#endif
            if (!fused)
                end = run(filters, s, filterGliding, smoothing.curCutoff, smoothing.curResonance, 0, length, program,
                          v.seen, tuning);
        } else {
            for (int ch = 0; ch < kChannels; ++ch) {
                sections[ch].bypass();
                o.wet[ch] = o.in[ch];
            }
            end = unchangedRun(program, v.seen, length);
        }

        while (from < end) {
            const NotFinite bad = outputStretch<E>(o, s, from, end, noiseSource);
            if (bad.at == end) break;
            // As after a filter runaway: the memories clear, the next sample starts clean.
            for (int ch = 0; ch < kChannels; ++ch)
                if (bad.channels & (1 << ch)) sections[ch].reset();
            from = bad.at + 1;
            if (from >= end || !filtering) continue;
            if constexpr (E.stereo) {
                // The stretch's end stands: each channel that starts clean runs again to it.
                const StretchFilter<E, 1, false> again = stretchFilterFor<E, 1, false>(v.filterMode);
                for (int ch = 0; ch < kChannels; ++ch) {
                    if (!(bad.channels & (1 << ch))) continue;
                    const Filters<1> one{{&sections[ch]}, {o.in[ch]}, {s.filtered[ch]}};
                    again(one, s, filterGliding, smoothing.curCutoff, smoothing.curResonance, from, end, program,
                          v.seen, tuning);
                }
            } else {
                end = run(filters, s, filterGliding, smoothing.curCutoff, smoothing.curResonance, from, end, program,
                          v.seen, tuning);
            }
        }

        // A stretch cut short by a change of the record ends inside the glides.
        if (end < filterGliding) {
            smoothing.curCutoff = s.cutoff[end - 1];
            smoothing.curResonance = s.resonance[end - 1];
        }
        if (end < volumeGliding) smoothing.curVolume = s.volume[end - 1];
        if constexpr (E.exactTiming) exact.played<E.musicalShuffle>(v.shuffle, end);
        else stepClock.played(v.shuffle, end);
        done += end;
    }

    if constexpr (E.exactTiming) exactClock = exact;
    else clock = stepClock;
    glides = smoothing;
    filter = sections[0];
    if constexpr (E.stereo) {
        filterRight = sections[1];
        filterRight.shareCoefficients(filter);
    }
    if constexpr (E.noiseAndOffset) noise = noiseSource;

    if constexpr (!E.exactTiming) clock.endBlock(frames);
}

template <EngineEdition E>
void GateEngine::perSample(const ProgramValues& program, const AudioBuffers& buffers, OutputMode mode,
                           Shared<int32_t>& playingStep) noexcept {
    // Both inputs of a sample are read before either output is written, so
    // in-place buffers and one buffer for both inputs work.
    const float* in = buffers.inputs ? buffers.inputs[0] : nullptr;
    const float* inRight = E.stereo && buffers.inputs ? buffers.inputs[1] : nullptr;
    float* out0 = buffers.outputs ? buffers.outputs[0] : nullptr;
    float* out1 = buffers.outputs ? buffers.outputs[1] : nullptr;
    const bool replacing = mode == OutputMode::Replacing;
    Playing v;
    v.read(program);
    for (int32_t i = 0; i < buffers.frames; ++i) {
        if (v.stale(program)) v.read(program);
        const float dry = in ? in[i] : 0.0f;
        const float dryRight = inRight ? inRight[i] : 0.0f;
        float x = dry;
        float xRight = dryRight;
        if constexpr (E.noiseAndOffset) {
            x = x + kInputOffset;
            xRight = xRight + kInputOffset;
        }
        int32_t step = 0;
        if constexpr (E.exactTiming) step = exactClock.step<E.musicalShuffle>(v.shuffle);
        else step = clock.step(v.shuffle);
        playingStep = step;
        const StepTargets t = targetsOf(program.working, step, v);
        glides.cutoffTarget = t.cutoff;
        glides.resonanceTarget = t.resonance;
        glide(glides.curCutoff, t.cutoff, glides.filterRate);
        glide(glides.curResonance, t.resonance, glides.filterRate);
        if (!E.filterBypass || v.filterOn >= kFilterOnThreshold) {
            if constexpr (E.rateScaled) x = filter.stepAt(x, glides.curCutoff, glides.curResonance, v.filterMode, tuning);
            else x = filter.step(x, glides.curCutoff, glides.curResonance, v.filterMode);
            if constexpr (E.stereo) {
                filterRight.shareCoefficients(filter);
                if constexpr (E.rateScaled)
                    xRight = filterRight.stepAt(xRight, glides.curCutoff, glides.curResonance, v.filterMode, tuning);
                else
                    xRight = filterRight.step(xRight, glides.curCutoff, glides.curResonance, v.filterMode);
            }
        } else {
            filter.bypass();
            filterRight.bypass();
        }
        glide(glides.curVolume, t.volume, glides.volumeRate);
        const float wet = clip(glides.curVolume * x);
        const float m = (1.0f - v.mix) * dry + v.mix * wet;
        if (!isFinite(m)) filter.reset();
        float mRight = 0.0f;
        if constexpr (E.stereo) {
            mRight = (1.0f - v.mix) * dryRight + v.mix * clip(glides.curVolume * xRight);
            if (!isFinite(mRight)) filterRight.reset();
        }
        if (replacing) {
            float noiseSample = 0.0f;
            if constexpr (E.noiseAndOffset) noiseSample = static_cast<float>(noise.next()) * kNoiseScale;
            if (out0) out0[i] = written(m + noiseSample);
            if (out1) out1[i] = E.stereo ? written(mRight) : 0.0f;
        } else {
            if (out0) out0[i] = written(out0[i] + m);
            if constexpr (E.stereo) {
                if (out1) out1[i] = written(out1[i] + mRight);
            }
        }
    }
}
