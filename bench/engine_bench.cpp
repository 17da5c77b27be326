// The engine's cost per sample for each filter mode, steady and gliding, at
// blocks of 64 and 512, against baselines measured in the same run: the bare
// recursion of each filter structure with its state in locals (the floor),
// the same with the coefficients (the tangent, for the two-pole) computed
// every sample, and the two-pole with its state in memory as a compiler may
// leave it. Engine rows run GateEngine itself at instance placements 0 to
// 4096 bytes in steps of 16 and report the worst placement (the median
// placement and the best as counters; each placement's fastest of five
// passes); a few rows drive the built effect the way a host does, and two
// pairs compare denormal with normal input.
//
// The run is hermetic: empty configuration folders of its own, so that no
// installed bank changes what is measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "effect/gate_effect.h"
#include "engine/filter_section.h"
#include "engine/gate_engine.h"

namespace {

constexpr int32_t kSamplesPerIteration = 8192;  // many blocks per timed stretch
constexpr float kCutoff = 0.6f;
constexpr float kResonance = 0.5f;
constexpr int32_t kMaxPlacement = 4096;
constexpr int32_t kPlacementStep = 16;
constexpr int kTimedPasses = 5;  // per placement; the fastest counts, so that a preempted pass does not

enum class Baseline { Bare, CoefficientsEverySample, BareInMemory };
// ns per sample of each baseline, by (structure, block size, kind).
std::map<std::tuple<int32_t, int32_t, Baseline>, double> baselineNs;

enum class Input { Noise, Denormal };

std::vector<float> testSignal(Input kind = Input::Noise) {
    std::vector<float> in(kSamplesPerIteration);
    uint32_t state = 12345;
    for (float& v : in) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
        if (kind == Input::Denormal) v *= 1e-38f;  // below 2^-126 for every sample
    }
    return in;
}

double nsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Times `body(offset, frames)` over kSamplesPerIteration samples per iteration.
template <typename Body>
double timeBlocks(benchmark::State& state, int32_t frames, Body body) {
    double seconds = 0.0;
    int64_t samples = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t offset = 0; offset + frames <= kSamplesPerIteration; offset += frames) body(offset, frames);
        const double s = nsSince(start) * 1e-9;
        state.SetIterationTime(s);
        seconds += s;
        samples += kSamplesPerIteration / frames * frames;
    }
    const double ns = seconds * 1e9 / static_cast<double>(samples);
    state.counters["ns/sample"] = ns;
    return ns;
}

std::vector<float> glidingCutoffs() {
    std::vector<float> cutoffs(kSamplesPerIteration);
    for (size_t i = 0; i < cutoffs.size(); ++i) cutoffs[i] = kCutoff + 1e-6f * static_cast<float>(i % 64);
    return cutoffs;
}

struct TwoPoleState {
    float in1 = 0, in2 = 0, out1 = 0, out2 = 0;
};

// The recursion over one block. Its own function, with its state in plain
// locals: kept in a struct behind a reference, GCC at -O3 may leave a state
// value on the stack in some builds and not in others, and the floor moves.
template <Baseline kKind>
__attribute__((noinline)) void twoPoleBlock(const float* in, float* out, const float* cutoffs,
                                            const TwoPoleCoefficients& fixed, TwoPoleState& memory, int32_t n) {
    if constexpr (kKind == Baseline::BareInMemory) {
        for (int32_t i = 0; i < n; ++i) {
            const TwoPoleCoefficients& k = fixed;
            const float x = in[i] + 0.0001f;
            const float y = (x + memory.in2) * k.a0 + k.a1 * memory.in1 - k.b1 * memory.out1 - k.b2 * memory.out2;
            memory.in2 = memory.in1;
            memory.in1 = x;
            memory.out2 = memory.out1;
            memory.out1 = y;
            out[i] = y;
            benchmark::ClobberMemory();
        }
        return;
    }
    float in1 = memory.in1, in2 = memory.in2, out1 = memory.out1, out2 = memory.out2;
    for (int32_t i = 0; i < n; ++i) {
        const TwoPoleCoefficients k =
            kKind == Baseline::CoefficientsEverySample ? twoPoleCoefficients(cutoffs[i], kResonance) : fixed;
        const float x = in[i] + 0.0001f;
        const float y = (x + in2) * k.a0 + k.a1 * in1 - k.b1 * out1 - k.b2 * out2;
        in2 = in1;
        in1 = x;
        out2 = out1;
        out1 = y;
        out[i] = y;
    }
    memory = {in1, in2, out1, out2};
}

