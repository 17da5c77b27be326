// Drives a plug-in instance through a whole input, block by block, the way a
// host's audio thread does, and keeps what the picture needs to know.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lumaslice/audio_file.h"
#include "tools/lumaslice/plugin_host.h"

// Block sizes of a render: one fixed size, a list used in turn, or random
// sizes from a seeded generator (the same sizes on every run).
class BlockPlan {
public:
    static BlockPlan fixed(int32_t frames);
    // "512", "64,1,333" or "random:MIN-MAX[:SEED]"; throws UsageError.
    static BlockPlan parse(const std::string& text);
    static const char* syntaxHelp();

    int32_t next();
    int32_t largest() const;
    void restart();

private:
    std::vector<int32_t> sizes_;
    size_t at_ = 0;
    int32_t randomMin_ = 0, randomMax_ = 0;
    uint32_t seed_ = 1, state_ = 1;
};

// One processed block, as the observers of a render see it.
struct BlockView {
    int64_t frame;  // first frame of the block in the render
    int32_t frames;
    const VstTimeInfo& time;  // what the host answered for this block
    const float* const* input;   // the source's channels
    int32_t inputChannels;
    const float* const* output;  // all the plug-in's outputs
    int32_t outputChannels;
};

struct RenderOptions {
    Transport transport;
    BlockPlan blocks = BlockPlan::fixed(512);
    bool replacing = true;
    // Called after every block; may throw to stop the render.
    std::function<void(const BlockView&)> onBlock;
};

struct RenderResult {
    int64_t frames = 0;
    bool usedReplacing = true;
};

// The plug-in must be set up (rate, program); block size and resume are
// done here. Input channel c of the plug-in reads channel c of `input`,
// wrapping around, so a mono file feeds every input. Memory stays at a few
// blocks whatever the input's length: the observers see each block once.
RenderResult renderThrough(PluginInstance& plugin, AudioSource& input, const RenderOptions& options);
