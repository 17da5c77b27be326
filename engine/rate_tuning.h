// Glides and filters that sound at every sample rate as they do at 44.1 kHz.
//
// Glides: the classic's amounts per sample, scaled by 44100 / rate, so a glide
// takes the same time.
//
// Two-pole: its f is a fraction of half the rate, so the corner in Hz stays
// when f is scaled by 44100 / rate; held below 0.9, short of the tangent's pole.
//
// Four-stage: each stage is a bilinear one-pole, y = p (x + x1) + (1 - 2p) y1,
// whose prewarped corner is t = p / (1 - p) = tan(pi fc / rate); the classic's
// f only sets p. The feedback takes the last output of the previous sample,
// a delay whose phase grows with the frequency as a fraction of the rate. The
// mapping, from the classic's p and r at 44.1 kHz to p' and r' at rate R
// (s = 44100 / R), in four stages:
//   1. -3 dB point at resonance 0: four equal stages are 3 dB down where each
//      is down by 2^(1/4), at tan(w/2) = k t with k = sqrt(2^(1/4) - 1); so
//      t3 = tan(s atan(k t)) / k keeps that point in Hz.
//   2. Resonant peak: it lies where the loop (four stages and the delay)
//      turns half a cycle, 4 atan(u / t) + w = pi with u = tan(w/2); by the
//      tangent of a sum, u = t / sqrt(2t + 1). Scale that w by s and take the
//      corner that turns half a cycle there: tp = u' (u' + sqrt(u'^2 + 1)),
//      u' = tan(s w / 2).
//   3. t' = t3 + (tp - t3) x resonance / 0.8: exact at resonance 0, the peak
//      in place at 0.8.
//   4. Feedback: at the crossover each stage passes cos^2 = (2t + 1) / (2t + 2)
//      of the power, so the loop passes h = ((2t + 1) / (2t + 2))^2 of r. The
//      peak's height follows 1/h - r, so r' = r + c (1/h' - 1/h) x resonance / 0.8
//      keeps it, with c = kPeakHeightShare below the first-order 1.0: the
//      estimate leaves out the stages' zeros at half the rate, which lift the
//      peak at high rates.
// p' is held at or below 0.9 and r' to 0..4, where the loop stays stable.
#pragma once

#include <cmath>

struct RateTuning {
    // False: the classic's arithmetic, as at 44.1 kHz or in the classic edition.
    bool active = false;
    float rateScale = 1.0f;   // 44100 / rate
    double angleScale = 1.0;  // the same in double, for the tangents

    static RateTuning at(float sampleRate) noexcept;
    bool operator==(const RateTuning&) const = default;
};

constexpr float kReferenceRate = 44100.0f;
// The two-pole's tuned corner fraction is held to this.
constexpr float kMaxTwoPoleFraction = 0.9f;

inline RateTuning RateTuning::at(float sampleRate) noexcept {
    RateTuning tuning;
    if (!(sampleRate > 0.0f) || sampleRate == kReferenceRate || !std::isfinite(sampleRate)) return tuning;
    tuning.active = true;
    tuning.rateScale = kReferenceRate / sampleRate;
    tuning.angleScale = static_cast<double>(kReferenceRate) / static_cast<double>(sampleRate);
    return tuning;
}

// A glide's amount per sample at the rate.
inline float tunedGlideRate(float ratePerSample, const RateTuning& tuning) noexcept {
    return tuning.active ? ratePerSample * tuning.rateScale : ratePerSample;
}
