// The Stereo edition's strip and gestures: painted strokes, the wheel, the
// pattern edits with undo and redo, the playing-step marker, the program
// arrows and the help line, driven through the offscreen window as a host
// and a user drive them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/editor/editor_fixture.h"
#include "kit/cbitmap.h"

namespace {

// Drives an opened Stereo editor with mouse, wheel and key input and with host calls, then checks
// the parameters, the messages the host received, the undo history, the texts and the drawn
// pixels. Strip gives its tests a known pattern and an empty message log; ZoomedStrip repeats two
// of them at three zooms. The usual path is an input at a control's place, an idle, and then a
// look at the results, since changes made by the host or the effect show in the editor only after
// an idle. The host's logs grow through a test, so a test clears them before it counts. The plain
// TESTs build their own host and effect, and must put the window factory back themselves.
class Strip : public OpenEditor {
protected:
    Strip() : OpenEditor(&kStereoEdition) {}
    void SetUp() override {
        OpenEditor::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so it has to be
        // asked about here before the editor is used.
        if (HasFatalFailure()) return;
        // A known pattern: volume step s at s/16, the other lanes at 0.25 and 0.75.
        for (int32_t s = 0; s < kNumSteps; ++s) {
            // Sixteenths are exact in a float, which lets the tests compare them with EXPECT_EQ:
            // step 5 holds 5/16 = 0.3125.
            instance.set(kEditStep0 + s, static_cast<float>(s) / 16.0f);
            instance.set(kEditStep0 + kNumSteps + s, 0.25f);
            instance.set(kEditStep0 + 2 * kNumSteps + s, 0.75f);
        }
        // Lets the editor take in the new values before the logs are emptied, so that a test finds
        // only what its own gestures sent.
        idle();
        host.messages.clear();
        host.opcodes.clear();
    }

