// Which of the 16 steps Lumaslice plays in each block, worked out from what
// the host told it (time info, tempo, product string), the way its step clock
// does. The effect has no request that reports the step, so the picture uses
// this model. Shuffle holds within a block are not modelled.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/lumaslice/plugin_host.h"
#include "tools/lumaslice/render_session.h"

struct StepSpan {
    int64_t frame;  // first frame where this step plays
    int32_t step;   // 0 to 15
};

struct StepModel {
    std::vector<StepSpan> spans;  // consecutive blocks of the same step merged
    int32_t factorIndex = 1;      // beats per 16 steps
    float tempo = 126.0f;         // tempo the effect worked with at the end
};

StepModel modelSteps(const std::vector<BlockMark>& blocks, const HostProfile& host, float sampleRate, float factor);
