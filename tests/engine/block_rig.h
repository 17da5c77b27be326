// GateEngine on its own: one program record, a free-running host time, and
// blocks rendered into vectors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/gate_engine.h"

struct BlockRig {
    GateEngine engine;
    ProgramValues program;
    HostTime time{true, 120.0, false, 0.0, false, 0.0, false, false};
    float sampleRate = 44100.0f;
    OutputMode mode = OutputMode::Replacing;
    Shared<int32_t> playingStep = 0;
    std::vector<float> lastSecond;  // channel 1 of the last block

    BlockRig() { engine.reset(); }

    // A value written the way the parameter path writes it.
    void set(Shared<float>& field, float value) {
        field = value;
        program.changes.bump();
    }

    // One block of `in` onto channel 0 holding `onto` (what accumulating adds
    // to) and channel 1 holding 0.5; returns channel 0.
    std::vector<float> blockOnto(const std::vector<float>& in, std::vector<float> onto) {
        std::vector<float> out1(in.size(), 0.5f);
        const float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {onto.data(), out1.data()};
        engine.processBlock(program, time, sampleRate, AudioBuffers{ins, outs, static_cast<int32_t>(in.size())}, mode,
                            playingStep);
        lastSecond = out1;
        return onto;
    }
    std::vector<float> block(const std::vector<float>& in, float onto = 0.0f) {
        return blockOnto(in, std::vector<float>(in.size(), onto));
    }

    // One block through buffers that overlap in part: channel 0's output
    // starts one sample before its input, so every input sample is read
    // before the write that overwrites it. The engine takes its
    // sample-by-sample path; the samples must be those of blockOnto(in,
    // shiftedOnto(in, onto)).
    std::vector<float> overlappingBlock(const std::vector<float>& in, float onto = 0.0f) {
        std::vector<float> buffer(in.size() + 1, onto), out1(in.size(), 0.5f);
        std::copy(in.begin(), in.end(), buffer.begin() + 1);
        const float* ins[2] = {buffer.data() + 1, buffer.data() + 1};
        float* outs[2] = {buffer.data(), out1.data()};
        engine.processBlock(program, time, sampleRate, AudioBuffers{ins, outs, static_cast<int32_t>(in.size())}, mode,
                            playingStep);
        lastSecond = out1;
        return std::vector<float>(buffer.begin(), buffer.end() - 1);
    }
    // What channel 0 holds before an overlapping block: `onto`, then the input.
    static std::vector<float> shiftedOnto(const std::vector<float>& in, float onto) {
        std::vector<float> v(in.size(), onto);
        for (size_t i = 1; i < in.size(); ++i) v[i] = in[i - 1];
        return v;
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
};