template <Baseline kKind>
void twoPoleBaseline(benchmark::State& state, int32_t frames) {
    const std::vector<float> in = testSignal();
    std::vector<float> out(in.size());
    const std::vector<float> cutoffs = glidingCutoffs();
    const TwoPoleCoefficients fixed = twoPoleCoefficients(kCutoff, kResonance);
    TwoPoleState memory;
    const double ns = timeBlocks(state, frames, [&](int32_t offset, int32_t n) {
        twoPoleBlock<kKind>(in.data() + offset, out.data() + offset, cutoffs.data() + offset, fixed, memory, n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    });
    baselineNs[{kTwoPoleStructure, frames, kKind}] = ns;
}

template <Baseline kKind>
__attribute__((noinline)) void fourStageBlock(const float* in, float* out, const float* cutoffs,
                                              const FourStageCoefficients& fixed, float* memory, int32_t n) {
    float m0 = memory[0], m1 = memory[1], m2 = memory[2], m3 = memory[3], m4 = memory[4];
    for (int32_t i = 0; i < n; ++i) {
        const FourStageCoefficients k =
            kKind == Baseline::CoefficientsEverySample ? fourStageCoefficients(cutoffs[i], kResonance) : fixed;
        const float x = in[i] + 0.0001f;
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
        out[i] = s4;
    }
    memory[0] = m0, memory[1] = m1, memory[2] = m2, memory[3] = m3, memory[4] = m4;
}

template <Baseline kKind>
void fourStageBaseline(benchmark::State& state, int32_t frames) {
    const std::vector<float> in = testSignal();
    std::vector<float> out(in.size());
    const std::vector<float> cutoffs = glidingCutoffs();
    const FourStageCoefficients fixed = fourStageCoefficients(kCutoff, kResonance);
    float memory[5] = {};
    const double ns = timeBlocks(state, frames, [&](int32_t offset, int32_t n) {
        fourStageBlock<kKind>(in.data() + offset, out.data() + offset, cutoffs.data() + offset, fixed, memory, n);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    });
    baselineNs[{kFourStageStructure, frames, kKind}] = ns;
}

int32_t structureOf(float mode) { return mode >= kHp1Threshold ? kTwoPoleStructure : kFourStageStructure; }

void reportRatios(benchmark::State& state, float mode, int32_t frames, double ns) {
    const auto ratio = [&](Baseline kind) {
        const auto it = baselineNs.find({structureOf(mode), frames, kind});
        return it == baselineNs.end() ? 0.0 : ns / it->second;
    };
    state.counters["x_floor"] = ratio(Baseline::Bare);
    state.counters["x_coeffs_every_sample"] = ratio(Baseline::CoefficientsEverySample);
}

// Writers bump the record's change count (the engine before it had none).
template <typename Values>
void bumpChanges(Values& p) {
    if constexpr (requires { p.changes.bump(); }) p.changes.bump();
}

void setUp(ProgramValues& p, float mode, bool gliding) {
    p.filterMode = mode;
    p.cutoff = kCutoff;
    p.resonance = kResonance;
    p.shuffle = 0.5f;
    p.mix = 0.8f;
    if (gliding) {
        // Slow glides between steps that differ: the cutoff never stands still.
        p.volumeSmooth = 1.0f;
        p.filterSmooth = 1.0f;
        for (int32_t s = 0; s < kNumSteps; ++s) {
            p.working.at(kLaneCutoff, s) = s % 2 ? 0.1f : 0.9f;
            p.working.at(kLaneVolume, s) = s % 2 ? 0.3f : 1.0f;
        }
    }
    bumpChanges(p);
}

// ns per sample of the classic's engine rows, by (mode, gliding, block size).
std::map<std::tuple<float, bool, int32_t>, double> classicNs;

// GateEngine at every placement; the worst placement counts. The Stereo
// edition's rows are per stereo frame, against twice the classic's per mono
// sample of the same row (x_two_classic).
void engineRow(benchmark::State& state, float mode, bool gliding, int32_t frames, Input input,
               const EngineEdition* edition, float rate) {
    ProgramValues program;
    setUp(program, mode, gliding);
    const HostTime time{true, 126.0, false, 0.0, false, 0.0, false, false};  // free-running
    std::vector<float> in = testSignal(input);
    std::vector<float> out0(in.size()), out1(in.size());
    Shared<int32_t> playing = 0;
    constexpr size_t kAlign = 4096;
    std::unique_ptr<unsigned char[]> arena(new unsigned char[sizeof(GateEngine) + kMaxPlacement + 2 * kAlign]);
    unsigned char* base = reinterpret_cast<unsigned char*>(
        (reinterpret_cast<uintptr_t>(arena.get()) + kAlign - 1) / kAlign * kAlign);

    std::vector<double> perPlacement;
    double total = 0.0;
    for (auto _ : state) {
        perPlacement.clear();
        total = 0.0;
        for (int32_t placement = 0; placement <= kMaxPlacement; placement += kPlacementStep) {
            GateEngine* engine = new (base + placement) GateEngine;
            engine->reset();
            engine->setEdition(*edition);
            const auto pass = [&] {
                for (int32_t offset = 0; offset + frames <= kSamplesPerIteration; offset += frames) {
                    const float* ins[2] = {in.data() + offset, in.data() + offset};
                    float* outs[2] = {out0.data() + offset, out1.data() + offset};
                    engine->processBlock(program, time, rate, AudioBuffers{ins, outs, frames},
                                         OutputMode::Replacing, playing);
                }
                benchmark::DoNotOptimize(out0.data());
            };
            for (int32_t k = 0; k < 4; ++k) pass();  // the glides of the start done
            double ns[kTimedPasses];
            for (double& v : ns) {
                const auto start = std::chrono::steady_clock::now();
                pass();
                v = nsSince(start);
                total += v;
            }
            perPlacement.push_back(*std::min_element(ns, ns + kTimedPasses) / (kSamplesPerIteration / frames * frames));
            engine->~GateEngine();
        }
        state.SetIterationTime(total * 1e-9);
    }
    std::sort(perPlacement.begin(), perPlacement.end());
    const double worst = perPlacement.back();
    state.counters["ns/sample"] = worst;
    state.counters["median_placement"] = perPlacement[perPlacement.size() / 2];
    state.counters["best_placement"] = perPlacement.front();
    reportRatios(state, mode, frames, worst);
    if (input != Input::Noise) return;
    if (*edition == kClassicEngine) {
        if (rate == 44100.0f) classicNs[{mode, gliding, frames}] = worst;
    } else {
        const auto it = classicNs.find({mode, gliding, frames});
        state.counters["x_two_classic"] = it == classicNs.end() ? 0.0 : worst / (2.0 * it->second);
    }
}

// The built effect through its AEffect, as a plain host drives it.
void effectRow(benchmark::State& state, float mode, bool gliding, int32_t frames) {
    auto* effect = new GateEffect(nullptr, nullptr);  // no host: free-running at 126 bpm
    AEffect* e = effect->getAeffect();
    e->setParameter(e, kFilterMode, mode);
    e->setParameter(e, kCutoff, kCutoff);
    e->setParameter(e, kResonance, kResonance);
    e->setParameter(e, kShuffle, 0.5f);
    e->setParameter(e, kMix, 0.8f);
    if (gliding) {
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
    for (int32_t k = 0; k < 4; ++k) run(0, kSamplesPerIteration);
    reportRatios(state, mode, frames, timeBlocks(state, frames, run));
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

// Empty configuration folders of the run's own.
void makeHermetic() {
#if !defined(_WIN32)
    char folder[] = "/tmp/lumaslice-bench-XXXXXX";
    if (mkdtemp(folder)) {
        setenv("XDG_CONFIG_HOME", folder, 1);
        setenv("XDG_CONFIG_DIRS", folder, 1);
    }
    setenv("LUMASLICE_NO_DIALOGS", "1", 1);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    makeHermetic();
    benchmark::Initialize(&argc, argv);
    const std::pair<const char*, float> modes[] = {{"LP1", 1.0f}, {"HP1", 0.7f}, {"LP2", 0.5f}, {"HP2", 0.3f},
                                                   {"band", 0.1f}};
    // Baselines first: the engine rows divide by them.
    char name[128];
    const auto add = [&name](auto fn, auto... args) {
        return benchmark::RegisterBenchmark(name, fn, args...)->UseManualTime();
    };
    for (int32_t frames : {64, 512}) {
        std::snprintf(name, sizeof name, "bare/two-pole/%d", frames);
        add(twoPoleBaseline<Baseline::Bare>, frames);
        std::snprintf(name, sizeof name, "bare-in-memory/two-pole/%d", frames);
        add(twoPoleBaseline<Baseline::BareInMemory>, frames);
        std::snprintf(name, sizeof name, "bare+tangent/two-pole/%d", frames);
        add(twoPoleBaseline<Baseline::CoefficientsEverySample>, frames);
        std::snprintf(name, sizeof name, "bare/four-stage/%d", frames);
        add(fourStageBaseline<Baseline::Bare>, frames);
        std::snprintf(name, sizeof name, "bare+coefficients/four-stage/%d", frames);
        add(fourStageBaseline<Baseline::CoefficientsEverySample>, frames);
    }
    for (int32_t frames : {64, 512})
        for (bool gliding : {false, true})
            for (const auto& [mode, value] : modes) {
                std::snprintf(name, sizeof name, "engine/%s/%s/%d", mode, gliding ? "gliding" : "steady", frames);
                add(engineRow, value, gliding, frames, Input::Noise, &kClassicEngine, 44100.0f)->Iterations(1);
            }
    // Per stereo frame, after the classic rows they are compared with; at 48 kHz
    // its filters are tuned to the rate.
    for (const float rate : {44100.0f, 48000.0f})
        for (int32_t frames : {64, 512})
            for (bool gliding : {false, true})
                for (const auto& [mode, value] : modes) {
                    std::snprintf(name, sizeof name, "stereo/%s/%s/%d/%.0f", mode, gliding ? "gliding" : "steady",
                                  frames, static_cast<double>(rate));
                    add(engineRow, value, gliding, frames, Input::Noise, &kStereoEngine, rate)->Iterations(1);
                }
    for (int32_t frames : {64, 512})
        for (const auto& [mode, value] : {modes[0], modes[2]})
            for (Input input : {Input::Noise, Input::Denormal}) {
                std::snprintf(name, sizeof name, "input/%s/%s/steady/%d", input == Input::Noise ? "normal" : "denormal",
                              mode, frames);
                add(engineRow, value, false, frames, input, &kClassicEngine, 44100.0f)->Iterations(1);
            }
    for (bool gliding : {false, true})
        for (const auto& [mode, value] : {modes[0], modes[2]})
            for (int32_t frames : {64, 512}) {
                std::snprintf(name, sizeof name, "effect/%s/%s/%d", mode, gliding ? "gliding" : "steady", frames);
                add(effectRow, value, gliding, frames);
            }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
