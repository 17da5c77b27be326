// Two input and two output channels of one block size, as a host hands them
// over: for the engine's tests and the effect's alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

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
