// processReplacing per sample for each filter mode, steady and gliding, at
// blocks of 64 and 512, and in the same run the baselines: the bare recursion
// of each filter structure with its coefficients computed beforehand, and the
// same with the coefficients (the tangent for the two-pole) every sample.
// Engine rows report their ratio to both baselines of their structure. The
// Stereo edition's rows give its cost per stereo frame against twice the
// classic's per mono sample of the same row (x_two_classic), at 44.1 kHz and
// at 48 kHz, where its filters are tuned to the rate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "effect/gate_effect.h"
#include "engine/filter_section.h"

namespace {

constexpr int32_t kSamplesPerIteration = 8192;  // many blocks per timed stretch
constexpr float kCutoff = 0.6f;
constexpr float kResonance = 0.5f;

enum class Baseline { Bare, CoefficientsEverySample };
// ns per sample of each baseline, by (structure, block size, kind).
std::map<std::tuple<int32_t, int32_t, Baseline>, double> baselineNs;
// ns per sample of the classic engine rows, by (mode, gliding, block size).
std::map<std::tuple<float, bool, int32_t>, double> classicNs;

std::vector<float> testSignal() {
    std::vector<float> in(kSamplesPerIteration);
    uint32_t state = 12345;
    for (float& v : in) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    return in;
}

// Times `body(offset, frames)` over kSamplesPerIteration samples per iteration.
template <typename Body>
double timeBlocks(benchmark::State& state, int32_t frames, Body body) {
    double seconds = 0.0;
    int64_t samples = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t offset = 0; offset + frames <= kSamplesPerIteration; offset += frames) body(offset, frames);
        const auto stop = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(stop - start).count();
        state.SetIterationTime(s);
        seconds += s;
        samples += kSamplesPerIteration / frames * frames;
    }
    const double ns = seconds * 1e9 / static_cast<double>(samples);
    state.counters["samples/s"] = static_cast<double>(samples) / seconds;
    state.counters["ns/sample"] = ns;
    return ns;
}