    static CPoint middle(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    void press(int32_t stripTag) { click(middle(editor().getStripButton(stripTag)->getViewSize())); }
    void pressKick(int32_t tag) { click(middle(editor().getKickButton(tag)->getViewSize())); }
    // Sliders are numbered lane by lane: lane 2, step 5 is slider 2 * 16 + 5 = 37, and its
    // parameter is kEditStep0 + 37.
    const CRect& bar(int32_t lane, int32_t step) { return editor().getStepSlider(lane * kNumSteps + step)->getViewSize(); }
    // Reads the pattern through the host's parameters rather than the sliders, in lane order:
    // volume, cutoff, resonance. Two results can be compared to see whether an edit changed, undid
    // or redid the whole pattern.
    std::vector<float> steps() {
        std::vector<float> v;
        for (int32_t k = 0; k < kStepsPerPattern; ++k) v.push_back(instance.get(kEditStep0 + k));
        return v;
    }
    // Looks in host.opcodes, a log kept apart from host.messages; clearing one leaves the other as
    // it was.
    int32_t count(int32_t opcode) const { return static_cast<int32_t>(std::count(host.opcodes.begin(), host.opcodes.end(), opcode)); }

    // Every automation message inside a begin/end pair of its index, and
    // each begin closed by an end.
    void expectPairedEdits() const {
        // The indices begun and not yet ended. Several may be open at once, as a stroke holds all
        // the bars it has crossed, but one index may not be opened twice.
        std::vector<int32_t> open;
        for (const FakeHost::Message& m : host.messages) {
            auto at = std::find(open.begin(), open.end(), m.index);
            if (m.opcode == audioMasterBeginEdit) {
                EXPECT_EQ(at, open.end()) << "second begin of " << m.index;
                open.push_back(m.index);
            } else if (m.opcode == audioMasterAutomate) {
                EXPECT_NE(at, open.end()) << "automation of " << m.index << " outside its edit";
            } else if (m.opcode == audioMasterEndEdit) {
                // An ASSERT, because erasing the end iterator is undefined. It leaves this helper
                // and not the test that called it.
                ASSERT_NE(at, open.end()) << "end of " << m.index << " without begin";
                open.erase(at);
            }
        }
        // Catches a begin that never got its end, which the loop alone would let pass.
        EXPECT_TRUE(open.empty());
    }
};

// Uses WithParamInterface because Strip is already a gtest fixture; TestWithParam would bring in a
// second ::testing::Test base.
class ZoomedStrip : public Strip, public ::testing::WithParamInterface<int32_t> {
protected:
    // Set in the constructor, which gtest runs before SetUp, so the zoom is known by the time
    // SetUp prepares the editor.
    ZoomedStrip() { zoom = GetParam(); }
};
INSTANTIATE_TEST_SUITE_P(Zooms, ZoomedStrip, ::testing::Values(100, 150, 200));

TEST_P(ZoomedStrip, StrokeAcrossBarsThreeToNinePaintsThemAsOneEdit) {
    // Straight across at one height: bars 3 to 9 (steps 2 to 8) take it.
    const CRect first = bar(kLaneVolume, 2), last = bar(kLaneVolume, 8);
    // The 1x bar's place and size, each zoomed.
    const CPoint corner = at(60 + 19 * 2, 30);
    // Bars stand 19 units apart from x 60, so step 2 starts at 60 + 38 = 98 at 1x. The points of
    // the stroke below are offsets from this rectangle, so the test stops if it is wrong.
    ASSERT_EQ(first, CRect(corner.h, corner.v, corner.h + zoomed(17, zoom), corner.v + zoomed(41, zoom)));
    const int32_t y = first.top + zoomed(10, zoom);
    // Ten 1x rows below the top of a bar 41 rows high, give or take the pixel the zoom rounds to.
    const float height = static_cast<const StepBar*>(editor().getStepSlider(2))->valueAtPoint(CPoint(first.left, y));
    // The allowance is one row of the zoomed bar. At 150 % the bar is 62 rows high and the point
    // 15 rows down, which gives 1 - 15/62 = 0.758 against 1 - 10/41 = 0.756.
    EXPECT_NEAR(height, 1.0f - 10.0f / 41.0f, 1.0f / static_cast<float>(first.height()));
    // At 100 % nothing is rounded, so the value has to match exactly.
    if (zoom == 100) {
        EXPECT_EQ(height, 1.0f - 10.0f / 41.0f);
    }
    const std::vector<float> before = steps();
    window().drag(CPoint(first.left + zoomed(3, zoom), y), CPoint(last.left + zoomed(3, zoom), y), 12);
    idle();

    std::vector<float> expected = before;
    // Steps outside 2 to 8 and the other two lanes keep their old values in expected, so a stroke
    // that spills over fails the comparison.
    for (int32_t s = 2; s <= 8; ++s) expected[s] = height;
    EXPECT_EQ(steps(), expected);

    std::vector<int32_t> begun, ended;
    for (const FakeHost::Message& m : host.messages) {
        if (m.opcode == audioMasterBeginEdit) begun.push_back(m.index);
        if (m.opcode == audioMasterEndEdit) ended.push_back(m.index);
    }
    // Parameter numbers of volume steps 2 to 8, with the pattern starting at 32. The comparison is
    // ordered: the bars must begin, and later end, from left to right.
    const std::vector<int32_t> bars = {34, 35, 36, 37, 38, 39, 40};
    EXPECT_EQ(begun, bars);
    EXPECT_EQ(ended, bars);
    // All edits end at the release, after the last begin.
    const auto firstEnd = std::find_if(host.messages.begin(), host.messages.end(),
                                       [](const FakeHost::Message& m) { return m.opcode == audioMasterEndEdit; });
    EXPECT_TRUE(std::none_of(firstEnd, host.messages.end(),
                             [](const FakeHost::Message& m) { return m.opcode != audioMasterEndEdit; }));
    const std::vector<FakeHost::Message> automated = host.automation();
    // One message a bar, although the pointer moves more than once inside some of them: at one
    // height a further move changes no value. The ASSERT also guards the use of bars[i] below.
    ASSERT_EQ(automated.size(), 7u);
    for (size_t i = 0; i < automated.size(); ++i) EXPECT_EQ(automated[i], (FakeHost::Message{audioMasterAutomate, bars[i], height}));
    expectPairedEdits();

    // Seven changed parameters make one history entry, so a single UNDO has to put all seven back.
    EXPECT_EQ(editor().history().undoCount(), 1u);
    press(kUndoEdit);
    EXPECT_EQ(steps(), before);
    press(kRedoEdit);
    EXPECT_EQ(steps(), expected);
}

TEST_P(ZoomedStrip, WheelAndClicksAtTheZoomedPlacesReachTheSameControls) {
    // Points inside the controls of the 1x layout, zoomed.
    const float mix = instance.get(kMix);
    // Places are written as a control's 1x corner plus an offset into it: 60 and 130 are the
    // corner of the first resonance bar, 8 and 20 a point inside.
    window().mouseWheel(at(60 + 8, 130 + 20), 2);  // resonance step 1
    window().mouseWheel(at(498 + 15, 17 + 15), -3);  // MIX
    idle();
    EXPECT_FLOAT_EQ(instance.get(kEditStep0 + 2 * kNumSteps), 0.75f + 2.0f / 32.0f);
    // A wheel notch is 1/32 of the range, and the result stops at 0. With MIX at 1, three notches
    // down give 0.90625.
    EXPECT_FLOAT_EQ(instance.get(kMix), std::max(0.0f, mix - 3.0f / 32.0f));
    click(at(27 + 10, 32 + 4));  // volume FILL
    for (int32_t s = 0; s < kNumSteps; ++s) EXPECT_EQ(instance.get(kEditStep0 + s), 1.0f) << s;
    click(at(398 + 12 + 4, 37 + 18 + 4));  // pattern 6
    EXPECT_EQ(effect().getPatternIndex(), 6);
    const float filter = instance.get(kFilterSwitch);
    click(at(4 + 20, kStripRowTop + 5));  // FILTER in the strip
    EXPECT_NE(instance.get(kFilterSwitch), filter);
    // The filter click just before is a parameter change and no pattern edit, so it left no
    // history entry; the newest entry is the switch to pattern 6.
    click(at(444 + 16, kStripRowTop + 5));  // UNDO: back to pattern 0
    EXPECT_EQ(effect().getPatternIndex(), 0);
    window().mouseMoved(at(514 + 28 + 13, kStripRowTop + 5), 0);
    idle();
    // rfind with position 0 finds the text at the very start or not at all, so a result of 0 means
    // "starts with". The button names its own zoom, whichever zoom is in use.
    EXPECT_EQ(editor().getHelpDisplay()->text().rfind("Zoom 150%", 0), 0u) << editor().getHelpDisplay()->text();
}

// The editor's size as the host reads it.
CRect hostRect(Instance& instance) {
    // A refused call or a null rectangle gives an empty CRect, which equals none of the sizes the
    // tests expect.
    ERect* r = nullptr;
    if (instance.dispatch(effEditGetRect, 0, 0, &r) != 1 || !r) return CRect();
    return CRect(r->left, r->top, r->right, r->bottom);
}

TEST_F(Strip, ZoomButtonsResizeTheEditorAndKeepThePatternAndItsHistory) {
    pressKick(kVolumeFill);
    const std::vector<float> filled = steps();
    ASSERT_EQ(hostRect(instance), CRect(0, 0, 600, 222));
    // Ordered so that each press is a real change: the editor opens at 100 %, and the last case
    // brings it back there for the checks after the loop.
    const struct {
        int32_t choice;
        int32_t percent, width, height;
    } cases[] = {{2, 200, 1200, 444}, {1, 150, 900, 333}, {0, 100, 600, 222}};
    for (const auto& c : cases) {
        // Emptied for each case, so that the comparison below proves exactly one resize request
        // for the press.
        host.windowSizes.clear();
        press(kZoomChoice0 + c.choice);
        EXPECT_EQ(effect().getEditorZoom(), c.percent);
        EXPECT_EQ(editor().getZoom(), c.percent);
        EXPECT_EQ(hostRect(instance), CRect(0, 0, c.width, c.height)) << c.percent;
        EXPECT_EQ(host.windowSizes, (std::vector<std::pair<int32_t, int32_t>>{{c.width, c.height}})) << c.percent;
        EXPECT_EQ(window().resizedWidth(), c.width);
        EXPECT_EQ(window().resizedHeight(), c.height);
        EXPECT_EQ(window().shown().width(), c.width);
        EXPECT_EQ(window().shown().height(), c.height);
        for (int32_t i = 0; i < kNumZoomChoices; ++i)
            EXPECT_EQ(editor().getStripButton(kZoomChoice0 + i)->isLit(), i == c.choice) << c.percent << " " << i;
        // The strip's last control ends where the zoomed 1x stretch does.
        EXPECT_EQ(editor().getStripButton(kZoomChoice0 + 2)->getViewSize().right, zoomed(596, c.percent));
        EXPECT_EQ(steps(), filled) << c.percent;
        // Still the one entry of the FILL: changing the zoom is no pattern edit and must not
        // discard the history either.
        EXPECT_EQ(editor().history().undoCount(), 1u) << c.percent;
        // The picture is the new one: the strip's colour along the zoomed bottom row.
        EXPECT_EQ(window().shown().pixel(c.width / 2, c.height - 1), toPixel(kStripColor)) << c.percent;
    }
    // Pressing the zoom in use changes nothing.
    host.windowSizes.clear();
    // Choice 0 is 100 %, the zoom the last case left in use.
    press(kZoomChoice0);
    EXPECT_TRUE(host.windowSizes.empty());
    // The newest entry is still the FILL from the start of the test, made before three changes of
    // size, and step 5 returns to 5/16.
    press(kUndoEdit);
    EXPECT_NE(steps(), filled);
    EXPECT_EQ(instance.get(kEditStep0 + 5), 5.0f / 16.0f);
}

TEST_F(Strip, AZoomFromOutsideAppliesAtTheNextIdleAndAClosedEditorReportsIt) {
    // A state loaded while open brings another zoom.
    effect().setEditorZoom(150);
    EXPECT_EQ(hostRect(instance), CRect(0, 0, 600, 222));  // the window is still the old size
    idle();
    EXPECT_EQ(hostRect(instance), CRect(0, 0, 900, 333));
    EXPECT_EQ(host.windowSizes, (std::vector<std::pair<int32_t, int32_t>>{{900, 333}}));
    EXPECT_EQ(window().shown().width(), 900);
    // Place and size are rounded separately. The top is 17 * 1.5 = 25.5, so 26, and the height 31
    // * 1.5 = 46.5, so 47, which puts the bottom at 73; rounding the bottom edge itself, 48 * 1.5,
    // would give 72.
    EXPECT_EQ(editor().getKnob(kMix)->getViewSize(), CRect(747, 26, 794, 73));  // 498, 17, 31 x 31 at 150 %

    instance.dispatch(effEditClose);
    effect().setEditorZoom(200);
    // With the editor closed no idle is needed: the rectangle follows the new zoom at once, so a
    // host that asks before opening gets the right size.
    EXPECT_EQ(hostRect(instance), CRect(0, 0, 1200, 444));
    ASSERT_EQ(instance.dispatch(effEditOpen, 0, 0, parent()), 1);
    idle();
    EXPECT_EQ(window().shown().width(), 1200);
    EXPECT_EQ(window().shown().height(), 444);
    EXPECT_EQ(host.windowSizes.size(), 1u);  // the host read the size before it opened the window
}

TEST_F(Strip, ZoomDuringAStrokeEndsItAndResetsTheHelpLine) {
    // Rests the pointer on a control first, so that the help line has a text of its own to lose
    // when the zoom changes.
    window().mouseMoved(middle(editor().getKnob(kMix)->getViewSize()), 0);
    window().mouseDown(middle(bar(kLaneVolume, 1)));
    window().mouseMoved(middle(bar(kLaneVolume, 4)));
    idle();
    effect().setEditorZoom(200);
    idle();
    // No mouse-up has been sent, so the pairs can be complete only if the zoom change itself ended
    // the stroke.
    expectPairedEdits();
    // What was painted before the change is kept, as one edit that can be undone.
    EXPECT_EQ(editor().history().undoCount(), 1u);
    EXPECT_EQ(editor().getHelpDisplay()->text(), "Point at a control to read what it does.");
    // The rest of the gesture reaches nothing.
    const std::vector<float> painted = steps();
    // The length of the log is compared later, which also catches a stray begin or end that
    // changes no value.
    const size_t messages = host.messages.size();
    window().mouseMoved(at(60 + 19 * 12, 40));
    window().mouseUp(at(60 + 19 * 12, 40));
    idle();
    EXPECT_EQ(steps(), painted);
    EXPECT_EQ(host.messages.size(), messages);
    // A new stroke at the new size paints.
    host.messages.clear();
    // The bars are asked for their rectangles again, so these points belong to the 200 % layout.
    window().drag(middle(bar(kLaneCutoff, 0)), middle(bar(kLaneCutoff, 2)), 4);
    idle();
    EXPECT_EQ(host.automation().size(), 3u);
    expectPairedEdits();
    EXPECT_EQ(editor().history().undoCount(), 2u);
}

TEST_F(Strip, AHostThatClosesTheEditorInsideTheResizeCall) {
    for (const bool reopen : {false, true}) {
        // Runs inside the editor's own request for a new window size. When that call returns, the
        // frame that made it is closed, or another one has been opened in its place.
        host.duringSizeWindow = [this, reopen] {
            instance.dispatch(effEditClose);
            if (reopen) instance.dispatch(effEditOpen, 0, 0, parent());
        };
        // The first pass asks for 200 % and the second for 150 %, each different from the zoom
        // then in use; pressing the current zoom would send no resize request and the callback
        // would not run.
        press(kZoomChoice0 + (reopen ? 1 : 2));
        // Removed at once, so that a later resize request cannot close the editor again.
        host.duringSizeWindow = nullptr;
        // Several idles, so that work put off during the resize would run here, on a closed editor
        // in the first pass and a reopened one in the second.
        for (int i = 0; i < 3; ++i) idle();
        ASSERT_EQ(editor().getFrame() != nullptr, reopen);
        if (!reopen) {
            EXPECT_EQ(hostRect(instance), CRect(0, 0, 1200, 444));
            ASSERT_EQ(instance.dispatch(effEditOpen, 0, 0, parent()), 1);
            idle();
        }
        EXPECT_EQ(window().shown().width(), reopen ? 900 : 1200);
        // Still an editor that works.
        pressKick(kVolumeClear);
        EXPECT_EQ(instance.get(kEditStep0 + 3), 0.0f);
        // Puts a non-zero value back, so that CLEAR has something to change in the second pass
        // too.
        instance.set(kEditStep0 + 3, 3.0f / 16.0f);
    }
}

TEST(ClassicZoom, TheClassicEditorHasNoZoom) {
    setPlatformWindowFactory(createOffscreenWindow);
    FakeHost host;
    Instance classic{host.open()};
    auto& fx = classic.object<GateEffect>();
    // The classic edition ignores the request and stays at 100, so opening it afterwards gives the
    // plain 600 x 198 panel.
    fx.setEditorZoom(200);
    EXPECT_EQ(fx.getEditorZoom(), 100);
    ASSERT_EQ(classic.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x1234})), 1);
    classic.dispatch(effEditIdle);
    EXPECT_EQ(hostRect(classic), CRect(0, 0, 600, 198));
    auto* editor = static_cast<GateEditor*>(fx.getEditor());
    for (int32_t i = 0; i < kNumZoomChoices; ++i) EXPECT_EQ(editor->getStripButton(kZoomChoice0 + i), nullptr);
    EXPECT_TRUE(host.windowSizes.empty());
    classic.dispatch(effEditClose);
    setPlatformWindowFactory(nullptr);
}

