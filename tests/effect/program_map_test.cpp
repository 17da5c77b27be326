// The parameter index space and the program operations, as a host reaches them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "effect/gate_effect.h"
#include "tests/support/fake_host.h"

namespace {

// Works through the AEffect and its dispatcher as a host does, and reaches into the effect object
// for state that has no opcode. The host is declared first so that it outlives the instance.
struct ProgramMap : ::testing::Test {
    FakeHost host;
    Instance fx{host.open()};
    GateEffect& effect() { return fx.object<GateEffect>(); }
    const ProgramRecord& record() { return effect().program(static_cast<int32_t>(fx.dispatch(effGetProgram))); }
};

TEST_F(ProgramMap, NewProgramReadsItsDefaults) {
    for (int32_t index = 0; index < kNumParams; ++index) {
        float expected = 0.0f;
        if (index == kMix || index == kCutoff || index == kFilterMode) expected = 1.0f;
        if (index >= kEditStep0) {
            // One formula covers the edit steps and all the stored ones, because the stored steps
            // begin 48 indices after the edit steps, a whole pattern later. Index 112 gives (112 -
            // 32) / 16 = 5, and 5 % 3 = 2, the resonance lane.
            const int32_t lane = ((index - kEditStep0) / kNumSteps) % kNumLanes;
            expected = lane == kLaneResonance ? 0.0f : 1.0f;
        }
        EXPECT_EQ(fx.get(index), expected) << "index " << index;
    }
    // Default names count from one while program numbers count from zero, so program 4 is "Init
    // 5".
    fx.dispatch(effSetProgram, 0, 4);
    EXPECT_EQ(fx.text(effGetProgramName), "Init 5");
    fx.dispatch(effSetProgram, 0, 29);
    EXPECT_EQ(fx.text(effGetProgramName), "Init 30");
}

TEST_F(ProgramMap, NamesAndLabels) {
    const char* names[] = {"Attack", "Release", "Smooth", "Factor", "Shuffle", "Cutoff", "Rez", "Pattern", "Filter"};
    // Runs two indices past each end, so that the effect must answer with an empty text there
    // instead of reading outside its tables.
    for (int32_t index = -2; index < kNumParams + 2; ++index) {
        const std::string expected = index >= 0 && index <= kFilterMode ? names[index] : "";
        const std::string name = fx.text(effGetParamName, index);
        EXPECT_EQ(name, expected) << "index " << index;
        // Seven characters and the terminator fill the 8 bytes a host provides.
        EXPECT_LT(name.size(), 8u);
        EXPECT_EQ(fx.text(effGetParamLabel, index), "") << "index " << index;
    }
}

TEST_F(ProgramMap, PatternParameterSelectsAStoredPattern) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        int32_t pattern;
    } cases[] = {
        {1.0f, 9},  {0.999f, 8}, {0.0f, 0},   {0.5f, 4},     {1.0f / 3.0f, 3}, {-0.0f, 0},
        {-0.5f, 0}, {1.5f, 9},   {2.0f, 9},   {1e30f, 9},    {-1e30f, 0},      {inf, 9},
        {-inf, 0},  {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    // The value is multiplied by 9 and cut, not rounded: 0.999 gives 8.99 and so pattern 8. Values
    // outside 0 to 1, infinities included, go to the nearest end, and NaN goes to pattern 0.
    for (const Case& c : cases) {
        fx.set(kPattern, c.value);
        EXPECT_EQ(effect().getPatternIndex(), c.pattern) << "value " << c.value;
        // No block is processed in this loop, so the change stays pending.
        EXPECT_TRUE(effect().isPatternChangePending());
    }
    // The value shown for each pattern must select the same pattern when written back, as when a
    // host restores what it read. A float that lands just below p / 9 must not be cut to p - 1.
    for (int32_t p = 0; p < kNumPatterns; ++p) {
        effect().selectPattern(kSelectPattern0 + p);
        const float shown = fx.get(kPattern);
        EXPECT_EQ(shown, static_cast<float>(p / 9.0));
        fx.set(kPattern, shown);
        EXPECT_EQ(effect().getPatternIndex(), p);
    }
    // The loop ended on pattern 9, whose value is exactly 1.
    EXPECT_EQ(fx.get(kPattern), 1.0f);
}

TEST_F(ProgramMap, PatternSelectIndexTakesOnlyExactlyOne) {
    // Index 25 is the button of pattern 3, 22 + 3.
    fx.set(25, 0.5f);
    EXPECT_EQ(effect().getPatternIndex(), 0);
    // This is the largest float below 1, so a comparison with any tolerance would fail here.
    fx.set(25, 0.99999994f);
    EXPECT_EQ(effect().getPatternIndex(), 0);
    fx.set(25, 1.0f);
    EXPECT_EQ(effect().getPatternIndex(), 3);
    // The button reads 0 although it has just selected a pattern: the press is acted on, not
    // stored.
    EXPECT_EQ(fx.get(25), 0.0f);
    // A button takes effect at once, unlike a write to kPattern, which waits for the end of a
    // block.
    EXPECT_FALSE(effect().isPatternChangePending());
}

TEST_F(ProgramMap, WorkingStepsWriteTheSelectedStoredPattern) {
    effect().selectPattern(kSelectPattern0 + 2);
    // Index 40 is element 8 of the edit steps, which begin at 32.
    fx.set(40, 0.25f);
    EXPECT_EQ(record().working.value[8], 0.25f);
    EXPECT_EQ(record().stored[2].value[8], 0.25f);
    EXPECT_EQ(fx.get(40), 0.25f);
    EXPECT_EQ(fx.get(kStoredStep0 + 2 * 48 + 8), 0.25f);  // 184
}

TEST_F(ProgramMap, StoredStepsLeaveTheWorkingPatternUntilARefresh) {
    effect().selectPattern(kSelectPattern0 + 1);
    // Index 128 is 80 + 48, element 0 of stored pattern 1, the one selected.
    fx.set(128, 0.0f);
    // An edit index reads the selected stored pattern, not the working copy. That is why it shows
    // 0 here while the working value below is still 1.
    EXPECT_EQ(fx.get(32), 0.0f);
    EXPECT_EQ(record().working.value[0], 1.0f);
    effect().refreshPattern();
    EXPECT_EQ(record().working.value[0], 0.0f);
}

TEST_F(ProgramMap, ButtonTagsStoreNothing) {
    // One value away from its default lets the comparison notice an edit that was reset.
    fx.set(kEditStep0 + 3, 0.5f);
    std::vector<float> before;
    // Takes a picture of the whole index space, so that a button tag that changes any parameter is
    // caught.
    for (int32_t index = 0; index < kNumParams; ++index) before.push_back(fx.get(index));
    for (int32_t index = kCopyPattern; index <= kResonanceInvert; ++index) fx.set(index, 0.75f);
    for (int32_t index = 0; index < kNumParams; ++index) EXPECT_EQ(fx.get(index), before[index]) << index;
    for (int32_t index = kCopyPattern; index <= kResonanceInvert; ++index) EXPECT_EQ(fx.get(index), 0.0f);
}

TEST_F(ProgramMap, ValuesAreStoredUnclampedAndIndicesOutsideTheSpaceAreRefused) {
    fx.set(kMix, 3.5f);
    fx.set(kFilterMode, -2.0f);
    // 479 is the last of the 10 x 48 stored steps, step 16 of pattern 9's resonance lane.
    fx.set(kStoredStep0 + 479, 7.0f);  // index 559, reachable inside the effect
    EXPECT_EQ(fx.get(kMix), 3.5f);
    EXPECT_EQ(fx.get(kFilterMode), -2.0f);
    EXPECT_EQ(fx.get(559), 7.0f);
    // 560 is the first index past the stored steps. The two int32_t limits would overflow in
    // offset arithmetic done before the range check.
    for (int32_t index : {-1, -100000, 560, 561, 1 << 30, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max()}) {
        fx.set(index, 0.5f);
        EXPECT_EQ(fx.get(index), 0.0f) << index;
        EXPECT_EQ(fx.text(effGetParamName, index), "");
    }
    // The refused writes of 0.5 must not have landed on a real parameter.
    EXPECT_EQ(fx.get(kMix), 3.5f);
}

TEST_F(ProgramMap, ProgramNames) {
    fx.dispatch(effSetProgram, 0, 6);
    char name[] = "Half-time Chop";
    fx.dispatch(effSetProgramName, 0, 0, name);
    EXPECT_EQ(fx.text(effGetProgramName), "Half-time Chop");
    // The exact name "Init" is shown with the program's number after it, so program 6 reads "Init
    // 7".
    char init[] = "Init";
    fx.dispatch(effSetProgramName, 0, 0, init);
    EXPECT_EQ(fx.text(effGetProgramName), "Init 7");
    // With a trailing space it is an ordinary name and comes back unchanged.
    char initBlank[] = "Init ";
    fx.dispatch(effSetProgramName, 0, 0, initBlank);
    EXPECT_EQ(fx.text(effGetProgramName), "Init ");

    // Longer names are cut to 23 characters, in the record as well as in the text the host gets.
    char longName[] = "A name much longer than twenty-three characters";
    fx.dispatch(effSetProgramName, 0, 0, longName);
    const std::string shown = fx.text(effGetProgramName);
    EXPECT_EQ(shown, std::string(longName, 23));
    EXPECT_EQ(record().name.text().size(), 23u);
    // The next program still has its default name, so the long one did not run over into it.
    fx.dispatch(effSetProgram, 0, 7);
    EXPECT_EQ(fx.text(effGetProgramName), "Init 8");
}

TEST_F(ProgramMap, ProgramChangeKeepsEachProgramsValues) {
    fx.set(kShuffle, 0.4f);
    effect().selectPattern(kSelectPattern0 + 3);
    // Goes to both the working copy and stored pattern 3; the stored value is what brings 0.125
    // back later.
    fx.set(kEditStep0 + 5, 0.125f);
    fx.dispatch(effSetProgram, 0, 1);
    EXPECT_EQ(fx.get(kShuffle), 0.0f);
    EXPECT_EQ(effect().getPatternIndex(), 0);
    EXPECT_EQ(record().working.value[5], 1.0f);
    // Returning to program 0 must restore its parameters, its selected pattern and the working
    // copy of that pattern.
    fx.dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(fx.get(kShuffle), 0.4f);
    EXPECT_EQ(effect().getPatternIndex(), 3);
    EXPECT_EQ(record().working.value[5], 0.125f);
    EXPECT_TRUE(host.automation().size() == 1u);  // the select, not the program change
}

TEST_F(ProgramMap, DisplayTextAlwaysFitsTheHostBuffer) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        const char* text;  // null: only the length is checked
    } cases[] = {
        {0.0f, "0.00000"}, {0.5f, "0.50000"}, {1.0f, "1.00000"},  {0.25f, "0.25000"},  {-0.5f, "-0.5000"},
        {123.25f, "123.250"}, {1e30f, "1.0e+30"}, {-1e30f, "-1e+30"}, {3.4e38f, "3.4e+38"}, {inf, "+Inf"},
        {-inf, "-Inf"}, {std::numeric_limits<float>::quiet_NaN(), "NaN"}, {1e-30f, nullptr}, {-1234567.0f, nullptr},
        {std::numeric_limits<float>::denorm_min(), nullptr},
    };
    // The number of decimals shrinks as the rest grows, so the text stays within seven characters:
    // 0.5 gives 0.50000, -0.5 gives -0.5000 and 123.25 gives 123.250. Very large values change to
    // an exponent.
    for (const Case& c : cases) {
        fx.set(kCutoff, c.value);
        // The second half is a guard area; its fill byte must survive each call.
        char buffer[8 + 8];
        std::memset(buffer, 0x55, sizeof buffer);
        fx.dispatch(effGetParamDisplay, kCutoff, 0, buffer);
        EXPECT_LE(std::strlen(buffer), 7u) << c.value;
        for (size_t i = 8; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x55) << "wrote past 8 bytes for " << c.value;
        if (c.text) {
            EXPECT_STREQ(buffer, c.text) << c.value;
        }
    }
    EXPECT_EQ(fx.text(effGetParamDisplay, kPattern), "0.00000");
    // Index 9 is the first one without a name, and its text is still a number, that of a parameter
    // reading 0.
    EXPECT_EQ(fx.text(effGetParamDisplay, 9), "0.00000");
}

