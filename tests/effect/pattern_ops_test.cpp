// Selecting, copying, pasting, filling, clearing and inverting patterns.
#include <gtest/gtest.h>

#include "effect/gate_effect.h"
#include "tests/support/fake_host.h"

namespace {

// Keeps the last value the effect sent to each editor index.
struct ShadowEditor : AEffEditor {
    // Hands the effect to the base class and adds nothing else; each value the tests read comes
    // through setParameter below.
    explicit ShadowEditor(AudioEffect* e) : AEffEditor(e) {}
    void setParameter(int32_t index, float value) override {
        // The array ends where the stored steps begin, so updates for those indices are dropped
        // instead of written past its end.
        if (index >= 0 && index < kStoredStep0) shown[index] = value;
    }
    // Starts at zero, so a button the effect has not lit yet reads as unlit.
    float shown[kStoredStep0] = {};
};

// The host is declared before the effect, so it is built first and destroyed last, and the
// callback has its host for the effect's whole life.
struct PatternOps : ::testing::Test {
    FakeHost host;
    GateEffect effect{&FakeHost::callback, [](GateEffect* e) -> AEffEditor* { return new ShadowEditor(e); }};
    // The cast holds because the factory passed to the effect above returns a ShadowEditor.
    ShadowEditor& editor() { return *static_cast<ShadowEditor*>(effect.getEditor()); }
    // Looks up the current program on each call, so after setProgram the tests read the new
    // program's record. A reference kept from an earlier call would still name the old one.
    const ProgramRecord& record() { return effect.program(effect.getProgram()); }