TEST(StripLifetime, DeletingTheEffectDuringAStrokeEndsItsEdits) {
    // A host of our own code may delete the effect without effClose: the
    // editor still ends the stroke while the whole effect is there.
    setPlatformWindowFactory(createOffscreenWindow);
    FakeHost host;
    // A bare pointer instead of an Instance, since the test deletes the effect itself. The
    // references to the editor and the window must not be used after that; the host outlives them
    // and keeps the messages.
    auto* fx = new GateEffect(&FakeHost::callback, kStereoEdition);
    ASSERT_EQ(fx->dispatcher(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x1234}), 0.0f), 1);
    auto* editor = static_cast<GateEditor*>(fx->getEditor());
    auto& window = *static_cast<OffscreenWindow*>(editor->getFrame()->getPlatformWindow());
    const CRect first = editor->getStepSlider(1)->getViewSize();
    const CRect last = editor->getStepSlider(4)->getViewSize();
    window.mouseDown(CPoint(first.left + 3, first.top + 5));
    // A single move jumps from bar 1 to bar 4. The bars between are painted as well, which makes
    // the four edits counted below.
    window.mouseMoved(CPoint(last.left + 3, last.top + 5));
    fx->dispatcher(effEditIdle, 0, 0, nullptr, 0.0f);
    // The stroke is still open here, as no mouse-up was sent, so its four ends have to come from
    // the destruction.
    delete fx;
    const auto count = [&host](int32_t opcode) {
        return std::count_if(host.messages.begin(), host.messages.end(),
                             [opcode](const FakeHost::Message& m) { return m.opcode == opcode; });
    };
    EXPECT_EQ(count(audioMasterBeginEdit), 4);
    EXPECT_EQ(count(audioMasterEndEdit), 4);
    setPlatformWindowFactory(nullptr);
}

