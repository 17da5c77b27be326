// Step values and their glides: the step's volume, cutoff and resonance, and
// the values in use that follow them by a fixed amount per sample.
#pragma once

#include <cmath>

// Moves v toward t by exactly r, or onto t when it is no more than r away.
// The direction comes from the sign bit of v - t, so +0.0 moves down.
inline void glide(float& v, float t, float r) noexcept {
    const float d = v - t;
    // An infinite value would never come back by finite steps: it lands on the target.
    if (std::fabs(d) > r && std::isfinite(v)) v = v + (std::signbit(d) ? r : -r);
    else v = t;
}

struct StepGlides {
    float cutoffTarget = 0.0f;
    float resonanceTarget = 0.0f;
    float curVolume = 0.0f;
    float curCutoff = 0.0f;
    float curResonance = 0.0f;
    float volumeRate = 0.0f;
    float filterRate = 0.0f;

    // Start values of a new instance: everything glides up from 0.0.
    void reset() noexcept { *this = StepGlides{}; }

    // Per block: the rates, amounts per sample (0.00404 at smoothing 0.0).
    void updateRates(float volumeSmooth, float filterSmooth) noexcept {
        volumeRate = (1.01f - volumeSmooth) * 0.004f;
        filterRate = (1.01f - filterSmooth) * 0.004f;
    }

    // Per sample, before the filter: lane values of the played step and the knobs.
    void glideFilter(float laneCutoff, float cutoffKnob, float laneResonance, float resonanceKnob) noexcept {
        cutoffTarget = laneCutoff * cutoffKnob;
        resonanceTarget = laneResonance * resonanceKnob * 0.92f + 0.08f;  // never below 0.08
        glide(curCutoff, cutoffTarget, filterRate);
        glide(curResonance, resonanceTarget, filterRate);
    }

    // Per sample, after the filter: the volume lane is used as it stands.
    void glideVolume(float laneVolume) noexcept {
        glide(curVolume, laneVolume, volumeRate);
    }
};