    // Checks the working pattern and the sliders together. Values are copied from place to place
    // without arithmetic, so the comparison is exact.
    void expectWorkingIs(const StepPattern& expected) {
        for (int32_t e = 0; e < kStepsPerPattern; ++e) {
            EXPECT_EQ(record().working.value[e], expected.value[e]) << "element " << e;
            EXPECT_EQ(editor().shown[kEditStep0 + e], expected.value[e]) << "slider " << e;
        }
    }
    // Requires the given button to be lit and all the others to be dark, so a previous selection
    // that stays lit also fails.
    void expectLitButton(int32_t pattern) {
        for (int32_t n = 0; n < kNumPatterns; ++n)
            EXPECT_EQ(editor().shown[kSelectPattern0 + n], n == pattern ? 1.0f : 0.0f) << "button " << n;
    }
    // Gives a pattern recognisable contents: element 5 of pattern 2 becomes 0.205. A pattern has
    // 48 elements, fewer than the 100 between patterns, so no two patterns share a value. The
    // select must come first, because edit indices write to whichever pattern is selected, and it
    // sends the host one automation message.
    void markPattern(int32_t pattern) {
        effect.selectPattern(kSelectPattern0 + pattern);
        for (int32_t e = 0; e < kStepsPerPattern; ++e)
            effect.setParameter(kEditStep0 + e, static_cast<float>(pattern * 100 + e) / 1000.0f);
    }
};

TEST_F(PatternOps, CopyThenPasteIntoAnotherPattern) {
    markPattern(2);
    effect.copyPattern();
    markPattern(5);
    // Drops the messages from the two selects, so that the check at the end covers the pastes
    // alone.
    host.messages.clear();
    effect.pastePattern();
    for (int32_t e = 0; e < kStepsPerPattern; ++e) {
        EXPECT_EQ(record().stored[5].value[e], record().stored[2].value[e]);
        // The source must still hold its own marks, which shows that the paste copied from it and
        // did not swap the two.
        EXPECT_EQ(record().stored[2].value[e], static_cast<float>(200 + e) / 1000.0f);
    }
    expectWorkingIs(record().stored[2]);
    // A second paste gives the same result, so pasting does not use up the copied pattern.
    effect.pastePattern();
    expectWorkingIs(record().stored[2]);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PatternOps, PasteBeforeAnyCopyWritesTheDefaultPattern) {
    // Pattern 3 gets other values first, otherwise a paste that did nothing would pass as well.
    markPattern(3);
    effect.pastePattern();
    StepPattern defaults;
    defaults.setDefaults();
    expectWorkingIs(defaults);
}

TEST_F(PatternOps, FillClearAndInvertLanes) {
    markPattern(1);
    const StepPattern before = record().stored[1];
    struct Case {
        int32_t lane;
        float value;
        bool invert;
    } cases[] = {{kLaneCutoff, 1.0f, false}, {kLaneVolume, 0.0f, false}, {kLaneResonance, 0.25f, false},
                 {kLaneResonance, 0.75f, true}, {kLaneResonance, 0.25f, true}};
    // The cases build on each other and must keep their order: resonance is filled with 0.25,
    // inverted to 0.75, then inverted back to 0.25. These values are exact in binary, so the
    // comparison can be exact too.
    for (const Case& c : cases) {
        if (c.invert) effect.invertLane(c.lane);
        else effect.fillLane(c.lane, c.value);
        for (int32_t step = 0; step < kNumSteps; ++step) {
            // A lane edit has to reach both the stored pattern and the working copy, with no
            // refresh in between.
            EXPECT_EQ(record().stored[1].at(c.lane, step), c.value);
            EXPECT_EQ(record().working.at(c.lane, step), c.value);
        }
    }
    // Untouched by the resonance edits.
    effect.fillLane(kLaneVolume, 0.5f);
    for (int32_t step = 0; step < kNumSteps; ++step) EXPECT_EQ(record().working.at(kLaneCutoff, step), 1.0f);
    (void)before;
    // For the whole pattern the expected result is the default pattern, not 48 zeros, although the
    // value passed is 0.
    effect.fillLane(kWholePattern, 0.0f);
    StepPattern defaults;
    defaults.setDefaults();
    expectWorkingIs(defaults);
    for (int32_t e = 0; e < kStepsPerPattern; ++e) EXPECT_EQ(record().stored[1].value[e], defaults.value[e]);
    EXPECT_TRUE(host.automation().size() == 1u);  // only markPattern's select
}

TEST_F(PatternOps, InvertTwiceGivesTheLaneBack) {
    markPattern(6);
    // A copy, not a reference, because the inversions below change the stored pattern itself.
    const StepPattern before = record().stored[6];
    effect.invertLane(kLaneVolume);
    effect.invertLane(kLaneVolume);
    // A small tolerance leaves room for float rounding over the two inversions.
    for (int32_t step = 0; step < kNumSteps; ++step)
        EXPECT_NEAR(record().working.at(kLaneVolume, step), before.at(kLaneVolume, step), 1e-6f);
}

TEST_F(PatternOps, SelectingAPatternInformsTheHostOnce) {
    markPattern(7);
    // Moves away from pattern 7 so that the select under test is a real change.
    effect.selectPattern(kSelectPattern0 + 2);
    host.messages.clear();
    effect.selectPattern(kSelectPattern0 + 7);
    EXPECT_EQ(effect.getPatternIndex(), 7);
    expectWorkingIs(record().stored[7]);
    expectLitButton(7);
    // Index 29 is the button of pattern 7, 22 + 7. Comparing the whole list also proves that
    // nothing else was sent.
    EXPECT_EQ(host.messages, (std::vector<FakeHost::Message>{{audioMasterAutomate, 29, 1.0f}}));

    // Selecting it again reloads it from its stored pattern and tells the host again.
    effect.setParameter(kStoredStep0 + 7 * 48, 0.0f);
    effect.selectPattern(kSelectPattern0 + 7);
    // Element 0 was marked 0.7, so the 0 can come only from reloading the stored pattern.
    EXPECT_EQ(record().working.value[0], 0.0f);
    // The list was not cleared after the first select, so it holds one message for each of the
    // two.
    EXPECT_EQ(host.automation().size(), 2u);
}

TEST_F(PatternOps, HostPatternWriteSelectsAtTheEndOfTheBlock) {
    markPattern(4);
    // Leaves pattern 4 marked but not selected, so the first pass has to switch to it.
    effect.selectPattern(kSelectPattern0 + 0);
    host.messages.clear();
    AEffect* fx = effect.getAeffect();
    for (int pass = 0; pass < 2; ++pass) {  // the second write names the pattern already selected
        // A value of 0.5 names pattern 4, since 0.5 x 9 = 4.5 is cut to 4.
        fx->setParameter(fx, kPattern, 0.5f);
        float in[16] = {}, out0[16] = {}, out1[16] = {};
        float* ins[2] = {in, in};
        float* outs[2] = {out0, out1};
        // The change is completed at the end of this block, so the working pattern and buttons are
        // checked after it.
        fx->process(fx, ins, outs, 16);
        EXPECT_EQ(effect.getPatternIndex(), 4);
        expectWorkingIs(record().stored[4]);
        expectLitButton(4);
        // Messages add up over both passes, so naming the pattern already selected still sends
        // one.
        EXPECT_EQ(host.automation().size(), static_cast<size_t>(pass + 1));
        EXPECT_EQ(host.automation().back(), (FakeHost::Message{audioMasterAutomate, 26, 1.0f}));
    }
}

TEST_F(PatternOps, ProgramChangeLightsItsPatternWithoutAutomation) {
    effect.setProgram(3);
    // Pattern 8 is selected and marked in program 3 alone; program 0 keeps its own selection, so
    // coming back must restore both the pattern and the button.
    markPattern(8);
    effect.setProgram(0);
    host.messages.clear();
    effect.setProgram(3);
    EXPECT_EQ(effect.getPatternIndex(), 8);
    expectLitButton(8);
    expectWorkingIs(record().stored[8]);
    EXPECT_TRUE(host.messages.empty());
}

}  // namespace