TEST_F(Strip, ClosingDuringAStrokeEndsItsEdits) {
    window().mouseDown(middle(bar(kLaneVolume, 1)));
    window().mouseMoved(middle(bar(kLaneVolume, 5)));
    idle();
    // Bars 1 to 5 are open at this point. Checking it first makes sure that the close below has
    // edits to end.
    EXPECT_EQ(std::count_if(host.messages.begin(), host.messages.end(),
                            [](const FakeHost::Message& m) { return m.opcode == audioMasterBeginEdit; }),
              5);
    instance.dispatch(effEditClose);
    expectPairedEdits();
    // The history is still there after the close and holds the interrupted stroke as one entry.
    EXPECT_EQ(editor().history().undoCount(), 1u);
    // Reopened, a new stroke starts afresh.
    ASSERT_EQ(instance.dispatch(effEditOpen, 0, 0, parent()), 1);
    host.messages.clear();
    window().drag(middle(bar(kLaneCutoff, 0)), middle(bar(kLaneCutoff, 1)), 2);
    idle();
    expectPairedEdits();
    EXPECT_EQ(host.automation().size(), 2u);
}

TEST_F(Strip, SlopedStrokeRisesAndFineStrokeMovesByAFraction) {
    const CRect from = bar(kLaneCutoff, 3), to = bar(kLaneCutoff, 10);
    // Runs from the bottom row of bar 3 to the top row of bar 10, so each bar on the way should
    // end higher than the one to its left.
    window().drag(CPoint(from.left + 3, from.bottom - 1), CPoint(to.left + 3, to.top), 7);
    idle();
    const std::vector<float> v = steps();
    for (int32_t s = 4; s <= 10; ++s) EXPECT_GT(v[kNumSteps + s], v[kNumSteps + s - 1]) << s;
    // The top row of a bar stands for the full value, so the last bar reaches 1.
    EXPECT_FLOAT_EQ(v[kNumSteps + 10], 1.0f);
    EXPECT_EQ(v[kNumSteps + 11], 0.25f);  // beyond the stroke
    EXPECT_EQ(v[kNumSteps + 2], 0.25f);

    // With Shift, a bar's full height of movement moves a tenth of the range.
    const CRect fine = bar(kLaneResonance, 5);
    window().drag(CPoint(fine.left + 3, fine.bottom - 1), CPoint(fine.left + 3, fine.bottom - 1 - fine.height()), 4,
                  kLButton | kShift);
    idle();
    // Counted from the bar's old value and not from the pointer's place: 0.75 + 0.1 = 0.85,
    // although the drag began at the bottom row, where a plain stroke would set a value near 0.
    // The allowance covers the sum of several small float moves.
    EXPECT_NEAR(instance.get(kEditStep0 + 2 * kNumSteps + 5), 0.85f, 1e-5f);
    EXPECT_EQ(editor().history().undoCount(), 2u);
}

