/*
 * Drives the editor through the effect's dispatcher and an offscreen window, as a host and a mouse
 * would, and checks controls, pixels, host messages and effect values against one another. The
 * OpenEditor tests start with the editor open at 100 % zoom and an empty message list. Changes
 * made on the test's own thread reach the controls at once; those from another thread and the step
 * marker wait for an idle call, which the fixture's click() makes itself and a raw window() call
 * does not. shownValue and shownStep record what was last drawn, which tells a drawn change from a
 * stored one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "tests/editor/editor_fixture.h"

using ::testing::ElementsAre;
using Message = FakeHost::Message;

namespace {

constexpr uint32_t rgb(int r, int g, int b) { return toPixel(CColor{uint8_t(r), uint8_t(g), uint8_t(b), 0}); }
// The panel inside a step lane, seen where no bar covers it; a step of value 0 shows it down to
// its bottom row.
constexpr uint32_t kLaneArea = rgb(154, 174, 164);
// Bar colours by step parity, with kCurrentBar for the step being played. They lie close together,
// so the tests compare exact values.
constexpr uint32_t kOddBar = rgb(134, 150, 142);
constexpr uint32_t kEvenBar = rgb(143, 161, 152);
constexpr uint32_t kCurrentBar = rgb(153, 173, 163);

// k counts lane * 16 + step. Steps are 19 pixels apart and 17 wide, lanes 50 apart and 41 high: k
// = 25 is lane 1, step 9, so left is 60 + 171 = 231 and top is 80. Right and bottom lie just
// outside the rectangle.
CRect stepRect(int32_t k) {
    const int32_t left = 60 + 19 * (k % 16);
    const int32_t top = 30 + 50 * (k / 16);
    return CRect(left, top, left + 17, top + 41);
}

// True when `area` of the picture shows `bitmap` from `source`, pure white
// showing `under` (the panel) where transparent.
bool shows(const PixelBuffer& picture, const CRect& area, const CBitmap* bitmap, CPoint source, bool transparent,
           const CBitmap* under = nullptr) {
    for (int32_t y = area.top; y < area.bottom; ++y)
        for (int32_t x = area.left; x < area.right; ++x) {
            // source is the bitmap pixel that belongs at the area's top left corner, which picks
            // one image out of a strip.
            uint32_t want = bitmap->pixels().pixel(source.h + x - area.left, source.v + y - area.top);
            // The panel is read at window coordinates, since it fills the window from 0, 0. A
            // caller that passes transparent must also pass under.
            if (transparent && want == kWhitePixel) want = under->pixels().pixel(x, y);
            if (picture.pixel(x, y) != want) return false;
        }
    return true;
}

TEST(GateEditorClosed, ReportsItsSizeAndDrawsNothing) {
    FakeHost host;
    Instance instance(host.open());
    ERect* rect = nullptr;
    ASSERT_EQ(instance.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 198);
    EXPECT_EQ(rect->right, 600);
    auto& editor = *static_cast<GateEditor*>(instance.object<GateEffect>().getEditor());
    instance.set(kMix, 0.3f);
    EXPECT_EQ(instance.object<GateEffect>().shownValue[kMix].load(), 0.0f);
    EXPECT_EQ(editor.getKnob(0), nullptr);
    instance.dispatch(effEditIdle);
    instance.dispatch(effEditClose);  // close when closed: nothing
}

TEST_F(OpenEditor, LaysOutTheControlsInOrder) {
    CFrame* frame = editor().getFrame();
    ASSERT_EQ(frame->getNbViews(), kNumEditorControls);
    // The pattern buttons have the tags 22 + n and the displays have 0. Pattern n sits at x = 398
    // + 12 * (n % 5), y = 37 + 18 * (n / 5), so pattern 9 is at 446, 55 with tag 31.
    struct Expect {
        int32_t view;
        int32_t tag;
        CRect rect;
    } expected[] = {
        {0, kMix, CRect(498, 17, 529, 48)},           {3, kFactor, CRect(498, 149, 529, 180)},
        {4, kShuffle, CRect(546, 61, 577, 92)},        {6, kResonance, CRect(546, 149, 577, 180)},
        {7, kFilterMode, CRect(537, 15, 556, 56)},     {8, 22, CRect(398, 37, 407, 46)},
        {12, 26, CRect(446, 37, 455, 46)},             {13, 27, CRect(398, 55, 407, 64)},
        {17, 31, CRect(446, 55, 455, 64)},             {18, kCopyPattern, CRect(390, 72, 411, 81)},
        {19, kPastePattern, CRect(414, 72, 439, 81)},  {20, kClearPattern, CRect(442, 72, 467, 81)},
        {21, kVolumeFill, CRect(27, 32, 48, 41)},      {25, kCutoffClear, CRect(27, 92, 52, 101)},
        {29, kResonanceInvert, CRect(27, 154, 44, 163)}, {30, 0, CRect(430, 102, 470, 109)},
        {35, 0, CRect(430, 147, 470, 154)},            {36, 0, CRect(430, 156, 453, 163)},
        {37, 0, CRect(430, 165, 453, 172)},            {38, kEditStep0, CRect(60, 30, 77, 71)},
        {53, kEditStep0 + 15, CRect(345, 30, 362, 71)}, {54, kEditStep0 + 16, CRect(60, 80, 77, 121)},
        {85, kEditStep0 + 47, CRect(345, 130, 362, 171)}, {86, kAbout, CRect(454, 156, 471, 173)},
    };
    for (const Expect& e : expected) {
        auto* control = dynamic_cast<CControl*>(frame->getView(e.view));
        ASSERT_NE(control, nullptr) << e.view;
        EXPECT_EQ(control->getTag(), e.tag) << e.view;
        EXPECT_EQ(control->getViewSize(), e.rect) << e.view;
    }
    // Kinds by position in the frame.
    for (int32_t i = 0; i < kNumEditorControls; ++i) {
        // View 7 and the steps from 38 on are tested before the i < 18 branch, which would
        // otherwise take the filter slider for a pattern button. The ranges add up to 7 knobs, 49
        // sliders, 10 pattern buttons, 12 kick buttons, 8 displays and the about screen: 87.
        CView* v = frame->getView(i);
        if (i < 7) EXPECT_NE(dynamic_cast<CAnimKnob*>(v), nullptr) << i;
        else if (i == 7 || (i >= 38 && i < 86)) EXPECT_NE(dynamic_cast<CVerticalSlider*>(v), nullptr) << i;
        else if (i < 18) EXPECT_NE(dynamic_cast<COnOffButton*>(v), nullptr) << i;
        else if (i < 30) EXPECT_NE(dynamic_cast<CKickButton*>(v), nullptr) << i;
        else if (i < 38) EXPECT_NE(dynamic_cast<CParamDisplay*>(v), nullptr) << i;
        else EXPECT_NE(dynamic_cast<CSplashScreen*>(v), nullptr) << i;
    }
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(editor().getAboutScreen()->getValue(), 0.0f);
}

TEST_F(OpenEditor, SharesBitmapsByReferenceAndReloadsThemOnEveryOpen) {
    CBitmap* background = editor().getBitmap(118);
    // Editor, frame, filter slider, 8 displays, 48 step sliders.
    EXPECT_EQ(background->getNbReference(), 1 + 1 + 1 + 8 + 48);
    EXPECT_EQ(editor().getBitmap(161)->getNbReference(), 1 + 24);  // even steps of three lanes
    EXPECT_EQ(editor().getBitmap(141)->getNbReference(), 1 + 4);  // CLEAR: pattern and three lanes
    for (int32_t id : {118, 119, 128, 132, 141, 145, 147, 159, 160, 162}) EXPECT_TRUE(editor().getBitmap(id)->isLoaded()) << id;

    // Closing gives back the controls' references. Bitmap 119 is then gone, while the background
    // stays with the editor's own single reference and is the same object at the next open.
    instance.dispatch(effEditClose);
    EXPECT_EQ(editor().getFrame(), nullptr);
    EXPECT_EQ(editor().getBitmap(119), nullptr);
    EXPECT_EQ(editor().getBitmap(118), background);
    EXPECT_EQ(background->getNbReference(), 1);

    host.messages.clear();
    ASSERT_EQ(instance.dispatch(effEditOpen, 0, 0, parent()), 1);
    EXPECT_EQ(editor().getFrame()->getNbViews(), kNumEditorControls);
    EXPECT_EQ(editor().getBitmap(118), background);
    EXPECT_NE(editor().getBitmap(119), nullptr);
    // Every open tells the host the selected pattern once.
    EXPECT_THAT(automation(), ElementsAre(Message{audioMasterAutomate, 22, 1.0f}));

    // A second open without close rebuilds in place.
    ASSERT_EQ(instance.dispatch(effEditOpen, 0, 0, parent()), 1);
    EXPECT_EQ(editor().getFrame()->getNbViews(), kNumEditorControls);
    // 59 again: had the replaced controls kept their references, the count would have grown.
    EXPECT_EQ(background->getNbReference(), 59);
}

TEST_F(OpenEditor, PictureShowsControlsWhereTheyBelong) {
    const PixelBuffer& p = picture();
    const CBitmap* back = editor().getBitmap(118);
    // Step markers right after open: odd steps darker, even lighter; the first
    // idle then marks step 0.
    for (int32_t k : {0, 1, 2, 15, 16, 31})
        EXPECT_EQ(p.pixel(stepRect(k).left + 8, stepRect(k).top + 20), (k % 16) % 2 ? kOddBar : kEvenBar) << k;
    // Resonance lane is 0.0 by default: no bar, just the panel.
    EXPECT_EQ(p.pixel(stepRect(40).left + 8, stepRect(40).bottom - 1), kLaneArea);
    // Pattern 0 lit, the others not.
    EXPECT_TRUE(shows(p, CRect(398, 37, 407, 46), editor().getBitmap(147), CPoint(0, 9), false));
    // The pattern buttons keep the off image at y 0 and the lit image at y 9 of their bitmap.
    EXPECT_TRUE(shows(p, CRect(410, 37, 419, 46), editor().getBitmap(148), CPoint(0, 0), false));
    // Knobs show their strip image over the panel: mix 1.0 is image 139.
    EXPECT_TRUE(shows(p, CRect(498, 17, 529, 48), editor().getBitmap(128), CPoint(0, 139 * 31), true, back));
    // The knob strip stacks images 31 pixels high: a value of 0 shows the one at y 0, and 1.0 the
    // one at 139 * 31 = 4309.
    EXPECT_TRUE(shows(p, CRect(498, 61, 529, 92), editor().getBitmap(128), CPoint(0, 0), true, back));
    // The filter cap at the top for 1.0.
    EXPECT_TRUE(shows(p, CRect(537, 15, 556, 27), editor().getBitmap(119), CPoint(0, 0), true, back));
    // Kick buttons released; the question mark left alone by the about screen.
    EXPECT_TRUE(shows(p, CRect(390, 72, 411, 81), editor().getBitmap(142), CPoint(0, 0), false));
    EXPECT_TRUE(shows(p, CRect(454, 156, 471, 173), back, CPoint(454, 156), false));

    idle();
    EXPECT_EQ(picture().pixel(stepRect(0).left + 8, stepRect(0).top + 20), kCurrentBar);
    // The back buffer and what the window presented are compared separately: idle has to draw the
    // marker and also bring it to the window.
    EXPECT_EQ(window().shown().pixel(stepRect(0).left + 8, stepRect(0).top + 20), kCurrentBar);
}

TEST_F(OpenEditor, StatusTextsFollowTheValues) {
    char text[CParamDisplay::kTextSize];
    const std::pair<int32_t, const char*> rows[] = {{kMix, "100:0"}, {kVolumeSmooth, "0 ms"}, {kFactor, "x 1"},
                                                    {kCutoff, "100%"}, {kResonance, "0%"}};
    for (const auto& [index, expected] : rows) {
        editor().getStatusDisplay(index)->getText(text);
        EXPECT_STREQ(text, expected) << index;
    }
    editor().getFilterModeDisplay()->getText(text);
    EXPECT_STREQ(text, "LP1");

    const CRect row1(430, 111, 470, 118);  // MIX
    // Counts pixels in the exact text colour, which proves that text is drawn without depending on
    // glyph shapes.
    auto inkIn = [&](const CRect& r) {
        int ink = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) ink += picture().pixel(x, y) == toPixel(kStatusTextColor);
        return ink;
    };
    EXPECT_GT(inkIn(row1), 10);
    // Ink alone would not notice a stale text, since two texts can cover a like number of pixels,
    // so the pixels are kept and compared after the change.
    std::vector<uint32_t> before;
    for (int y = row1.top; y < row1.bottom; ++y)
        for (int x = row1.left; x < row1.right; ++x) before.push_back(picture().pixel(x, y));
    instance.set(kMix, 0.7f);
    editor().getStatusDisplay(kMix)->getText(text);
    EXPECT_STREQ(text, "69:31");
    std::vector<uint32_t> after;
    for (int y = row1.top; y < row1.bottom; ++y)
        for (int x = row1.left; x < row1.right; ++x) after.push_back(picture().pixel(x, y));
    EXPECT_NE(after, before);
    EXPECT_GT(inkIn(row1), 10);
}

TEST_F(OpenEditor, HostChangesMoveControlsAndTheCacheSkipsRepeats) {
    const int32_t presents = window().presentCount();
    instance.set(kCutoff, 0.25f);
    EXPECT_EQ(editor().getKnob(kCutoff)->getValue(), 0.25f);
    EXPECT_EQ(editor().getStatusDisplay(kCutoff)->getValue(), 0.25f);
    EXPECT_EQ(effect().shownValue[kCutoff].load(), 0.25f);
    EXPECT_GT(window().presentCount(), presents);

    // The same value again: set, not drawn.
    const int32_t afterFirst = window().presentCount();
    // shownValue already holds 0.25, so nothing is presented and the count stands still.
    instance.set(kCutoff, 0.25f);
    EXPECT_EQ(window().presentCount(), afterFirst);

    // Far outside 0..1: stored as given, drawn at the ends.
    instance.set(kMix, 5.0f);
    EXPECT_EQ(editor().getKnob(kMix)->getValue(), 5.0f);
    // The strip's last image, the same as for 1.0: the value is kept as 5.0 and limited just for
    // drawing.
    EXPECT_EQ(editor().getKnob(kMix)->imageIndex(), 139);
    instance.set(kEditStep0 + 3, -2.0f);
    EXPECT_EQ(editor().getStepSlider(3)->getValue(), -2.0f);
    EXPECT_EQ(picture().pixel(stepRect(3).left + 8, stepRect(3).bottom - 1), kLaneArea);
    instance.set(kEditStep0 + 3, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(effect().shownValue[kEditStep0 + 3].load()));
    // Indices the editor does not show: nothing.
    instance.set(kPattern, 0.5f);
    instance.set(kAbout, 1.0f);
    EXPECT_EQ(editor().getAboutScreen()->getValue(), 0.0f);
}

TEST_F(OpenEditor, ClosedEditorIgnoresChangesAndReopensWithCurrentValues) {
    const float drawn = effect().shownValue[kFilterMode].load();
    instance.dispatch(effEditClose);
    instance.set(kFilterMode, 0.3f);
    // Unchanged while closed; the new value is picked up from the effect at the next open.
    EXPECT_EQ(effect().shownValue[kFilterMode].load(), drawn);
    ASSERT_EQ(instance.dispatch(effEditOpen, 0, 0, parent()), 1);
    EXPECT_EQ(editor().getFilterModeSlider()->getValue(), 0.3f);
    char text[CParamDisplay::kTextSize];
    editor().getFilterModeDisplay()->getText(text);
    EXPECT_STREQ(text, "HP2");
    // Cap top at 15 + trunc(28 * 0.7) = 34.
    EXPECT_EQ(editor().getFilterModeSlider()->handlePosition(), 34);
}

TEST_F(OpenEditor, PatternButtonsSelectAndReportOnce) {
    // Written straight into the stored pattern, which is not the selected one, so the working
    // steps get the 0.25 when the button loads pattern 5.
    instance.set(kStoredStep0 + 5 * kStepsPerPattern + 2, 0.25f);  // pattern 5, volume step 2
    click(398 + 2, 55 + 2);                                          // pattern 5
    EXPECT_EQ(effect().getPatternIndex(), 5);
    for (int32_t n = 0; n < kNumPatterns; ++n)
        EXPECT_EQ(editor().getPatternButton(n)->getValue(), n == 5 ? 1.0f : 0.0f) << n;
    EXPECT_EQ(instance.get(kEditStep0 + 2), 0.25f);
    EXPECT_EQ(editor().getStepSlider(2)->getValue(), 0.25f);
    EXPECT_THAT(automation(), ElementsAre(Message{audioMasterAutomate, 27, 1.0f}));
    EXPECT_TRUE(shows(picture(), CRect(398, 55, 407, 64), editor().getBitmap(154), CPoint(0, 9), false));
    EXPECT_TRUE(shows(picture(), CRect(398, 37, 407, 46), editor().getBitmap(147), CPoint(0, 0), false));

    // The lit button again: stays selected and lit, reloads, one message.
    host.messages.clear();
    instance.set(kEditStep0 + 2, 0.75f);  // edits the stored pattern as well
    click(398 + 2, 55 + 2);
    EXPECT_EQ(effect().getPatternIndex(), 5);
    EXPECT_EQ(editor().getPatternButton(5)->getValue(), 1.0f);
    EXPECT_EQ(instance.get(kEditStep0 + 2), 0.75f);
    EXPECT_THAT(automation(), ElementsAre(Message{audioMasterAutomate, 27, 1.0f}));
    EXPECT_TRUE(host.messages.size() == 1);  // no begin/end edit for on/off buttons
}

TEST_F(OpenEditor, LaneButtonsEditWithoutStepAutomation) {
    click(30, 45);  // volume CLEAR
    for (int32_t s = 0; s < 16; ++s) EXPECT_EQ(stored(s), 0.0f) << s;
    click(30, 35);  // volume FILL
    for (int32_t s = 0; s < 16; ++s) EXPECT_EQ(instance.get(kEditStep0 + s), 1.0f) << s;
    // Indices from kEditStep0 up to kStoredStep0 are the working steps. The lane's sixteen changes
    // must not go out as automation; the host hears of the button alone.
    for (const Message& m : automation()) EXPECT_FALSE(m.index >= kEditStep0 && m.index < kStoredStep0) << m.index;
    // Kick buttons frame their gesture for the host.
    std::vector<Message> edits;
    for (const Message& m : host.messages)
        if (m.opcode != audioMasterAutomate) edits.push_back(m);
    EXPECT_THAT(edits, ElementsAre(Message{audioMasterBeginEdit, kVolumeClear, 0}, Message{audioMasterEndEdit, kVolumeClear, 0},
                                   Message{audioMasterBeginEdit, kVolumeFill, 0}, Message{audioMasterEndEdit, kVolumeFill, 0}));
    // The held button is drawn pressed.
    window().mouseDown(CPoint(30, 35));
    idle();
    EXPECT_TRUE(shows(picture(), CRect(27, 32, 48, 41), editor().getBitmap(143), CPoint(0, 9), false));
    window().mouseUp(CPoint(30, 35));
    idle();
    EXPECT_TRUE(shows(picture(), CRect(27, 32, 48, 41), editor().getBitmap(143), CPoint(0, 0), false));
}

TEST_F(OpenEditor, InvertButtonsInvertOncePerClick) {
    instance.set(kEditStep0 + 16 + 4, 0.25f);  // cutoff step 4
    // One click makes two reports, press and release, and must invert once. The results in this
    // test fit an inversion on every second report, starting with the first: reports 1 and 3 for
    // the two clicks, then 5 and 7 for the press that leaves the button, and 9, the release of the
    // last click.
    click(30, 105);                             // cutoff INV
    EXPECT_EQ(instance.get(kEditStep0 + 16 + 4), 0.75f);
    EXPECT_EQ(instance.get(kEditStep0 + 16 + 5), 0.0f);
    click(30, 105);
    EXPECT_EQ(instance.get(kEditStep0 + 16 + 4), 0.25f);
    EXPECT_EQ(instance.get(kEditStep0 + 16 + 5), 1.0f);

    // Press, leave, release outside: three reports, inverted twice, so the
    // lane is as it was and the next click inverts on its release.
    window().mouseDown(CPoint(30, 105));
    window().mouseMoved(CPoint(200, 190));
    window().mouseUp(CPoint(200, 190));
    idle();
    EXPECT_EQ(instance.get(kEditStep0 + 16 + 4), 0.25f);
    window().mouseDown(CPoint(30, 105));
    idle();
    EXPECT_EQ(instance.get(kEditStep0 + 16 + 4), 0.25f);
    window().mouseUp(CPoint(30, 105));
    idle();
    EXPECT_EQ(instance.get(kEditStep0 + 16 + 4), 0.75f);
    for (const Message& m : automation()) EXPECT_FALSE(m.index >= kEditStep0 && m.index < kStoredStep0) << m.index;
}

TEST_F(OpenEditor, CopyPasteAndClearWork) {
    instance.set(kEditStep0 + 7, 0.5f);
    click(395, 75);  // COPY
    // Selecting pattern 1 loads its steps over the working ones, so the 0.5 has to come back
    // through the paste.
    click(398 + 14, 37 + 2);  // pattern 1
    click(420, 75);  // PASTE
    EXPECT_EQ(instance.get(kEditStep0 + 7), 0.5f);
    EXPECT_EQ(instance.get(kStoredStep0 + 1 * kStepsPerPattern + 7), 0.5f);
    click(450, 75);  // CLEAR resets the pattern to the defaults
    EXPECT_EQ(instance.get(kEditStep0 + 7), 1.0f);
    // Defaults differ by lane: volume 1.0, resonance 0.0, where 32 is the first step of lane 2.
    EXPECT_EQ(instance.get(kEditStep0 + 32 + 7), 0.0f);
}

TEST_F(OpenEditor, StepSliderDragAutomatesEveryChangeAndEditsTheStoredPattern) {
    const CRect r = stepRect(16 + 9);  // cutoff step 9
    // From the bottom row to 10 pixels below the top in three moves. The press sets a value as
    // well, which makes four values between begin and end.
    window().drag(CPoint(r.left + 5, r.bottom - 1), CPoint(r.left + 5, r.top + 10), 3);
    idle();
    const int32_t index = kEditStep0 + 16 + 9;
    std::vector<Message> forIndex;
    for (const Message& m : host.messages)
        if (m.index == index) forIndex.push_back(m);
    ASSERT_EQ(forIndex.size(), 6u);  // begin, four values, end
    EXPECT_EQ(forIndex.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(forIndex.back().opcode, audioMasterEndEdit);
    // Element 4 is the last value before the end. Height 41 is the full range, so 10 rows from the
    // top give 1 - 10 / 41, about 0.756.
    EXPECT_FLOAT_EQ(forIndex[4].value, 1.0f - 10.0f / 41.0f);
    EXPECT_FLOAT_EQ(instance.get(index), 1.0f - 10.0f / 41.0f);
    EXPECT_FLOAT_EQ(stored(16 + 9), 1.0f - 10.0f / 41.0f);
    // The bar's top edge (its outline) follows the pointer.
    EXPECT_EQ(picture().pixel(r.left + 8, r.top + 10), rgb(83, 92, 87));
    EXPECT_EQ(picture().pixel(r.left + 8, r.top + 11), (9 % 2) ? kOddBar : kEvenBar);
    EXPECT_EQ(picture().pixel(r.left + 8, r.top + 9), kLaneArea);
}

TEST_F(OpenEditor, KnobsAndFilterSliderEditThroughTheHost) {
    // 20 pixels give 0.1, so the whole range takes 200 pixels of travel, far more than the knob is
    // high.
    window().drag(CPoint(510, 70), CPoint(510, 50), 2);  // VSMOO up 20 pixels
    idle();
    EXPECT_FLOAT_EQ(instance.get(kVolumeSmooth), 0.1f);
    char text[CParamDisplay::kTextSize];
    editor().getStatusDisplay(kVolumeSmooth)->getText(text);
    EXPECT_STREQ(text, "100 ms");
    EXPECT_EQ(host.messages.front(), (Message{audioMasterBeginEdit, kVolumeSmooth, 0}));
    EXPECT_EQ(host.messages.back(), (Message{audioMasterEndEdit, kVolumeSmooth, 0}));
    EXPECT_EQ(automation().back(), (Message{audioMasterAutomate, kVolumeSmooth, instance.get(kVolumeSmooth)}));

    // The slider's range covers 28 rows, from 20 for 1.0 down to 48 for 0.0: y = 34 gives 14 / 28
    // = 0.5.
    for (const auto& [y, value] : {std::pair{20, 1.0f}, {34, 0.5f}, {48, 0.0f}}) {
        click(545, y);
        EXPECT_FLOAT_EQ(instance.get(kFilterMode), value) << y;
    }
    // Ctrl-click resets to 0.5 and is reported, without an edit gesture.
    host.messages.clear();
    click(510, 30, kLButton | kControl);
    EXPECT_EQ(instance.get(kMix), 0.5f);
    EXPECT_THAT(host.messages, ElementsAre(Message{audioMasterAutomate, kMix, 0.5f}));
}

TEST_F(OpenEditor, AboutPictureHoldsTheMarkerAndIsModal) {
    // Puts the marker on step 0 first, so that shownStep has a known value when the picture opens.
    idle();
    click(460, 160);
    EXPECT_EQ(editor().getAboutScreen()->getValue(), 1.0f);
    EXPECT_THAT(automation(), ElementsAre(Message{audioMasterAutomate, kAbout, 1.0f}));
    EXPECT_TRUE(shows(picture(), CRect(15, 15, 478, 179), editor().getBitmap(132), CPoint(0, 0), false));

    // Set directly, in place of an engine that plays. The bar of step 6 lies under the picture,
    // and idle has to leave shownStep at 0 while the picture is up.
    effect().currentStep = 6;
    idle();
    EXPECT_EQ(effect().shownStep.load(), 0);
    click(510, 30);  // a knob outside the picture: nothing
    EXPECT_EQ(instance.get(kMix), 1.0f);
    instance.set(kEditStep0 + 2, 0.0f);  // drawn under the picture, which stays on top
    EXPECT_TRUE(shows(picture(), CRect(15, 15, 478, 179), editor().getBitmap(132), CPoint(0, 0), false));

    click(100, 100);  // on the picture: closes it
    EXPECT_EQ(editor().getAboutScreen()->getValue(), 0.0f);
    EXPECT_THAT(automation(), ElementsAre(Message{audioMasterAutomate, kAbout, 1.0f},
                                          Message{audioMasterAutomate, kAbout, 0.0f}));
    EXPECT_EQ(effect().shownStep.load(), 6);  // the idle after the click marked it
    EXPECT_EQ(picture().pixel(stepRect(6).left + 8, stepRect(6).top + 20), kCurrentBar);
    EXPECT_EQ(picture().pixel(stepRect(2).left + 8, stepRect(2).bottom - 1), kLaneArea);
}

TEST_F(OpenEditor, StepMarkerFollowsTheEngine) {
    CBitmap* odd = editor().getBitmap(160);
    CBitmap* even = editor().getBitmap(161);
    CBitmap* current = editor().getBitmap(162);
    // The three lanes are marked together, so step, 16 + step and 32 + step must share one bitmap;
    // the bitmaps are compared by pointer.
    auto handleOf = [&](int32_t step) {
        CBitmap* h = editor().getStepSlider(step)->getHandle();
        EXPECT_EQ(editor().getStepSlider(16 + step)->getHandle(), h);
        EXPECT_EQ(editor().getStepSlider(32 + step)->getHandle(), h);
        return h;
    };
    // idle puts the current bitmap on the new step and gives the two steps before it their parity
    // bitmap back, which is enough while steps come one after another.
    for (int32_t step : {5, 6, 7}) {
        effect().currentStep = step;
        idle();
    }
    EXPECT_EQ(handleOf(7), current);
    EXPECT_EQ(handleOf(6), even);
    EXPECT_EQ(handleOf(5), odd);
    EXPECT_EQ(picture().pixel(stepRect(7).left + 8, stepRect(7).top + 20), kCurrentBar);
    EXPECT_EQ(picture().pixel(stepRect(6).left + 8, stepRect(6).top + 20), kEvenBar);

    // A jump from 3 to 10 reaches back to 9 and 8 but not to 3.
    effect().currentStep = 3;
    idle();
    effect().currentStep = 10;
    idle();
    EXPECT_EQ(handleOf(10), current);
    EXPECT_EQ(handleOf(9), odd);
    EXPECT_EQ(handleOf(8), even);
    EXPECT_EQ(handleOf(3), current);  // left until a later step reaches it

    effect().currentStep = 1;  // wraps: 0 and 15 are the steps before
    idle();
    EXPECT_EQ(handleOf(0), even);
    EXPECT_EQ(handleOf(15), odd);
}

TEST_F(OpenEditor, ValuesFromAnotherThreadWaitForIdle) {
    const int32_t presents = window().presentCount();
    // Calls from a thread other than the one that opened the editor must not draw, since the
    // window belongs to that thread; they leave the value for the next idle.
    std::thread other([this] {
        instance.set(kEditStep0 + 20, 0.5f);
        instance.set(kShuffle, 0.5f);
        instance.set(kShuffle, 0.75f);  // the newer value wins
    });
    // Joined before the checks, so the values have certainly been set and an unchanged count means
    // waiting, not lateness.
    other.join();
    EXPECT_EQ(window().presentCount(), presents);
    EXPECT_EQ(editor().getStepSlider(20)->getValue(), 1.0f);
    EXPECT_EQ(effect().shownValue[kShuffle].load(), 0.0f);
    idle();
    EXPECT_EQ(editor().getStepSlider(20)->getValue(), 0.5f);
    EXPECT_EQ(editor().getKnob(kShuffle)->getValue(), 0.75f);
    EXPECT_EQ(effect().shownValue[kShuffle].load(), 0.75f);
    EXPECT_GT(window().presentCount(), presents);

    // Left while closed: dropped; the next open shows the effect's values.
    instance.dispatch(effEditClose);
    std::thread late([this] { instance.set(kShuffle, 0.1f); });
    late.join();
    ASSERT_EQ(instance.dispatch(effEditOpen, 0, 0, parent()), 1);
    EXPECT_EQ(editor().getKnob(kShuffle)->getValue(), 0.1f);
}

// A factory that yields no window, to reach the path where the open is given up.
std::unique_ptr<PlatformWindow> noWindow(void*, const CRect&, WindowEventSink&) { return nullptr; }

TEST(GateEditorFailures, OpenWithoutAWindowStaysClosed) {
    FakeHost host;
    Instance instance(host.open());
    setPlatformWindowFactory(noWindow);
    EXPECT_EQ(instance.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(1)), 0);
    auto& editor = *static_cast<GateEditor*>(instance.object<GateEffect>().getEditor());
    EXPECT_EQ(editor.getFrame(), nullptr);
    EXPECT_EQ(editor.getBitmap(119), nullptr);
    // The editor must not stay half open: with no frame, a change, an idle and a close have to
    // pass without harm.
    instance.set(kMix, 0.2f);
    instance.dispatch(effEditIdle);
    instance.dispatch(effEditClose);
    setPlatformWindowFactory(nullptr);
    // Natively, without a parent window, the same.
    EXPECT_EQ(instance.dispatch(effEditOpen, 0, 0, nullptr), 0);
}

TEST(GateEditorFailures, HostDestroysTheEffectWithTheEditorOpen) {
    FakeHost host;
    setPlatformWindowFactory(createOffscreenWindow);
    {
        // The inner scope ends the instance before host and before the factory is reset, so the
        // close runs with the window still open and the host's callback still valid.
        Instance instance(host.open());
        ASSERT_EQ(instance.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(1)), 1);
        instance.dispatch(effEditIdle);
    }  // effClose with the window open; ASan checks the teardown
    setPlatformWindowFactory(nullptr);
}

}  // namespace
