// GateEngine on its own: one program record, a free-running host time, and
// blocks rendered into vectors.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gate_engine.h"

struct EngineRig {
    GateEngine engine;
    ProgramValues program;
    HostTime time{true, 120.0, false, 0.0, false, 0.0, false, false};
    float sampleRate = 44100.0f;
    OutputMode mode = OutputMode::Replacing;
    Shared<int32_t> playingStep = 0;

    EngineRig() { engine.reset(); }

    // A value written the way the parameter path writes it.
    void set(Shared<float>& field, float value) {
        field = value;
        program.changes.bump();
    }

    // One block of `in` (channel 1 filled with 0.5 that must stay untouched
    // in accumulating mode); returns channel 0.
    std::vector<float> block(const std::vector<float>& in, float accumulateOnto = 0.0f) {
        std::vector<float> out0(in.size(), accumulateOnto), out1(in.size(), 0.5f);
        const float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {out0.data(), out1.data()};
        engine.processBlock(program, time, sampleRate, AudioBuffers{ins, outs, static_cast<int32_t>(in.size())}, mode,
                            playingStep);
        lastSecond = out1;
        return out0;
    }

    // `frames` samples of `value`, in blocks of `blockSize`.
    std::vector<float> render(int32_t frames, float value, int32_t blockSize = 512) {
        std::vector<float> all;
        for (int32_t done = 0; done < frames; done += blockSize) {
            const int32_t n = frames - done < blockSize ? frames - done : blockSize;
            const std::vector<float> out = block(std::vector<float>(static_cast<size_t>(n), value));
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    }

    std::vector<float> lastSecond;
};