TEST_F(Strip, WheelNudgesBarsAndKnobsAndCtrlClickResets) {
    const CPoint barAt = middle(bar(kLaneResonance, 0));
    window().mouseWheel(barAt, 2);
    idle();
    EXPECT_FLOAT_EQ(instance.get(kEditStep0 + 2 * kNumSteps), 0.75f + 2.0f / 32.0f);
    // Shift makes a notch a tenth as large: 0.1/32 instead of 1/32, here downwards from 0.8125.
    window().mouseWheel(barAt, -1, kShift);
    idle();
    EXPECT_FLOAT_EQ(instance.get(kEditStep0 + 2 * kNumSteps), 0.75f + 2.0f / 32.0f - 0.1f / 32.0f);
    const float mix = instance.get(kMix);
    window().mouseWheel(middle(editor().getKnob(kMix)->getViewSize()), -3);
    idle();
    EXPECT_FLOAT_EQ(instance.get(kMix), std::max(0.0f, mix - 3.0f / 32.0f));
    // Held at the ends of the range.
    window().mouseWheel(barAt, 100);
    idle();
    // A hundred notches would add 100/32 = 3.125; the value stops at exactly 1.
    EXPECT_EQ(instance.get(kEditStep0 + 2 * kNumSteps), 1.0f);
    expectPairedEdits();

    // While the about picture shows, the wheel reaches nothing under it.
    click(middle(editor().getAboutScreen()->getViewSize()));
    ASSERT_NE(editor().getAboutScreen()->getValue(), 0.0f);
    window().mouseWheel(middle(bar(kLaneVolume, 3)), 5);
    window().mouseWheel(middle(editor().getKnob(kMix)->getViewSize()), 5);
    idle();
    EXPECT_EQ(instance.get(kEditStep0 + 3), 3.0f / 16.0f);
    EXPECT_FLOAT_EQ(instance.get(kMix), std::max(0.0f, mix - 3.0f / 32.0f));
    // This click must leave no entry in the history: the four counted at the end are three wheel
    // turns and the reset.
    click(CPoint(100, 100));  // closes the picture

    click(middle(bar(kLaneVolume, 4)), kLButton | kControl);
    EXPECT_EQ(instance.get(kEditStep0 + 4), editor().getStepSlider(4)->getDefaultValue());
    // Three nudges of the bar (the knob is no pattern edit) and the reset.
    EXPECT_EQ(editor().history().undoCount(), 4u);
}

