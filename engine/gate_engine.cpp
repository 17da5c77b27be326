// The block routine. The chain for each sample, in the order it runs: the
// step, the filter glides, the filter, the volume glide, gain and clip, the
// mix with the dry input, the noise and the write (perSample() below shows it
// in one piece). The block runs as stretches of samples that play one step
// with one set of program values: per stretch the targets are read once, the
// glides fill small arrays while they move, the filter recursion runs on its
// own with its memories in registers, and the output stage goes four samples
// at a time. Every sample comes out as the per-sample chain computes it.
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

// The per-sample values of one stretch.
struct Stretch {
    alignas(16) float cutoff[kStretch];
    alignas(16) float resonance[kStretch];
    alignas(16) float volume[kStretch];
    alignas(16) float k0[kStretch];  // coefficients while the filter glides
    alignas(16) float k1[kStretch];
    alignas(16) float k2[kStretch];
    alignas(16) float k3[kStretch];
    alignas(16) float filtered[kStretch];
};

// Glides a and b over up to n samples into as and bs, and returns how many
// samples moved: from there on a and b stand (a glide step leaves their bits
// as they are, so it always will). A standing pair costs one glide step.
int32_t glidePair(float& a, float ta, float& b, float tb, float rate, int32_t n, float* as, float* bs) noexcept {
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

int32_t glideOne(float& v, float t, float rate, int32_t n, float* vs) noexcept {
    int32_t k = 0;
    for (; k < n; ++k) {
        float nv = v;
        glide(nv, t, rate);
        if (bitsOf(nv) == bitsOf(v)) break;
        vs[k] = v = nv;
    }
    return k;
}

void twoPoleCoefficientsOf(Stretch& s, int32_t n) noexcept {
    twoPoleCoefficients(s.cutoff, s.resonance, n, s.k0, s.k1, s.k2, s.k3);
}

void fourStageCoefficientsOf(Stretch& s, int32_t n) noexcept {
    fourStageCoefficients(s.cutoff, s.resonance, n, s.k0, s.k1, s.k2);
}

enum Tap : int { kLow, kHigh, kBand };

// The recursions over samples [from, to) of a stretch, from per-sample
// coefficients (kGliding) or one set. They stop before a sample at which the
// program record changed (never before the stretch's first) and return
// where they stopped. The memories live in locals for the whole run.
template <bool kGliding, int kTap>
LUMASLICE_INLINE int32_t twoPoleRun(FilterSection& f, const float* in, const Stretch& s, TwoPoleCoefficients k,
                                    float* out, int32_t from, int32_t to, const ProgramValues& program,
                                    uint32_t seen) noexcept {
    float in1 = f.twoPoleIn1, in2 = f.twoPoleIn2, out1 = f.twoPoleOut1, out2 = f.twoPoleOut2;
    int32_t n = from;
    for (; n < to; ++n) {
        if (n != 0 && program.changes.load() != seen) break;
        if constexpr (kGliding) k = {s.k0[n], s.k1[n], s.k2[n], s.k3[n]};
        const float x = in[n] + kInputOffset;
        const float y = (x + in2) * k.a0 + k.a1 * in1 - k.b1 * out1 - k.b2 * out2;
        in2 = in1;
        in1 = x;
        out2 = out1;
        out1 = y;
        float r = kTap == kLow ? y : x - y;
        if (!FilterSection::allFinite(x, y)) {
            in1 = in2 = out1 = out2 = 0.0f;
            r = 0.0f;
        }
        out[n] = r;
    }
    f.twoPoleIn1 = in1;
    f.twoPoleIn2 = in2;
    f.twoPoleOut1 = out1;
    f.twoPoleOut2 = out2;
    return n;
}

template <bool kGliding, int kTap>
LUMASLICE_INLINE int32_t fourStageRun(FilterSection& f, const float* in, const Stretch& s, FourStageCoefficients k,
                                      float* out, int32_t from, int32_t to, const ProgramValues& program,
                                      uint32_t seen) noexcept {
    float m0 = f.fourStageIn, m1 = f.fourStageOut1, m2 = f.fourStageOut2, m3 = f.fourStageOut3,
          m4 = f.fourStageOut4;
    int32_t n = from;
    for (; n < to; ++n) {
        if (n != 0 && program.changes.load() != seen) break;
        if constexpr (kGliding) k = {s.k0[n], s.k1[n], s.k2[n]};
        const float x = in[n] + kInputOffset;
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
        float r = kTap == kLow ? s4 : kTap == kHigh ? u - s4 : (s3 - s4) * kBandGain;
        if (!FilterSection::allFinite(u, s1, s2, s3, s4)) {
            m0 = m1 = m2 = m3 = m4 = 0.0f;
            r = 0.0f;
        }
        out[n] = r;
    }
    f.fourStageIn = m0;
    f.fourStageOut1 = m1;
    f.fourStageOut2 = m2;
    f.fourStageOut3 = m3;
    f.fourStageOut4 = m4;
    return n;
}

// The filter over [from, to): per-sample coefficients for the samples before
// `gliding`, the cached ones of the standing pair after.
template <int kTap>
int32_t twoPoleStretch(FilterSection& f, const float* in, Stretch& s, int32_t gliding, float cutoff,
                       float resonance, int32_t from, int32_t to, const ProgramValues& program,
                       uint32_t seen) noexcept {
    int32_t n = from;
    if (n < gliding) {
        const int32_t end = gliding < to ? gliding : to;
        n = twoPoleRun<true, kTap>(f, in, s, {}, s.filtered, n, end, program, seen);
        if (n < end) return n;
    }
    if (n < to) n = twoPoleRun<false, kTap>(f, in, s, f.twoPole(cutoff, resonance), s.filtered, n, to, program, seen);
    return n;
}

template <int kTap>
int32_t fourStageStretch(FilterSection& f, const float* in, Stretch& s, int32_t gliding, float cutoff,
                         float resonance, int32_t from, int32_t to, const ProgramValues& program,
                         uint32_t seen) noexcept {
    int32_t n = from;
    if (n < gliding) {
        const int32_t end = gliding < to ? gliding : to;
        n = fourStageRun<true, kTap>(f, in, s, {}, s.filtered, n, end, program, seen);
        if (n < end) return n;
    }
    if (n < to)
        n = fourStageRun<false, kTap>(f, in, s, f.fourStage(cutoff, resonance), s.filtered, n, to, program, seen);
    return n;
}

using StretchFilter = int32_t (*)(FilterSection&, const float*, Stretch&, int32_t, float, float, int32_t, int32_t,
                                  const ProgramValues&, uint32_t) noexcept;

StretchFilter stretchFilterFor(float mode) noexcept {
    if (mode >= kLp1Threshold) return twoPoleStretch<kLow>;
    if (mode >= kHp1Threshold) return twoPoleStretch<kHigh>;
    if (mode >= kLp2Threshold) return fourStageStretch<kLow>;
    if (mode >= kHp2Threshold) return fourStageStretch<kHigh>;
    return fourStageStretch<kBand>;
}

// Where the stretch's samples go.
struct Output {
    const float* in;  // kSilence when there is no input
    float* out0;
    float* out1;
    bool replacing;
    float mix;
};

// Gain, clip, mix, noise and write of one sample; false when the mixed value
// is not finite (the filter must then start clean).
LUMASLICE_INLINE bool outputOne(const Output& o, const Stretch& s, int32_t n, NoiseSource& noise) noexcept {
    const float dry = o.in[n];
    const float wet = clip(s.volume[n] * s.filtered[n]);
    const float m = (1.0f - o.mix) * dry + o.mix * wet;
    if (o.replacing) {
        const float noiseSample = static_cast<float>(noise.next()) * kNoiseScale;
        if (o.out0) o.out0[n] = written(m + noiseSample);
        if (o.out1) o.out1[n] = 0.0f;
    } else if (o.out0) {
        o.out0[n] = written(o.out0[n] + m);
    }
    return isFinite(m);
}

// The output stage over [from, to), four samples at a time; returns the
// first sample whose mixed value was not finite (written already), or to.
int32_t outputStretch(const Output& o, const Stretch& s, int32_t from, int32_t to, NoiseSource& noise) noexcept {
    int32_t n = from;
#if defined(LUMASLICE_SSE2)
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 dryGain = _mm_set1_ps(1.0f - o.mix);
    const __m128 wetGain = _mm_set1_ps(o.mix);
    const __m128 noiseScale = _mm_set1_ps(kNoiseScale);
    for (; n + 4 <= to; n += 4) {
        const __m128 dry = _mm_loadu_ps(o.in + n);
        const __m128 gained = _mm_mul_ps(_mm_loadu_ps(s.volume + n), _mm_loadu_ps(s.filtered + n));
        // min and max return their second operand for NaN: NaN passes as clip() lets it.
        const __m128 wet = _mm_max_ps(minusOne, _mm_min_ps(one, gained));
        const __m128 m = _mm_add_ps(_mm_mul_ps(dryGain, dry), _mm_mul_ps(wetGain, wet));
        if (_mm_movemask_ps(_mm_cmpneq_ps(_mm_sub_ps(m, m), zero)) != 0) {
            // One at a time up to the sample that is not finite.
            for (;; ++n)
                if (!outputOne(o, s, n, noise)) return n;
        }
        if (o.replacing) {
            const __m128 noiseSamples = _mm_mul_ps(_mm_cvtepi32_ps(noise.next4()), noiseScale);
            const __m128 v = _mm_add_ps(m, noiseSamples);
            if (o.out0) _mm_storeu_ps(o.out0 + n, _mm_and_ps(v, _mm_cmpeq_ps(_mm_sub_ps(v, v), zero)));
            if (o.out1) _mm_storeu_ps(o.out1 + n, zero);
        } else if (o.out0) {
            const __m128 v = _mm_add_ps(_mm_loadu_ps(o.out0 + n), m);
            _mm_storeu_ps(o.out0 + n, _mm_and_ps(v, _mm_cmpeq_ps(_mm_sub_ps(v, v), zero)));
        }
    }
#endif
    for (; n < to; ++n)
        if (!outputOne(o, s, n, noise)) return n;
    return to;
}

bool overlapsPartly(const float* a, const float* b, int32_t frames) noexcept {
    if (!a || !b || a == b) return false;
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = static_cast<uintptr_t>(frames) * sizeof(float);
    return x < y + bytes && y < x + bytes;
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
    // The Stereo edition runs the chain one sample at a time.
    if (edition == kStereoEngine) {
        perSampleBlock<kStereoEngine>(program, time, sampleRate, buffers, mode, playingStep);
        return;
    }
    clock.takeHostTime(time);
    clock.startBlock(playable(program.factor, kDefaultFactor), sampleRate);
    glides.updateRates(playable(program.volumeSmooth, kDefaultVolumeSmooth),
                       playable(program.filterSmooth, kDefaultFilterSmooth));

    const float* in = buffers.inputs ? buffers.inputs[0] : nullptr;
    float* out0 = buffers.outputs ? buffers.outputs[0] : nullptr;
    float* out1 = buffers.outputs ? buffers.outputs[1] : nullptr;
    const bool replacing = mode == OutputMode::Replacing;
    const int32_t frames = buffers.frames > 0 ? buffers.frames : 0;
    // Buffers that overlap in part make a sample's input the output of an
    // earlier one: only the chain one sample at a time gives that.
    if (overlapsPartly(in, out0, frames) || (replacing && (overlapsPartly(in, out1, frames) ||
                                                           overlapsPartly(out0, out1, frames)))) {
        perSample<kClassicEngine>(program, buffers, mode, playingStep);
        clock.endBlock(frames);
        return;
    }

    // The stages run on local copies: the output buffers are floats too, and
    // writing them would otherwise force every state value back to memory.
    StepClock stepClock = clock;
    StepGlides smoothing = glides;
    FilterSection filterSection = filter;
    NoiseSource noiseSource = noise;
    Playing v;
    v.read(program);
    alignas(16) Stretch s;

    for (int32_t done = 0; done < frames;) {
        if (v.stale(program)) v.read(program);
        int32_t length = 0;
        const int32_t step = stepClock.runStep(v.shuffle, frames - done, length);
        if (length > kStretch) length = kStretch;
        playingStep = step;
        const StepTargets t = targetsOf(program.working, step, v);
        smoothing.cutoffTarget = t.cutoff;
        smoothing.resonanceTarget = t.resonance;

        const int32_t filterGliding = glidePair(smoothing.curCutoff, t.cutoff, smoothing.curResonance, t.resonance,
                                                smoothing.filterRate, length, s.cutoff, s.resonance);
        const int32_t volumeGliding = glideOne(smoothing.curVolume, t.volume, smoothing.volumeRate, length, s.volume);
        for (int32_t k = volumeGliding; k < length; ++k) s.volume[k] = smoothing.curVolume;

        const int32_t wanted = v.filterMode >= kHp1Threshold ? kTwoPoleStructure : kFourStageStructure;
        if (wanted != filterSection.filterStructure) {
            filterSection.filterStructure = wanted;
            filterSection.reset();
        }
        if (wanted == kTwoPoleStructure) twoPoleCoefficientsOf(s, filterGliding);
        else fourStageCoefficientsOf(s, filterGliding);

        const float* chunkIn = in ? in + done : kSilence;
        const StretchFilter run = stretchFilterFor(v.filterMode);
        int32_t end = run(filterSection, chunkIn, s, filterGliding, smoothing.curCutoff, smoothing.curResonance, 0,
                          length, program, v.seen);
        const Output o{chunkIn, out0 ? out0 + done : nullptr, out1 ? out1 + done : nullptr, replacing, v.mix};
        for (int32_t from = 0;;) {
            const int32_t bad = outputStretch(o, s, from, end, noiseSource);
            if (bad == end) break;
            // As after a filter runaway: the memories clear, the next sample starts clean.
            filterSection.reset();
            from = bad + 1;
            if (from >= end) break;
            end = run(filterSection, chunkIn, s, filterGliding, smoothing.curCutoff, smoothing.curResonance, from, end,
                      program, v.seen);
        }

        // A stretch cut short by a change of the record ends inside the glides.
        if (end < filterGliding) {
            smoothing.curCutoff = s.cutoff[end - 1];
            smoothing.curResonance = s.resonance[end - 1];
        }
        if (end < volumeGliding) smoothing.curVolume = s.volume[end - 1];
        stepClock.played(v.shuffle, end);
        done += end;
    }

    clock = stepClock;
    glides = smoothing;
    filter = filterSection;
    noise = noiseSource;

    clock.endBlock(frames);
}

template <EngineEdition E>
void GateEngine::perSampleBlock(const ProgramValues& program, const HostTime& time, float sampleRate,
                                const AudioBuffers& buffers, OutputMode mode, Shared<int32_t>& playingStep) noexcept {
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
    perSample<E>(program, buffers, mode, playingStep);
    if constexpr (!E.exactTiming) clock.endBlock(buffers.frames > 0 ? buffers.frames : 0);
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