TEST_F(ProgramMap, PatternWriteReloadsTheWorkingPatternAtTheEndOfTheNextBlock) {
    // Writes the stored step directly, without going through a parameter. The reference stays
    // usable because the program does not change during the test.
    ProgramRecord& r = const_cast<ProgramRecord&>(record());
    r.stored[4].value[0] = 0.0f;
    fx.set(kPattern, 0.5f);
    // The index changes at once; only the reload of the working pattern and the message to the
    // host wait for the block.
    EXPECT_EQ(effect().getPatternIndex(), 4);
    fx.set(kEditStep0 + 1, 0.5f);  // already edits the newly selected stored pattern
    EXPECT_EQ(r.stored[4].value[1], 0.5f);
    // The working pattern still has pattern 0's first step, not the 0 stored in pattern 4.
    EXPECT_EQ(r.working.value[0], 1.0f);
    EXPECT_TRUE(host.automation().empty());

    fx->process(fx.effect, nullptr, nullptr, 0);  // a block of no frames still ends
    EXPECT_EQ(r.working.value[0], 0.0f);
    // The reload also brings the edit made while the change was pending, since it reads the stored
    // pattern at the end of the block.
    EXPECT_EQ(r.working.value[1], 0.5f);
    EXPECT_FALSE(effect().isPatternChangePending());
    EXPECT_EQ(host.automation(), (std::vector<FakeHost::Message>{{audioMasterAutomate, 26, 1.0f}}));
}

}  // namespace