TEST_F(Strip, EveryPatternEditUndoesAndRedoesExactly) {
    GateEditor& e = editor();
    // Fills the clipboard with the starting pattern, before the edits. When "paste" runs, "clear
    // pattern" has emptied the lanes, so pasting makes a visible change.
    pressKick(kCopyPattern);
    // The edits build on each other, so their order matters: each must find a state that it
    // changes. Lane buttons come in threes, rotate left, rotate right and randomise, so + 6 + 2 is
    // the randomise button of lane 2, resonance.
    const struct {
        const char* name;
        std::function<void()> edit;
    } edits[] = {
        {"fill", [&] { pressKick(kVolumeFill); }},
        {"clear lane", [&] { pressKick(kCutoffClear); }},
        {"invert", [&] { pressKick(kResonanceInvert); }},
        {"clear pattern", [&] { pressKick(kClearPattern); }},
        {"paste", [&] { pressKick(kPastePattern); }},
        {"rotate left", [&] { press(kLaneRotateLeft0); }},
        {"rotate right", [&] { press(kLaneRotateLeft0 + 1); }},
        {"randomise", [&] { press(kLaneRotateLeft0 + 6 + 2); }},
        {"stroke", [&] { window().drag(middle(bar(0, 0)), middle(bar(0, 15)), 20); idle(); }},
        {"pattern", [&] { click(middle(e.getPatternButton(6)->getViewSize())); }},
        {"program", [&] { press(kProgramNext); }},
    };
    for (const auto& c : edits) {
        const std::vector<float> before = steps();
        const int32_t program = effect().getProgram(), pattern = effect().getPatternIndex();
        const size_t kept = e.history().undoCount();
        c.edit();
        const std::vector<float> after = steps();
        const int32_t programAfter = effect().getProgram(), patternAfter = effect().getPatternIndex();
        EXPECT_EQ(e.history().undoCount(), kept + 1) << c.name;
        // Any one of the three may be what changed: a switch of pattern or program can land on
        // steps that look the same, and then the number tells.
        EXPECT_TRUE(after != before || programAfter != program || patternAfter != pattern) << c.name;

        press(kUndoEdit);
        EXPECT_EQ(steps(), before) << c.name;
        EXPECT_EQ(effect().getProgram(), program) << c.name;
        EXPECT_EQ(effect().getPatternIndex(), pattern) << c.name;
        // Redone before the loop goes on, so that the next edit starts from this one's result and
        // the history grows by one each time.
        press(kRedoEdit);
        EXPECT_EQ(steps(), after) << c.name;
        EXPECT_EQ(effect().getProgram(), programAfter) << c.name;
        EXPECT_EQ(effect().getPatternIndex(), patternAfter) << c.name;
    }
    expectPairedEdits();
    // Undo walks all the way back; a new edit ends the redo list.
    while (e.history().undoCount() > 0) press(kUndoEdit);
    // The eleven edits fit in the history's 32 entries, so undoing reaches the starting state,
    // with the program change taken back too.
    EXPECT_EQ(effect().getProgram(), 0);
    EXPECT_EQ(instance.get(kEditStep0 + 5), 5.0f / 16.0f);
    pressKick(kVolumeClear);
    EXPECT_EQ(e.history().redoCount(), 0u);
}

TEST_F(Strip, CtrlZUndoesAndCtrlShiftZRedoes) {
    const std::vector<float> before = steps();
    pressKick(kVolumeFill);
    const std::vector<float> after = steps();
    const auto key = [this](char k, int32_t modifiers) {
        window().keyDown(k, modifiers);
        idle();
    };
    key('z', 0);  // no Ctrl: a key the editor leaves alone
    // Ctrl with Alt is a different key combination and must not undo; the FILL is still in place
    // after both keys.
    key('z', kControl | kAlt);
    EXPECT_EQ(steps(), after);
    key('z', kControl);
    EXPECT_EQ(steps(), before);
    key('z', kControl | kShift);
    EXPECT_EQ(steps(), after);
    // Undoes once more so that Ctrl+Y, the other redo key, has something to bring back.
    key('z', kControl);
    key('y', kControl);
    EXPECT_EQ(steps(), after);
}

TEST_F(Strip, TakesUndoAndRedoKeysTheHostPassesOn) {
    const std::vector<float> before = steps();
    pressKick(kVolumeFill);
    const std::vector<float> after = steps();
    struct Case {
        int32_t character;
        float modifiers;
        intptr_t used;
        // Refers to one of the two vectors above, which live longer than the table. The field
        // before it is the answer to the host: 1 when the editor used the key, 0 when it left it.
        const std::vector<float>& expected;
    };
    // The modifiers reach the editor as a float, so a NaN is possible and has no integer value;
    // the last case expects such a key to be left alone.
    const Case cases[] = {
        {'z', 0.0f, 0, after},  // no Ctrl
        {'z', float(kVstModifierCommand | kVstModifierAlternate), 0, after},
        {'q', float(kVstModifierCommand), 0, after},
        {'z', float(kVstModifierCommand), 1, before},
        {'Z', float(kVstModifierCommand | kVstModifierShift), 1, after},
        {'z', float(kVstModifierControl), 1, before},  // hosts that say "control" for Ctrl
        {'y', float(kVstModifierCommand), 1, after},
        {'z', std::nanf(""), 0, after},
    };
    // The cases share one editor and run in order, each from the state the last one left: the
    // first undo gives before, Ctrl+Shift+Z brings back after, and so on.
    for (const Case& c : cases) {
        EXPECT_EQ(instance.dispatch(effEditKeyDown, c.character, 0, nullptr, c.modifiers), c.used)
            << char(c.character) << " " << c.modifiers;
        EXPECT_EQ(steps(), c.expected) << char(c.character) << " " << c.modifiers;
    }
}

