/*
 * Synthesises a mono drum-and-chord loop in memory, sample by sample. makeDemoLoop sizes one
 * silent channel from tempo and bar count, then the add functions mix their sound into it with +=,
 * so parts overlap freely. The chord is laid under the whole loop first, then the drums beat by
 * beat, and a final pass limits the sum. Snares and hats draw from one shared Noise, so changing
 * the order of those calls changes the rendered samples.
 */
#include "tools/lumaslice/demo_loop.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Deterministic noise, so that every demo render is the same.
class Noise {
public:
    float next() {
        // Relies on unsigned arithmetic wrapping at 32 bits; the signed view divided by 2^31 then
        // lies between -1 and 1.
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(state_)) / 2147483648.0f;
    }

private:
    uint32_t state_ = 0x1234567u;
};

void addKick(std::vector<float>& out, int64_t at, double rate) {
    double phase = 0.0;
    auto length = static_cast<int64_t>(0.45 * rate);
    // The second test cuts off a tail that would run past the end of the loop; it is not wrapped
    // round to the start.
    for (int64_t i = 0; i < length && at + i < static_cast<int64_t>(out.size()); ++i) {
        double t = static_cast<double>(i) / rate;
        double freq = 48.0 + 110.0 * std::exp(-t / 0.035);
        // The pitch falls from 158 Hz towards 48 Hz, so phase is summed step by step; sin(2 * pi *
        // freq * t) would bend the pitch wrongly.
        phase += kTwoPi * freq / rate;
        double click = i < 64 ? 0.3 * (1.0 - static_cast<double>(i) / 64.0) : 0.0;
        out[static_cast<size_t>(at + i)] += static_cast<float>((std::sin(phase) + click) * 0.85 * std::exp(-t / 0.16));
    }
}

void addSnare(std::vector<float>& out, int64_t at, double rate, Noise& noise) {
    auto length = static_cast<int64_t>(0.3 * rate);
    float lowpassed = 0.0f;
    for (int64_t i = 0; i < length && at + i < static_cast<int64_t>(out.size()); ++i) {
        double t = static_cast<double>(i) / rate;
        float n = noise.next();
        lowpassed += 0.25f * (n - lowpassed);
        double body = std::sin(kTwoPi * 185.0 * t) * std::exp(-t / 0.045);
        // Subtracting the one-pole low-pass from the noise leaves its upper part, which keeps the
        // rattle clear of the 185 Hz body.
        double rattle = (n - lowpassed) * std::exp(-t / 0.07);
        out[static_cast<size_t>(at + i)] += static_cast<float>(0.35 * body + 0.45 * rattle);
    }
}

void addHat(std::vector<float>& out, int64_t at, double rate, Noise& noise, double level) {
    auto length = static_cast<int64_t>(0.06 * rate);
    float previous = 0.0f;
    for (int64_t i = 0; i < length && at + i < static_cast<int64_t>(out.size()); ++i) {
        double t = static_cast<double>(i) / rate;
        float n = noise.next();
        float high = n - previous;  // a first difference leaves the top of the spectrum
        previous = n;
        out[static_cast<size_t>(at + i)] += static_cast<float>(level * high * std::exp(-t / 0.018));
    }
}

void addChord(std::vector<float>& out, double rate) {
    // A minor seventh, A2 C4 E4 G4, as soft saw-like tones with a slow swell.
    const double notes[] = {110.0, 261.63, 329.63, 392.0};
    const double total = static_cast<double>(out.size()) / rate;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = static_cast<double>(i) / rate;
        // Rises over the first 80 ms and falls over the last 50 ms, so that the loop's ends meet
        // near silence without a click.
        double envelope = std::min(1.0, t / 0.08) * std::min(1.0, (total - t) / 0.05);
        double sum = 0.0;
        for (double f : notes)
            for (int k = 1; k <= 6; ++k) sum += std::sin(kTwoPi * f * k * t + 0.7 * k) / (k * 1.0 + 0.5);
        out[i] += static_cast<float>(0.045 * envelope * sum);
    }
}

}  // namespace

AudioBuffer makeDemoLoop(double sampleRate, double tempo, int bars, int beatsPerBar) {
    const double beat = sampleRate * 60.0 / tempo;
    const int beats = bars * beatsPerBar;
    AudioBuffer audio;
    audio.sampleRate = sampleRate;
    // At 44100 Hz and 120 beats per minute a beat is 22050 samples, so two bars of four give
    // 176400.
    audio.channels.assign(1, std::vector<float>(static_cast<size_t>(std::llround(beat * beats)), 0.0f));
    std::vector<float>& out = audio.channels[0];
    Noise noise;
    addChord(out, sampleRate);
    for (int b = 0; b < beats; ++b) {
        // Each position is rounded from the loop's start, so rounding errors do not add up over
        // the beats.
        auto at = [&](double beats_) { return static_cast<int64_t>(std::llround(beats_ * beat)); };
        int inBar = b % beatsPerBar;
        if (inBar % 2 == 0) addKick(out, at(b), sampleRate);
        // An extra kick half a beat after the last beat of every second bar: in 4/4, b = 7 gives
        // beat 7.5.
        if (inBar == beatsPerBar - 1 && (b / beatsPerBar) % 2 == 1) addKick(out, at(b + 0.5), sampleRate);
        if (inBar % 2 == 1) addSnare(out, at(b), sampleRate, noise);
        addHat(out, at(b), sampleRate, noise, 0.22);
        addHat(out, at(b + 0.5), sampleRate, noise, 0.32);
    }
    for (float& s : out) s = std::tanh(s * 1.1f) * 0.9f;  // glue and keep the peaks below full scale
    return audio;
}
