// The tool's step model against the step our effect reports, the effect
// driven in this process through its VST 2 interface by the tool's own host
// and render loop, over a table of transports, hosts and shuffle settings.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "effect/gate_effect.h"
#include "tools/lumaslice/lumaslice_layout.h"
#include "tools/lumaslice/render_session.h"
#include "tools/lumaslice/step_model.h"

namespace {

GateEffect* gEffect = nullptr;

AEffect* VSTCALLBACK inProcessMain(audioMasterCallback host) {
    gEffect = new GateEffect(host);
    return gEffect->getAeffect();
}

class InProcessLibrary final : public PluginLibrary {
public:
    VstEntryProc entry() const override { return inProcessMain; }
    const std::string& path() const override { return path_; }

private:
    std::string path_ = "in-process Lumaslice";
};

struct Case {
    const char* name;
    const char* host;
    double tempo;
    double rate;
    double startBeats;
    bool playing;
    double loopFrom, loopTo;  // beats; no loop when equal
    float factor, shuffle;
    const char* blocks;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StepModelAgainstEffect : public ::testing::TestWithParam<Case> {};

TEST_P(StepModelAgainstEffect, LastStepOfEveryBlockMatches) {
    const Case& c = GetParam();
    Transport transport;
    transport.tempo = c.tempo;
    transport.sampleRate = c.rate;
    transport.playing = c.playing;
    transport.start = c.startBeats * transport.samplesPerQuarter();
    transport.loopStart = c.loopFrom * transport.samplesPerQuarter();
    transport.loopEnd = c.loopTo * transport.samplesPerQuarter();
    const HostProfile profile = HostProfile::named(c.host);

    PluginInstance plugin(std::make_shared<InProcessLibrary>(), profile, transport);
    ASSERT_NE(gEffect, nullptr);
    GateEffect* effect = gEffect;
    plugin.setSampleRate(c.rate);
    plugin.setParameter(layout::kFactor, c.factor);
    plugin.setParameter(layout::kShuffle, c.shuffle);
    StepTracker tracker(profile, transport.tempo, static_cast<float>(c.rate), plugin.getParameter(layout::kFactor),
                        plugin.getParameter(layout::kShuffle));

    // Three patterns of the longest kind, so that loops, holds and wraps all come round.
    const auto frames = static_cast<int64_t>(c.rate * 60.0 / c.tempo * 12 * 3);
    AudioBuffer silence;
    silence.sampleRate = c.rate;
    silence.channels.assign(1, std::vector<float>(static_cast<size_t>(frames), 0.0f));
    MemorySource source(silence);

    RenderOptions options;
    options.transport = transport;
    options.blocks = BlockPlan::parse(c.blocks);
    int64_t blocks = 0, changes = 0, held = 0;
    int32_t previous = -1;
    options.onBlock = [&](const BlockView& b) {
        const BlockSteps steps = tracker.advance(b.time, b.frames);
        const int32_t last = steps.secondFrom < b.frames ? steps.second : steps.first;
        ASSERT_EQ(last, effect->currentStep.load()) << "block " << blocks << " at frame " << b.frame;
        if (steps.first != steps.second) ++held;  // a shuffle hold played the step before
        if (last != previous) ++changes;
        previous = last;
        ++blocks;
    };
    renderThrough(plugin, source, options);
    EXPECT_GT(blocks, 100);
    // A case that never moves would prove little; a stopped free-running one still advances.
    EXPECT_GT(changes, 16);
    if (c.shuffle > 0.0f && c.factor < 0.4f) {
        EXPECT_GT(held, 0) << "no shuffle hold was seen";
    }
}

// Factor 0.0 is 1 beat per pattern (groups of 8), 0.2 gives 3 (groups of 4),
// 0.3 gives 4 (groups of 2), 0.6 gives 7 (no shuffle at all).
INSTANTIATE_TEST_SUITE_P(
    Transports, StepModelAgainstEffect,
    ::testing::Values(Case{"plain", "default", 120, 44100, 0, true, 0, 0, 0.0f, 0.0f, "512"},
                      Case{"offbeat_start", "default", 97.3, 48000, 3.7, true, 0, 0, 0.3f, 0.0f, "random:1-700:3"},
                      Case{"negative_start", "default", 120, 44100, -2.25, true, 0, 0, 0.2f, 0.5f, "random:1-300:5"},
                      Case{"loop", "default", 140, 44100, 0.5, true, 1, 3, 0.0f, 1.0f, "random:1-900:9"},
                      Case{"stopped", "default", 120, 44100, 8, false, 0, 0, 0.0f, 0.7f, "333"},
                      Case{"far_position", "default", 128, 96000, 1e6, true, 0, 0, 0.3f, 0.4f, "random:16-1024:11"},
                      Case{"buzz", "buzz", 120, 44100, 0.5, true, 0, 0, 0.2f, 0.4f, "random:1-600:13"},
                      Case{"tempo_only", "tempo-only", 133.33, 44100, 2, true, 0, 0, 0.2f, 0.6f, "random:1-600:17"},
                      Case{"bare_host", "bare", 90, 44100, 0, true, 0, 0, 0.0f, 0.3f, "random:1-600:19"},
                      Case{"long_pattern", "default", 174, 44100, 0, true, 0, 0, 0.6f, 1.0f, "random:1-2000:23"},
                      Case{"sample_blocks", "default", 120, 44100, 0, true, 0, 0, 0.0f, 1.0f, "1"}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// Conversions the host's numbers go through, where a plain cast would be
// undefined: positions beyond 32 bits and not finite, tempos of nothing.
TEST(StepClockNumbers, DefinedForEveryInput) {
    EXPECT_EQ(stepclock::hostPosition(4294967296.0 + 5.9, 0), 5);
    EXPECT_EQ(stepclock::hostPosition(-1.5, 0), -1);
    EXPECT_EQ(stepclock::hostPosition(2147483648.0, 0), INT32_MIN);
    EXPECT_EQ(stepclock::hostPosition(1e300, 7), 0);  // an integer with zero low bits
    EXPECT_EQ(stepclock::hostPosition(std::nan(""), 7), 7);
    EXPECT_EQ(stepclock::hostPosition(-INFINITY, 7), 7);
    EXPECT_EQ(stepclock::samplesPerBeat(120.0f, 44100.0f), 22050);
    EXPECT_EQ(stepclock::samplesPerBeat(0.0f, 44100.0f), 0);
    EXPECT_EQ(stepclock::samplesPerBeat(NAN, 44100.0f), 0);
    EXPECT_EQ(stepclock::samplesPerBeat(1e-6f, 44100.0f), 0);  // beyond int32
    EXPECT_EQ(stepclock::factorIndexOf(0.0f), 1);
    EXPECT_EQ(stepclock::factorIndexOf(1.0f), 12);
    EXPECT_EQ(stepclock::factorIndexOf(-3.0f), 1);
    EXPECT_EQ(stepclock::factorIndexOf(NAN), 1);
    EXPECT_EQ(stepclock::shuffleHold(120.0f, 1.0f, 44100.0f), 2646);
    EXPECT_EQ(stepclock::shuffleHold(120.0f, 0.5f, 44100.0f), 1323);
    EXPECT_EQ(stepclock::shuffleHold(120.0f, -1.0f, 44100.0f), 0);
    EXPECT_EQ(stepclock::shuffleHold(1e30f, 1.0f, 44100.0f), INT32_MAX);
}

}  // namespace