TEST_F(Strip, KeepsTheLastThirtyTwoEdits) {
    // The volume steps all differ, so each rotation is a real change and asks for an entry, eight
    // more than the history holds.
    for (int32_t i = 0; i < 40; ++i) press(kLaneRotateLeft0);
    EXPECT_EQ(editor().history().undoCount(), PatternHistory::kDepth);
    // The last eight presses find the history empty and must change nothing.
    for (int32_t i = 0; i < 40; ++i) press(kUndoEdit);
    // 32 undone of 40 rotations: 8 left, the lane of 16 is rotated by 8.
    EXPECT_EQ(instance.get(kEditStep0 + 0), 8.0f / 16.0f);
}

TEST_F(Strip, LaneEditsReportEachChangedStepToTheHost) {
    // Volume steps 0..15 hold s/16: FILL changes all but none (16/16 is not among them).
    pressKick(kVolumeFill);
    std::vector<FakeHost::Message> automated = host.automation();
    // Step 15 held 15/16, so even the highest bar changes and all 16 steps are reported. The
    // ASSERT guards the indexing in the loop that follows.
    ASSERT_EQ(automated.size(), 16u);
    for (int32_t s = 0; s < kNumSteps; ++s) EXPECT_EQ(automated[s], (FakeHost::Message{audioMasterAutomate, kEditStep0 + s, 1.0f}));
    expectPairedEdits();
    // Again: nothing changes, no step is told, nothing is kept.
    host.messages.clear();
    const size_t kept = editor().history().undoCount();
    pressKick(kVolumeFill);
    // Looks at the pattern's parameters alone, from kEditStep0 up; messages about lower indices do
    // not count here.
    EXPECT_TRUE(std::none_of(host.messages.begin(), host.messages.end(),
                             [](const FakeHost::Message& m) { return m.index >= kEditStep0; }));
    EXPECT_EQ(editor().history().undoCount(), kept);

    // Rotating right moves step 15's value to step 0; randomising stays within the range.
    host.messages.clear();
    // The cutoff lane was 0.25 throughout, so with one step at 0.5 a rotation to the right alters
    // just two places: step 0 becomes 0.5 and step 15 becomes 0.25.
    instance.set(kEditStep0 + kNumSteps + 15, 0.5f);
    press(kLaneRotateLeft0 + 3 + 1);
    EXPECT_EQ(instance.get(kEditStep0 + kNumSteps + 0), 0.5f);
    EXPECT_EQ(instance.get(kEditStep0 + kNumSteps + 15), 0.25f);
    EXPECT_EQ(host.automation().size(), 2u);  // only steps 0 and 15 changed
    const std::vector<float> filled = steps();
    const size_t edits = editor().history().undoCount();
    press(kLaneRotateLeft0 + 2);
    const std::vector<float> v = steps();
    EXPECT_EQ(editor().history().undoCount(), edits + 1);
    EXPECT_TRUE(std::all_of(v.begin(), v.begin() + kNumSteps, [](float x) { return x >= 0.0f && x <= 1.0f; }));
    // The lane was all 1 after the FILL. Random values cannot be foretold, so the test asks only
    // that more than half of the 16 steps have moved.
    EXPECT_GT(std::count_if(v.begin(), v.begin() + kNumSteps, [](float x) { return x != 1.0f; }), 8);
    // Randomising the volume lane must leave the other two lanes as they were.
    EXPECT_TRUE(std::equal(v.begin() + kNumSteps, v.end(), filled.begin() + kNumSteps));
    expectPairedEdits();
}

