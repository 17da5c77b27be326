// A host for driving the effect through its AEffect in tests: answers the
// time query, tempoAt, the "sendVstTimeInfo" capability and the product
// string as configured, and counts automation. It never allocates.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effect/gate_effect.h"

struct FakeHost {
    bool sendsTimeInfo = true;    // a time query returns `time`
    intptr_t timeInfoCanDo = 1;   // answer to canDo "sendVstTimeInfo"
    int32_t tempoAtAnswer = 0;    // beats per minute x 10000; 0: no tempoAt
    const char* product = "Fake Host";
    VstTimeInfo time{};
    std::atomic<int32_t> automations{0};
    std::atomic<int32_t> lastAutomatedIndex{-1};
    std::atomic<float> lastAutomatedValue{0.0f};

    FakeHost() {
        time.samplePos = 0.0;
        time.sampleRate = 44100.0;
        time.tempo = 120.0;
        time.flags = kVstTempoValid | kVstTransportPlaying;
    }

    // The host the callback answers for; set while an effect is created and used.
    static inline FakeHost* current = nullptr;

    static intptr_t VSTCALLBACK callback(AEffect* /*effect*/, int32_t opcode, int32_t index, intptr_t /*value*/,
                                         void* ptr, float opt) {
        FakeHost* host = current;
        if (!host) return 0;
        switch (opcode) {
            case audioMasterVersion: return 2400;
            case audioMasterGetTime: return host->sendsTimeInfo ? reinterpret_cast<intptr_t>(&host->time) : 0;
            case audioMasterTempoAt: return host->tempoAtAnswer;
            case audioMasterCanDo:
                return ptr && std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo") == 0
                           ? host->timeInfoCanDo
                           : 0;
            case audioMasterGetProductString:
                if (ptr) std::strcpy(static_cast<char*>(ptr), host->product);
                return 1;
            case audioMasterAutomate:
                host->lastAutomatedIndex = index;
                host->lastAutomatedValue = opt;
                host->automations.fetch_add(1);
                return 0;
            default: return 0;
        }
    }
};

// One effect instance made for a FakeHost, driven only through its AEffect.
class Plugin {
public:
    explicit Plugin(FakeHost& host) {
        FakeHost::current = &host;
        effect_ = new GateEffect(&FakeHost::callback, nullptr);
        aeffect_ = effect_->getAeffect();
    }
    ~Plugin() { dispatch(effClose); }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    AEffect* aeffect() const { return aeffect_; }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return aeffect_->dispatcher(aeffect_, opcode, index, value, ptr, opt);
    }
    void set(int32_t index, float value) { aeffect_->setParameter(aeffect_, index, value); }
    float get(int32_t index) { return aeffect_->getParameter(aeffect_, index); }
    void setSampleRate(float rate) { dispatch(effSetSampleRate, 0, 0, nullptr, rate); }
    void setProgram(int32_t program) { dispatch(effSetProgram, 0, program); }
    // Every step of one lane of the working pattern.
    void setLane(int32_t lane, float value) {
        for (int32_t step = 0; step < kNumSteps; ++step) set(kEditStep0 + lane * kNumSteps + step, value);
    }
    void process(float** in, float** out, int32_t frames) { aeffect_->process(aeffect_, in, out, frames); }
    void processReplacing(float** in, float** out, int32_t frames) {
        aeffect_->processReplacing(aeffect_, in, out, frames);
    }

    // What the tests observe of the engine.
    const GateEngine& engine() const { return effect_->engine; }
    const GateEffect& effect() const { return *effect_; }
    int32_t currentStep() const { return effect_->currentStep; }

private:
    GateEffect* effect_ = nullptr;
    AEffect* aeffect_ = nullptr;
};

// Two input and two output channels of one block size.
struct Buffers {
    explicit Buffers(int32_t frames, float fill = 0.0f)
        : in0(static_cast<size_t>(frames), fill), in1(static_cast<size_t>(frames), 0.0f),
          out0(static_cast<size_t>(frames), 0.0f), out1(static_cast<size_t>(frames), 0.0f) {}
    float** inputs() {
        ins[0] = in0.data();
        ins[1] = in1.data();
        return ins;
    }
    float** outputs() {
        outs[0] = out0.data();
        outs[1] = out1.data();
        return outs;
    }
    void clearOutputs() {
        std::fill(out0.begin(), out0.end(), 0.0f);
        std::fill(out1.begin(), out1.end(), 0.0f);
    }
    std::vector<float> in0, in1, out0, out1;
    float* ins[2] = {};
    float* outs[2] = {};
};

// Runs `frames` samples one by one through `process`, dry samples from `input`
// (index in the render), and returns channel 0. The host position moves with
// the samples when `hostMoves`.
template <typename Input>
std::vector<float> renderSamples(Plugin& plugin, FakeHost& host, int32_t frames, Input input, bool hostMoves = false) {
    std::vector<float> result(static_cast<size_t>(frames));
    Buffers b(1);
    for (int32_t n = 0; n < frames; ++n) {
        b.in0[0] = input(n);
        b.out0[0] = 0.0f;
        plugin.process(b.inputs(), b.outputs(), 1);
        result[static_cast<size_t>(n)] = b.out0[0];
        if (hostMoves) host.time.samplePos += 1.0;
    }
    return result;
}
