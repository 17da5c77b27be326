// The effect's audio edge, driven through its AEffect as a host drives it:
// the time query and what becomes of it, the two entry points, and the
// pattern change carried out at the end of a block.
#include <gtest/gtest.h>

#include <vector>

#include "effect/gate_effect.h"
#include "engine/gate_engine.h"
#include "tests/support/fake_host.h"

namespace {

// Opens the effect on a fake host and sends it blocks through process and processReplacing, then
// reads the engine's clock, the current step and the output buffers. What the host answers (time
// info, the capability query, tempoAt) decides tempo and position, and the expected numbers follow
// from 44100 samples a second. One test runs a second engine beside the instance on equal input
// and compares bits. The last one queues a pattern change and looks for it after the block, so its
// checks depend on the order of write, block and read.
const GateEngine& engineOf(Instance& plugin) { return plugin.object<GateEffect>().engine; }
int32_t stepOf(Instance& plugin) { return plugin.object<GateEffect>().currentStep; }

TEST(AudioEntry, BuzzHostRunsFreeWhateverItsPosition) {
    FakeHost host;
    host.productString = "Buzz";
    host.timeInfo.flags = kVstTempoValid | kVstTransportPlaying;
    Instance plugin(host.open());
    ASSERT_NE(plugin.effect, nullptr);
    Buffers b(512);
    for (int32_t k = 0; k < 10; ++k) {
        host.timeInfo.samplePos = 100000.0 + k * 7777.0;
        plugin.process(b.inputs(), b.outputs(), 512);
        // The position handed in jumps by 7777 while blocks are 512 long; the clock must take
        // neither the jump nor the start at 100000, though the transport is flagged as playing.
        EXPECT_EQ(engineOf(plugin).clock.hostSamplePos, 0);
        EXPECT_EQ(engineOf(plugin).clock.patternPos, (k + 1) * 512);
        // 44100 * 60 / 120 gives 22050 samples a beat, and a sixteenth of that is 1378. The step
        // belongs to the block's start, the position above to its end: for k = 2 the start 1024 is
        // still step 0, although the clock already stands at 1536.
        EXPECT_EQ(stepOf(plugin), (k * 512) / 1378);  // 120 beats per minute: the tempo is taken
    }
}

TEST(AudioEntry, TempoSources) {
    struct Case {
        const char* what;
        bool sendsTimeInfo;
        intptr_t canDo;
        int32_t flags;
        int32_t tempoAt;
        int32_t samplesPerBeat;
    };
    const Case cases[] = {
        {"time info tempo", true, 1, kVstTempoValid, 0, 22050},  // 120
        {"a 'no' to the capability still counts", true, -1, kVstTempoValid, 0, 22050},
        {"time info without tempo keeps the start value", true, 1, 0, 1400000, 21000},
        {"no capability: tempoAt", true, 0, kVstTempoValid, 1400000, 18900},  // 140
        {"no time info: tempoAt", false, 1, kVstTempoValid, 900000, 29400},  // 90
        {"neither: 126", false, 0, kVstTempoValid, 0, 21000},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.canDoTimeInfo = c.canDo;
        host.tempoAtAnswer = c.tempoAt;
        Instance plugin(host.open());
        ASSERT_NE(plugin.effect, nullptr);
        host.sendsTimeInfo = c.sendsTimeInfo;
        host.timeInfo.flags = c.flags;
        Buffers b(64);
        plugin.process(b.inputs(), b.outputs(), 64);
        // The length is 44100 * 60 / tempo, with tempoAt counted in ten-thousandths of a beat per
        // minute: 1400000 is 140, which gives 18900. The start value 126 gives 21000, so the third
        // case shows that tempoAt is not asked once time info has arrived.
        EXPECT_EQ(engineOf(plugin).clock.patternLength, c.samplesPerBeat) << c.what;
    }
}

TEST(AudioEntry, NoTimeInfoRunsFreeFromZero) {
    FakeHost host;
    host.sendsTimeInfo = false;
    host.canDoTimeInfo = 0;
    host.tempoAtAnswer = 0;
    Instance plugin(host.open());
    ASSERT_NE(plugin.effect, nullptr);
    Buffers b(4096);
    for (int32_t k = 0; k < 8; ++k) {
        plugin.process(b.inputs(), b.outputs(), 4096);
        // A step is 21000 / 16 = 1312 samples in whole numbers. Block 6 starts at 24576, which is
        // step 18, and the mask wraps it to 2.
        EXPECT_EQ(stepOf(plugin), (k * 4096 / (21000 / 16)) & 15);
    }
}

// process accumulates and processReplacing replaces: the engine's two output
// modes, given the host's time as the engine reads it. The instance and an
// engine driven directly give the same bits, block by block.
TEST(AudioEntry, EntryPointsPlayTheEngineWithTheHostsTime) {
    FakeHost host;
    host.timeInfo.tempo = 133.0;
    host.timeInfo.samplePos = 700.0;
    host.timeInfo.ppqPos = 2.5;
    host.timeInfo.flags = kVstTempoValid | kVstTransportPlaying | kVstPpqPosValid;
    Instance plugin(host.open());
    ASSERT_NE(plugin.effect, nullptr);
    plugin.set(kShuffle, 0.5f);
    plugin.set(kFilterMode, 0.3f);
    plugin.set(kMix, 0.7f);

    ProgramValues program;
    program.shuffle = 0.5f;
    program.filterMode = 0.3f;
    program.mix = 0.7f;
    HostTime time;
    // No ppq position is set here, although the host sends one. Equal bits below therefore also
    // show that the engine's sound does not depend on it.
    time.hasTempo = time.hasSamplePos = time.hasTransport = time.playing = true;
    time.tempo = 133.0;
    time.samplePos = 700.0;
    GateEngine engine;
    engine.reset();
    Shared<int32_t> step = 0;

    constexpr int32_t kFrames = 256;
    Buffers viaHost(kFrames), direct(kFrames);
    for (int32_t k = 0; k < 40; ++k) {
        const bool replacing = k % 2 == 0;
        for (int32_t i = 0; i < kFrames; ++i) {
            // A ramp of period 97 from -0.25 to just under 0.25, counted on across blocks. Since
            // 97 does not divide 256, successive blocks start at different points of it.
            viaHost.in0[static_cast<size_t>(i)] = direct.in0[static_cast<size_t>(i)] =
                0.5f * static_cast<float>((k * kFrames + i) % 97) / 97.0f - 0.25f;
            // Both output pairs are refilled for every block, so an accumulating block adds to
            // known values and not to the previous block's sound.
            viaHost.out0[static_cast<size_t>(i)] = direct.out0[static_cast<size_t>(i)] = 0.125f;
            viaHost.out1[static_cast<size_t>(i)] = direct.out1[static_cast<size_t>(i)] = -0.5f;
        }
        if (replacing) plugin.processReplacing(viaHost.inputs(), viaHost.outputs(), kFrames);
        else plugin.process(viaHost.inputs(), viaHost.outputs(), kFrames);
        engine.processBlock(program, time, 44100.0f, AudioBuffers{direct.inputs(), direct.outputs(), kFrames},
                            replacing ? OutputMode::Replacing : OutputMode::Accumulating, step);
        ASSERT_EQ(viaHost.out0, direct.out0) << "block " << k;
        ASSERT_EQ(viaHost.out1, direct.out1) << "block " << k;
        ASSERT_EQ(stepOf(plugin), step.load()) << "block " << k;
        // The engine contributes zero to this sample, so replacing leaves 0 and accumulating
        // leaves the -0.5 put there. Swapped entry points would show here.
        EXPECT_EQ(viaHost.out1[0], replacing ? 0.0f : -0.5f);
        // A stop halfway: the transport reaches the engine too.
        if (k == 20) host.timeInfo.flags &= ~kVstTransportPlaying;
        // Copied from the host's flags after the block, so both sides first see the stop in block
        // 21. The positions keep advancing all the same.
        time.playing = (host.timeInfo.flags & kVstTransportPlaying) != 0;
        host.timeInfo.samplePos += kFrames;
        time.samplePos += kFrames;
    }
    const HostTime& seen = plugin.object<GateEffect>().blockTime;
    EXPECT_TRUE(seen.hasPpqPos);
    EXPECT_EQ(seen.ppqPos, 2.5);
}

// A kPattern write is carried out at the end of the block, whatever its size.
TEST(AudioEntry, PatternChangeAtTheEndOfEveryBlockSize) {
    for (int32_t frames : {64, 1, 0, -5}) {
        FakeHost host;
        Instance plugin(host.open());
        ASSERT_NE(plugin.effect, nullptr);
        const GateEffect& effect = plugin.object<GateEffect>();
        for (int32_t step = 0; step < kNumSteps; ++step)
            plugin.set(kStoredStep0 + 4 * kStepsPerPattern + kLaneCutoff * kNumSteps + step, 0.25f);
        // 0.5 * 9 is 4.5, cut to 4. The write alone leaves the working copy as it was, which the
        // next check pins down.
        plugin.set(kPattern, 0.5f);  // pattern 4
        EXPECT_EQ(effect.program(0).working.at(kLaneCutoff, 3), 1.0f);
        host.messages.clear();
        Buffers b(64, 3.0f);
        b.out0.assign(64, 9.0f);
        const int32_t counter = engineOf(plugin).clock.patternPos;
        plugin.processReplacing(b.inputs(), b.outputs(), frames);
        // Exactly one message is allowed: the button of pattern 4 set to 1. Blocks of 0 and -5
        // frames must send it too, even though they write no sound and leave the clock alone.
        EXPECT_EQ(host.automation(), (std::vector<FakeHost::Message>{{audioMasterAutomate, kSelectPattern0 + 4, 1.0f}}))
            << frames;
        EXPECT_EQ(effect.program(0).working.at(kLaneCutoff, 3), 0.25f);
        if (frames <= 0) {
            EXPECT_EQ(b.out0[0], 9.0f);  // nothing written
            EXPECT_EQ(engineOf(plugin).clock.patternPos, counter);
        }
        plugin.processReplacing(b.inputs(), b.outputs(), frames);
        EXPECT_EQ(host.automation().size(), 1u) << "carried out once";
    }
}

}  // namespace