// WCAG's relative luminance and contrast ratio.
double luminance(uint32_t pixel) {
    // Turns an 8-bit channel into linear light between 0 and 1; the weighted sum below is
    // meaningful only for linear values.
    const auto channel = [](uint32_t c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // Pixels are 0x00RRGGBB. The weights add up to 1, so white has luminance 1 and black 0.
    return 0.2126 * channel((pixel >> 16) & 255) + 0.7152 * channel((pixel >> 8) & 255) + 0.0722 * channel(pixel & 255);
}
double contrast(uint32_t a, uint32_t b) {
    const double la = luminance(a), lb = luminance(b);
    // The order of the two colours does not matter. The 0.05 keeps black from causing a division
    // by zero: white against black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(Strip, PlayingStepMarkerStandsOutAndZeroBarsAreOutlined) {
    // The bars' own tints: the middle of each step bitmap's bar part.
    for (int32_t resource : {160, 161, 162}) {
        const CBitmap* tint = editor().getBitmap(resource);
        ASSERT_NE(tint, nullptr);
        // Samples the middle column, five rows up from the bitmap's end, to get the colour of the
        // bar itself.
        const uint32_t shade = tint->pixels().pixel(tint->getWidth() / 2, tint->getHeight() - 5);
        EXPECT_GT(contrast(toPixel(kPlayingMarkerColor), shade), 4.5) << resource;
    }
    // Sets the step directly instead of playing audio; the editor picks it up at the next idle.
    effect().currentStep = 6;
    idle();
    const uint32_t marker = toPixel(kPlayingMarkerColor);
    for (int32_t lane = 0; lane < kNumLanes; ++lane) {
        // Samples about halfway down the 41-row bar. This column and the next must both have the
        // marker's colour, so it is at least two pixels wide, and the bar to the left must not
        // have it.
        EXPECT_EQ(picture().pixel(bar(lane, 6).left, bar(lane, 6).top + 20), marker);
        EXPECT_EQ(picture().pixel(bar(lane, 6).left + 1, bar(lane, 6).top + 20), marker);
        EXPECT_NE(picture().pixel(bar(lane, 5).left, bar(lane, 5).top + 20), marker);
    }
    // Moving on by one step checks that the old bar is drawn again without the marker, and not
    // just that the new one gains it.
    effect().currentStep = 7;
    idle();
    EXPECT_NE(picture().pixel(bar(0, 6).left, bar(0, 6).top + 20), marker);
    EXPECT_EQ(picture().pixel(bar(0, 7).left, bar(0, 7).top + 20), marker);

    // Volume step 0 is at zero: an outline; step 8 at one half has no line at its top.
    const uint32_t outline = toPixel(kEmptyBarColor);
    const CRect zero = bar(kLaneVolume, 0), half = bar(kLaneVolume, 8);
    // The top and left edges carry the outline while a point inside does not, so the empty bar is
    // framed and not filled.
    EXPECT_EQ(picture().pixel(zero.left + 8, zero.top), outline);
    EXPECT_EQ(picture().pixel(zero.left, zero.top + 20), outline);
    EXPECT_NE(picture().pixel(zero.left + 8, zero.top + 20), outline);
    EXPECT_NE(picture().pixel(half.left + 8, half.top), outline);
}

TEST_F(Strip, ProgramArrowsChangeTheProgramAndTellTheHost) {
    // An array and not a pointer to a literal, because the dispatcher takes a pointer to non-const
    // data.
    char name[] = "Bounce";
    instance.dispatch(effSetProgram, 0, 1);
    instance.dispatch(effSetProgramName, 0, 0, name);
    instance.dispatch(effSetProgram, 0, 0);
    idle();
    // Programs count from 0 for the host and from 1 in the display, so program 0 is shown as 01.
    EXPECT_EQ(editor().getProgramDisplay()->text(), "01  Init 1");
    host.opcodes.clear();
    press(kProgramNext);
    EXPECT_EQ(instance.dispatch(effGetProgram), 1);
    // One press gives one request to refresh the host's display; a second one would fail here.
    EXPECT_EQ(count(audioMasterUpdateDisplay), 1);
    EXPECT_EQ(editor().getProgramDisplay()->text(), "02  Bounce");
    press(kProgramPrevious);
    press(kProgramPrevious);  // wraps round to the last program
    EXPECT_EQ(instance.dispatch(effGetProgram), kNumPrograms - 1);
    // Three presses since the log was cleared, the one that wraps round included.
    EXPECT_EQ(count(audioMasterUpdateDisplay), 3);
    // A program change by the host shows at the next idle.
    instance.dispatch(effSetProgram, 0, 1);
    idle();
    EXPECT_EQ(editor().getProgramDisplay()->text(), "02  Bounce");
}

TEST(StripWithoutProgramChoice, KeepsTheProgramNameAndDropsTheArrows) {
    // As the LV2 UI runs the editor: one program per instance.
    struct OneProgram : GateEffect {
        using GateEffect::GateEffect;
        // The sole difference from a plain Stereo effect. It has to be in place before the editor
        // opens, as the strip built there leaves the arrows out.
        bool hasProgramChoice() const noexcept override { return false; }
    };
    setPlatformWindowFactory(createOffscreenWindow);
    FakeHost host;
    Instance one{(new OneProgram(&FakeHost::callback, kStereoEdition))->getAeffect()};
    ASSERT_EQ(one.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x1234})), 1);
    one.dispatch(effEditIdle);
    auto* editor = static_cast<GateEditor*>(one.object<GateEffect>().getEditor());
    // A control that was not made is reported as null, so callers have to check before using the
    // button.
    EXPECT_EQ(editor->getStripButton(kProgramPrevious), nullptr);
    EXPECT_EQ(editor->getStripButton(kProgramNext), nullptr);
    EXPECT_EQ(editor->getProgramDisplay()->text(), "01  Init 1");
    // Where the arrow was, a click changes no program.
    auto& window = *static_cast<OffscreenWindow*>(editor->getFrame()->getPlatformWindow());
    // A point where the full strip has an arrow; the program number read after the idle must still
    // be 0.
    window.click(CPoint(56, kStripRowTop + 5));
    one.dispatch(effEditIdle);
    EXPECT_EQ(one.dispatch(effGetProgram), 0);
    one.dispatch(effEditClose);
    setPlatformWindowFactory(nullptr);
}

TEST_F(Strip, HelpLineNamesTheControlUnderThePointerWithItsValue) {
    const struct {
        CPoint at;
        const char* starts;
        // The text expected at the end of the line, or null where the help line is not checked for
        // a value.
        const char* value;
    } cases[] = {
        {middle(editor().getKnob(kMix)->getViewSize()), "Mix:", "100%"},
        {middle(bar(kLaneResonance, 2)), "Resonance step 3:", "75%"},
        {middle(editor().getKickButton(kCutoffInvert)->getViewSize()), "INV: every Cutoff step", nullptr},
        {middle(editor().getStripButton(kLaneRotateLeft0)->getViewSize()), "Rotate the Volume lane one step left", nullptr},
    };
    for (const auto& c : cases) {
        window().mouseMoved(c.at, 0);
        idle();
        const std::string help = editor().getHelpDisplay()->text();
        EXPECT_EQ(help.rfind(c.starts, 0), 0u) << help;
        if (c.value) {
            EXPECT_EQ(help.substr(help.size() - std::string(c.value).size()), c.value) << help;
        }
    }
    // The value follows the host while the pointer rests.
    window().mouseMoved(middle(editor().getKnob(kMix)->getViewSize()), 0);
    // The pointer does not move after this, so the new value can reach the help line only through
    // the idle.
    instance.set(kMix, 0.5f);
    idle();
    const std::string help = editor().getHelpDisplay()->text();
    EXPECT_EQ(help.substr(help.size() - 3), "50%");
}

}  // namespace
