/*
 * Runs an input through a plug-in in blocks whose sizes come from a BlockPlan. renderThrough
 * allocates its buffers once for the plan's largest block, resumes the plug-in, then repeats:
 * choose a size, read the source, set the time, process, and show the block to the observer. The
 * plan is copied and restarted, so rendering twice with the same options gives the same block
 * sizes.
 */
#include "tools/lumaslice/render_session.h"

#include <algorithm>

#include "tools/lumaslice/args.h"

namespace {
constexpr int32_t kLargestBlock = 1 << 20;
}

// The size is not checked here. It must be positive: with 0 the render loop would not move on.
BlockPlan BlockPlan::fixed(int32_t frames) {
    BlockPlan p;
    p.sizes_ = {frames};
    return p;
}

const char* BlockPlan::syntaxHelp() {
    return "frames per block: N, a list N,N,... used in turn, or random:MIN-MAX[:SEED]";
}

BlockPlan BlockPlan::parse(const std::string& text) {
    BlockPlan p;
    const std::string what = "--block";
    if (text.rfind("random:", 0) == 0) {
        std::string rest = text.substr(7);
        auto dash = rest.find('-');
        if (dash == std::string::npos) throw UsageError("--block random:MIN-MAX[:SEED] expected, got '" + text + "'");
        // In "random:64-256:7" the dash is at 2 and the colon at 6 of the rest, so MAX is the 6 -
        // 2 - 1 = 3 characters "256". MAX is parsed with MIN as its lower limit, which keeps the
        // span in next() at 1 or more.
        auto colon = rest.find(':', dash);
        p.randomMin_ = static_cast<int32_t>(parseInteger(rest.substr(0, dash), what, 1, kLargestBlock));
        p.randomMax_ = static_cast<int32_t>(
            parseInteger(rest.substr(dash + 1, colon == std::string::npos ? std::string::npos : colon - dash - 1), what,
                         p.randomMin_, kLargestBlock));
        if (colon != std::string::npos)
            p.seed_ = static_cast<uint32_t>(parseInteger(rest.substr(colon + 1), what, 0, 0xffffffffLL));
        p.state_ = p.seed_;
        return p;
    }
    size_t s = 0;
    while (s <= text.size()) {
        size_t e = text.find(',', s);
        if (e == std::string::npos) e = text.size();
        p.sizes_.push_back(static_cast<int32_t>(parseInteger(text.substr(s, e - s), what, 1, kLargestBlock)));
        s = e + 1;
    }
    return p;
}

// An empty list marks a random plan. A list is used in turn and starts over at its end: 64,1,333
// gives 64, 1, 333, 64.
int32_t BlockPlan::next() {
    if (sizes_.empty()) {
        state_ = state_ * 1103515245u + 12345u;
        uint32_t span = static_cast<uint32_t>(randomMax_ - randomMin_) + 1u;
        // The lowest bits of such a generator repeat after a few calls, so 8 are dropped. With
        // seed 1 and 64-256, state_ becomes 1103527590, shifted 4310654, and the remainder by 193
        // is 192, giving 64 + 192 = 256.
        return randomMin_ + static_cast<int32_t>((state_ >> 8) % span);
    }
    int32_t n = sizes_[at_];
    at_ = (at_ + 1) % sizes_.size();
    return n;
}

int32_t BlockPlan::largest() const {
    return sizes_.empty() ? randomMax_ : *std::max_element(sizes_.begin(), sizes_.end());
}

void BlockPlan::restart() {
    at_ = 0;
    state_ = seed_;
}

RenderResult renderThrough(PluginInstance& plugin, AudioSource& input, const RenderOptions& options) {
    AEffect* e = plugin.effect();
    const int32_t numIn = std::max(e->numInputs, 0);
    const int32_t numOut = std::max(e->numOutputs, 0);
    const int32_t sourceChannels = input.channels();
    if (numOut == 0) throw ToolError("the plug-in has no outputs");
    if (sourceChannels <= 0) throw ToolError("the input has no channels");
    const int64_t total = input.frames();
    BlockPlan blocks = options.blocks;
    const int32_t largest = blocks.largest();

    RenderResult result;
    result.frames = total;
    result.usedReplacing = options.replacing && e->processReplacing != nullptr && (e->flags & effFlagsCanReplacing);
    if (!result.usedReplacing && !e->process) throw ToolError("the plug-in offers no accumulating process call");

    using Buffers = std::vector<std::vector<float>>;
    Buffers source(static_cast<size_t>(sourceChannels), std::vector<float>(static_cast<size_t>(largest)));
    // At least one buffer exists even for a plug-in without inputs, so the pointer array handed to
    // process is never empty.
    Buffers inBuf(static_cast<size_t>(std::max(numIn, 1)), std::vector<float>(static_cast<size_t>(largest)));
    Buffers outBuf(static_cast<size_t>(numOut), std::vector<float>(static_cast<size_t>(largest)));
    const auto pointers = [](Buffers& b) {
        std::vector<float*> p;
        for (auto& channel : b) p.push_back(channel.data());
        return p;
    };
    std::vector<float*> sourcePtr = pointers(source), inPtr = pointers(inBuf), outPtr = pointers(outBuf);

    // Announced before resume, and as the largest size of the plan, so no later process call
    // exceeds it.
    plugin.setBlockSize(largest);
    plugin.resume();
    blocks.restart();
    int64_t done = 0;
    while (done < total) {
        // The last block is cut to what is left of the input; a loop end inside the block shortens
        // it further.
        int64_t n = std::min<int64_t>(blocks.next(), total - done);
        // A real host ends a block at the loop end and starts the next one at the loop start.
        const int64_t toLoopEnd = options.transport.framesToLoopEnd(done);
        if (toLoopEnd > 0) n = std::min(n, toLoopEnd);
        const auto frames = static_cast<int32_t>(n);
        input.read(sourcePtr.data(), frames);
        for (int32_t c = 0; c < numIn; ++c)
            std::copy_n(source[static_cast<size_t>(c % sourceChannels)].begin(), frames, inBuf[static_cast<size_t>(c)].begin());
        // The accumulating call adds to its outputs, so the block before must be cleared.
        for (auto& b : outBuf) std::fill_n(b.begin(), frames, 0.0f);
        const VstTimeInfo time = options.transport.timeInfoAfter(done, done == 0);
        plugin.setTimeInfo(time);
        plugin.process(inPtr.data(), outPtr.data(), frames, result.usedReplacing);
        // The view points into buffers that the next block overwrites; an observer must copy what
        // it wants to keep. An exception from it leaves the loop before suspend() is called.
        if (options.onBlock) options.onBlock({done, frames, time, sourcePtr.data(), sourceChannels, outPtr.data(), numOut});
        done += n;
    }
    plugin.suspend();
    return result;
}
