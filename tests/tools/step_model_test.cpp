// The tool's step model against the step our effect reports, the effect
// driven in this process through its VST 2 interface by the tool's own host
// and render loop, over a table of transports, hosts and shuffle settings.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "effect/edition.h"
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

AEffect* VSTCALLBACK inProcessStereoMain(audioMasterCallback host) {
    gEffect = new GateEffect(host, kStereoEdition, nullptr);
    return gEffect->getAeffect();
}

class InProcessLibrary final : public PluginLibrary {
public:
    explicit InProcessLibrary(VstEntryProc entryProc = inProcessMain) : entry_(entryProc) {}
    VstEntryProc entry() const override { return entry_; }
    const std::string& path() const override { return path_; }

private:
    VstEntryProc entry_;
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

Transport transportOf(const Case& c) {
    Transport transport;
    transport.tempo = c.tempo;
    transport.sampleRate = c.rate;
    transport.playing = c.playing;
    transport.start = c.startBeats * transport.samplesPerQuarter();
    transport.loopStart = c.loopFrom * transport.samplesPerQuarter();
    transport.loopEnd = c.loopTo * transport.samplesPerQuarter();
    return transport;
}

class StepModelAgainstEffect : public ::testing::TestWithParam<Case> {};

TEST_P(StepModelAgainstEffect, LastStepOfEveryBlockMatches) {
    const Case& c = GetParam();
    const Transport transport = transportOf(c);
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

// The Stereo edition's per-sample clock. The effect reports the step of a
// block's last sample, so blocks of one sample compare every sample and
// random blocks compare at ends that fall anywhere in a step.
class ExactStepModelAgainstStereo : public ::testing::TestWithParam<Case> {};

TEST_P(ExactStepModelAgainstStereo, StepAtEveryBlockEndMatches) {
    const Case& c = GetParam();
    const Transport transport = transportOf(c);
    const HostProfile profile = HostProfile::named(c.host);

    PluginInstance plugin(std::make_shared<InProcessLibrary>(inProcessStereoMain), profile, transport);
    ASSERT_NE(gEffect, nullptr);
    ASSERT_TRUE(plugin.isStereoEdition());
    GateEffect* effect = gEffect;
    plugin.setSampleRate(c.rate);
    plugin.setParameter(layout::kFactor, c.factor);
    plugin.setParameter(layout::kShuffle, c.shuffle);
    const float factor = plugin.getParameter(layout::kFactor), shuffle = plugin.getParameter(layout::kShuffle);
    ExactStepTracker tracker(profile, transport.tempo, static_cast<float>(c.rate), factor, shuffle);
    // The same clock without shuffle, to see that the holds played.
    ExactStepTracker straight(profile, transport.tempo, static_cast<float>(c.rate), factor, 0.0f);

    // Two patterns of the longest kind: loops, holds and wraps all come round.
    const auto frames = static_cast<int64_t>(c.rate * 60.0 / c.tempo * 12 * 2);
    AudioBuffer silence;
    silence.sampleRate = c.rate;
    silence.channels.assign(2, std::vector<float>(static_cast<size_t>(frames), 0.0f));
    MemorySource source(silence);

    RenderOptions options;
    options.transport = transport;
    options.blocks = BlockPlan::parse(c.blocks);
    int64_t blocks = 0, changes = 0, heldFrames = 0;
    int32_t previous = -1;
    options.onBlock = [&](const BlockView& b) {
        const std::vector<StepRun> runs = tracker.advance(b.time, b.frames);
        const std::vector<StepRun>& plain = straight.advance(b.time, b.frames);
        ASSERT_FALSE(runs.empty());
        ASSERT_EQ(runs.front().from, 0);
        ASSERT_EQ(runs.back().step, effect->currentStep.load()) << "block " << blocks << " at frame " << b.frame;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (runs[i].step != previous) ++changes;
            previous = runs[i].step;
        }
        // Frames where the shuffled clock plays another step than the straight one.
        for (int32_t f = 0, r = 0, q = 0; f < b.frames; ++f) {
            while (r + 1 < static_cast<int32_t>(runs.size()) && runs[static_cast<size_t>(r) + 1].from <= f) ++r;
            while (q + 1 < static_cast<int32_t>(plain.size()) && plain[static_cast<size_t>(q) + 1].from <= f) ++q;
            if (runs[static_cast<size_t>(r)].step != plain[static_cast<size_t>(q)].step) ++heldFrames;
        }
        ++blocks;
    };
    renderThrough(plugin, source, options);
    EXPECT_GT(blocks, 100);
    EXPECT_GT(changes, 16);
    if (c.shuffle > 0.0f && c.factor < 0.4f) {
        EXPECT_GT(heldFrames, 0) << "no shuffle hold was seen";
    } else if (c.shuffle == 0.0f) {
        EXPECT_EQ(heldFrames, 0);
    }
}

// Factor as above. A loop and a negative start make the clock follow the
// host; stopped and bare hosts make it run free; Buzz gives no sample
// position but a quarter-note one.
INSTANTIATE_TEST_SUITE_P(
    Transports, ExactStepModelAgainstStereo,
    ::testing::Values(Case{"plain", "default", 120, 44100, 0, true, 0, 0, 0.0f, 0.0f, "512"},
                      Case{"every_sample", "default", 97.3, 48000, 3.7, true, 0, 0, 0.3f, 0.8f, "1"},
                      Case{"offbeat_start", "default", 97.3, 48000, 3.7, true, 0, 0, 0.3f, 0.0f, "random:1-700:3"},
                      Case{"negative_start", "default", 120, 44100, -2.25, true, 0, 0, 0.2f, 0.5f, "random:1-300:5"},
                      Case{"loop", "default", 140, 44100, 0.5, true, 1, 3, 0.0f, 1.0f, "random:1-900:9"},
                      Case{"loop_every_sample", "default", 133, 44100, 0.25, true, 0.5, 1.75, 0.3f, 1.0f, "1"},
                      Case{"stopped", "default", 120, 44100, 8, false, 0, 0, 0.0f, 0.7f, "333"},
                      Case{"far_position", "default", 128, 96000, 1e6, true, 0, 0, 0.3f, 0.4f, "random:16-1024:11"},
                      Case{"buzz", "buzz", 120, 44100, 0.5, true, 0, 0, 0.2f, 0.4f, "random:1-600:13"},
                      Case{"tempo_only", "tempo-only", 133.33, 44100, 2, true, 0, 0, 0.2f, 0.6f, "random:1-600:17"},
                      Case{"bare_host", "bare", 90, 44100, 0, true, 0, 0, 0.0f, 0.3f, "random:1-600:19"},
                      Case{"long_pattern", "default", 174, 44100, 0, true, 0, 0, 0.6f, 1.0f, "random:1-4000:23"},
                      Case{"odd_rate", "default", 111.1, 22050, 1.3, true, 0, 0, 0.3f, 1.0f, "random:1-64:29"}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// A host whose position strays from the clock's own count: by less than half
// a sample the count stays, by more it follows the host. One-sample blocks, so
// the effect reports every sample's step. At 120 BPM and 44100 Hz, x1, a step
// is 1378.125 samples: 0.45 samples off moves sample 1378 across a boundary.
struct StrayCase {
    const char* name;
    const char* host;
    bool ppqValid;  // else the clock reads the sample position
};

void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.name; }

class ExactStepModelStrayHost : public ::testing::TestWithParam<StrayCase> {};

TEST_P(ExactStepModelStrayHost, FollowsOnlyBeyondHalfASample) {
    const StrayCase& c = GetParam();
    constexpr double kRate = 44100, kTempo = 120;
    const HostProfile profile = HostProfile::named(c.host);
    Transport transport;
    transport.tempo = kTempo;
    transport.sampleRate = kRate;
    PluginInstance plugin(std::make_shared<InProcessLibrary>(inProcessStereoMain), profile, transport);
    GateEffect* effect = gEffect;
    plugin.setSampleRate(kRate);
    plugin.setBlockSize(1);
    plugin.setParameter(layout::kFactor, 0.0f);
    plugin.setParameter(layout::kShuffle, 0.0f);
    ExactStepTracker tracker(profile, kTempo, static_cast<float>(kRate), 0.0f, 0.0f);
    plugin.resume();

    // Host offsets in samples: within half a sample, a jump, within half a sample of the jump.
    const auto offsetAt = [](int64_t i) { return i < 1000 ? 0.0 : i < 2000 ? 0.45 : i < 4000 ? 10.0 : 9.55; };
    float in[2] = {0, 0}, outL = 0, outR = 0;
    float* ins[2] = {&in[0], &in[1]};
    float* outs[2] = {&outL, &outR};
    int64_t changes = 0, awayFromGrid = 0;
    int32_t previous = -1;
    for (int64_t i = 0; i < 6000; ++i) {
        VstTimeInfo t{};
        t.tempo = kTempo;
        t.sampleRate = kRate;
        t.samplePos = static_cast<double>(i) + offsetAt(i);
        t.ppqPos = t.samplePos * kTempo / (60.0 * kRate);
        t.flags = kVstTempoValid | kVstTransportPlaying | (c.ppqValid ? kVstPpqPosValid : 0);
        plugin.setTimeInfo(t);
        plugin.process(ins, outs, 1, true);
        const std::vector<StepRun>& runs = tracker.advance(t, 1);
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(runs[0].step, effect->currentStep.load()) << "sample " << i;
        if (runs[0].step != previous) ++changes;
        if (runs[0].step != stepclock::stepAtQuarters(static_cast<double>(i) * kTempo / (60.0 * kRate), 1)) ++awayFromGrid;
        previous = runs[0].step;
    }
    plugin.suspend();
    EXPECT_EQ(changes, 5);  // steps 0 to 4 in 6000 samples
    // Following the 10-sample jump plays the boundaries after it 10 samples early.
    EXPECT_EQ(awayFromGrid > 0, std::string(c.host) != "buzz" || c.ppqValid);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ExactStepModelStrayHost,
                         ::testing::Values(StrayCase{"quarter_notes", "default", true},
                                           StrayCase{"samples", "default", false},
                                           StrayCase{"buzz_quarter_notes", "buzz", true},
                                           StrayCase{"buzz_runs_free", "buzz", false}),
                         [](const ::testing::TestParamInfo<StrayCase>& param) { return std::string(param.param.name); });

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
    // Half a step at full shuffle: 5512 samples a step at 120 BPM, 44100 Hz, x4.
    EXPECT_EQ(stepclock::musicalHold(1.0f, 5512), 2756);
    EXPECT_EQ(stepclock::musicalHold(0.5f, 5513), 1378);
    EXPECT_EQ(stepclock::musicalHold(-1.0f, 5512), 0);
    EXPECT_EQ(stepclock::musicalHold(NAN, 5512), 0);
    EXPECT_EQ(stepclock::stepAtQuarters(0.25, 4), 1);
    EXPECT_EQ(stepclock::stepAtQuarters(std::nextafter(0.25, 0.0), 4), 0);
    EXPECT_EQ(stepclock::stepAtQuarters(4.0, 4), 0);  // the pattern wraps
    EXPECT_EQ(stepclock::stepAtQuarters(-0.01, 4), 15);
    EXPECT_EQ(stepclock::stepAtQuarters(1e300, 1), 0);
    EXPECT_EQ(stepclock::stepAtQuarters(NAN, 1), 0);
}

}  // namespace