void twoPoleBaseline(benchmark::State& state, int32_t frames, Baseline kind) {
    const std::vector<float> in = testSignal();
    std::vector<float> out(in.size());
    std::vector<float> cutoffs(in.size());
    for (size_t i = 0; i < cutoffs.size(); ++i) cutoffs[i] = kCutoff + 1e-6f * static_cast<float>(i % 64);
    const TwoPoleCoefficients fixed = twoPoleCoefficients(kCutoff, kResonance);
    float in1 = 0, in2 = 0, out1 = 0, out2 = 0;
    const double ns = timeBlocks(state, frames, [&](int32_t offset, int32_t n) {
        for (int32_t i = offset; i < offset + n; ++i) {
            const TwoPoleCoefficients k =
                kind == Baseline::Bare ? fixed : twoPoleCoefficients(cutoffs[static_cast<size_t>(i)], kResonance);
            const float x = in[static_cast<size_t>(i)] + 0.0001f;
            const float y = (x + in2) * k.a0 + k.a1 * in1 - k.b1 * out1 - k.b2 * out2;
            in2 = in1;
            in1 = x;
            out2 = out1;
            out1 = y;
            out[static_cast<size_t>(i)] = y;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    });
    baselineNs[{kTwoPoleStructure, frames, kind}] = ns;
}

void fourStageBaseline(benchmark::State& state, int32_t frames, Baseline kind) {
    const std::vector<float> in = testSignal();
    std::vector<float> out(in.size());
    std::vector<float> cutoffs(in.size());
    for (size_t i = 0; i < cutoffs.size(); ++i) cutoffs[i] = kCutoff + 1e-6f * static_cast<float>(i % 64);
    const FourStageCoefficients fixed = fourStageCoefficients(kCutoff, kResonance);
    float m0 = 0, m1 = 0, m2 = 0, m3 = 0, m4 = 0;
    const double ns = timeBlocks(state, frames, [&](int32_t offset, int32_t n) {
        for (int32_t i = offset; i < offset + n; ++i) {
            const FourStageCoefficients k =
                kind == Baseline::Bare ? fixed : fourStageCoefficients(cutoffs[static_cast<size_t>(i)], kResonance);
            const float x = in[static_cast<size_t>(i)] + 0.0001f;
            const float u = x - k.r * m4;
            const float s1 = (u + m0) * k.p - k.q * m1;
            const float s2 = (s1 + m1) * k.p - k.q * m2;
            const float s3 = (s2 + m2) * k.p - k.q * m3;
            const float raw = (s3 + m3) * k.p - k.q * m4;
            const float s4 = raw - raw * raw * raw * 0.166667f;
            m0 = u;
            m1 = s1;
            m2 = s2;
            m3 = s3;
            m4 = s4;
            out[static_cast<size_t>(i)] = s4;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    });
    baselineNs[{kFourStageStructure, frames, kind}] = ns;
}

void engine(benchmark::State& state, float mode, bool gliding, int32_t frames, const EffectEdition* edition,
            float rate) {
    GateEffect* effect = new GateEffect(nullptr, *edition, nullptr);  // no host: free-running at 126 bpm
    AEffect* e = effect->getAeffect();
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, rate);
    e->setParameter(e, kFilterMode, mode);
    e->setParameter(e, kCutoff, kCutoff);
    e->setParameter(e, kResonance, kResonance);
    e->setParameter(e, kShuffle, 0.5f);
    e->setParameter(e, kMix, 0.8f);
    if (gliding) {
        // Slow glides between steps that differ: the cutoff never stands still.
        e->setParameter(e, kVolumeSmooth, 1.0f);
        e->setParameter(e, kFilterSmooth, 1.0f);
        for (int32_t s = 0; s < kNumSteps; ++s) {
            e->setParameter(e, kEditStep0 + kLaneCutoff * kNumSteps + s, s % 2 ? 0.1f : 0.9f);
            e->setParameter(e, kEditStep0 + kLaneVolume * kNumSteps + s, s % 2 ? 0.3f : 1.0f);
        }
    }
    std::vector<float> in = testSignal();
    std::vector<float> out0(in.size()), out1(in.size());
    const auto run = [&](int32_t offset, int32_t n) {
        float* ins[2] = {in.data() + offset, in.data() + offset};
        float* outs[2] = {out0.data() + offset, out1.data() + offset};
        e->processReplacing(e, ins, outs, n);
    };
    for (int32_t k = 0; k < 4; ++k) run(0, kSamplesPerIteration);  // glides of the start done
    const double ns = timeBlocks(state, frames, run);
    const int32_t structure = mode >= kHp1Threshold ? kTwoPoleStructure : kFourStageStructure;
    const auto ratio = [&](Baseline kind) {
        const auto it = baselineNs.find({structure, frames, kind});
        return it == baselineNs.end() ? 0.0 : ns / it->second;
    };
    state.counters["x_bare"] = ratio(Baseline::Bare);
    state.counters["x_coeffs_every_sample"] = ratio(Baseline::CoefficientsEverySample);
    if (edition == &kClassicEdition) {
        classicNs[{mode, gliding, frames}] = ns;
    } else {
        const auto it = classicNs.find({mode, gliding, frames});
        state.counters["x_two_classic"] = it == classicNs.end() ? 0.0 : ns / (2.0 * it->second);
    }
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::pair<const char*, float> modes[] = {{"LP1", 1.0f}, {"HP1", 0.7f}, {"LP2", 0.5f}, {"HP2", 0.3f},
                                                   {"band", 0.1f}};
    // Baselines first: the engine rows divide by them.
    char name[96];
    for (int32_t frames : {64, 512}) {
        std::snprintf(name, sizeof name, "bare/two-pole/%d", frames);
        benchmark::RegisterBenchmark(name, twoPoleBaseline, frames, Baseline::Bare)->UseManualTime();
        std::snprintf(name, sizeof name, "bare+tangent/two-pole/%d", frames);
        benchmark::RegisterBenchmark(name, twoPoleBaseline, frames, Baseline::CoefficientsEverySample)
            ->UseManualTime();
        std::snprintf(name, sizeof name, "bare/four-stage/%d", frames);
        benchmark::RegisterBenchmark(name, fourStageBaseline, frames, Baseline::Bare)->UseManualTime();
        std::snprintf(name, sizeof name, "bare+coefficients/four-stage/%d", frames);
        benchmark::RegisterBenchmark(name, fourStageBaseline, frames, Baseline::CoefficientsEverySample)
            ->UseManualTime();
    }
    for (int32_t frames : {64, 512})
        for (bool gliding : {false, true})
            for (const auto& [mode, value] : modes) {
                std::snprintf(name, sizeof name, "engine/%s/%s/%d", mode, gliding ? "gliding" : "steady", frames);
                benchmark::RegisterBenchmark(name, engine, value, gliding, frames, &kClassicEdition, 44100.0f)
                    ->UseManualTime();
            }
    // Per stereo frame, after the classic rows they are compared with.
    for (const float rate : {44100.0f, 48000.0f})
        for (int32_t frames : {64, 512})
            for (bool gliding : {false, true})
                for (const auto& [mode, value] : modes) {
                    std::snprintf(name, sizeof name, "stereo/%s/%s/%d/%.0f", mode, gliding ? "gliding" : "steady",
                                  frames, static_cast<double>(rate));
                    benchmark::RegisterBenchmark(name, engine, value, gliding, frames, &kStereoEdition, rate)
                        ->UseManualTime();
                }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
