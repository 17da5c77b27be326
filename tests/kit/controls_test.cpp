/*
 * Drives the kit's controls through an offscreen window and checks what a user and a host would
 * notice: the values reported to the listener, the edit calls that reach the host callback and the
 * pixels in the frame's back buffer. The fixture makes an effect, an editor and an open frame for
 * each test that uses it. Such a test adds views, queues mouse events on the window and calls
 * run() to have them delivered. Only then do the editor's reports, gHostCalls and picture() hold
 * the outcome. A value set straight on a control needs redraw() instead before its pixels are
 * read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "kit/aeffguieditor.h"
#include "kit/cbitmap.h"
#include "kit/cframe.h"
#include "kit/controls.h"
#include "kit/offscreen_window.h"
#include "vst/audio_effect.h"

using ::testing::ElementsAre;

namespace {

// The defaulted equality lets ElementsAre compare whole records, so a test checks opcode, control
// tag and order in one expectation.
struct HostCall {
    int32_t opcode;
    int32_t index;
    bool operator==(const HostCall&) const = default;
};
// Global because the host callback is a plain function with no pointer back to the test. It
// outlives each test, so SetUp empties it.
std::vector<HostCall> gHostCalls;

intptr_t VSTCALLBACK recordingHost(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float) {
    // Other opcodes are dropped, so whatever else is asked of the host cannot disturb the exact
    // lists the tests expect. The index recorded here is the tag of the edited control.
    if (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit) gHostCalls.push_back({opcode, index});
    return 0;
}

constexpr uint32_t kBack = 0x405060;  // the frame's background colour

// The caller holds the first reference and must forget() it after handing the bitmap to a frame or
// control.
CBitmap* solid(int w, int h, uint32_t colour) { return new CBitmap(PixelBuffer(w, h, colour)); }

// Two states of 2 x 1 pixels: red above, green below.
CBitmap* twoColourStates() {
    // Each state is one row high because the buttons using this bitmap are 2 x 1: row 0 is the
    // state at the minimum, row 1 the other one.
    PixelBuffer p(2, 2);
    p.setPixel(0, 0, 0xFF0000u);
    p.setPixel(1, 0, 0xFF0000u);
    p.setPixel(0, 1, 0x00FF00u);
    p.setPixel(1, 1, 0x00FF00u);
    return new CBitmap(std::move(p));
}

// A kit editor whose frame (100 x 100, offscreen) holds what the test adds.
class TestEditor : public AEffGUIEditor, public CControlListener {
public:
    explicit TestEditor(AudioEffect* owner) : AEffGUIEditor(owner) {}
    // After a failed open this is the second close(), so close() has to work with a null frame as
    // well.
    ~TestEditor() override { close(); }

    bool open(void* parent) override {
        AEffGUIEditor::open(parent);
        frame = new CFrame(CRect(0, 0, 100, 100), parent, this);
        // The frame object exists even when its window could not be made, so success is read from
        // isOpen(). The close() here drops that frame again, and getFrame() is then null.
        if (!frame->isOpen()) {
            close();
            return false;
        }
        CBitmap* back = solid(100, 100, kBack);
        frame->setBackground(back);
        // Gives up the reference from new; without this the count would not reach zero when the
        // frame lets go of the bitmap.
        back->forget();
        return true;
    }
    void close() override {
        // The frame goes before the base class closes, the reverse of the order in open().
        // Clearing the pointer keeps a second close() from disposing of the same frame twice.
        CFrame::dispose(frame);
        frame = nullptr;
        AEffGUIEditor::close();
    }
    void valueChanged(CDrawContext*, CControl* control) override {
        // Copies tag and value at the moment of the report, so later changes to the control leave
        // the earlier entries as they were.
        reports.emplace_back(control->getTag(), control->getValue());
    }

    // Returns the pointer with its own type, so a test can create, add and keep a control in one
    // statement.
    template <typename T>
    T* add(T* view) {
        frame->addView(view);
        return view;
    }
    // The cast holds because SetUp installs createOffscreenWindow before the frame asks for its
    // window. It needs an open frame.
    OffscreenWindow& window() { return *static_cast<OffscreenWindow*>(frame->getPlatformWindow()); }
    // This is what has been drawn, which may differ from what the window shows; window().shown()
    // gives the latter.
    const PixelBuffer& picture() { return frame->getBackBuffer(); }
    // Delivers the queued events, as the host's idle does.
    void run() { idle(); }

    // Grows over a whole test in order of arrival. A test with several phases either clears it or
    // lists the earlier reports too.
    std::vector<std::pair<int32_t, float>> reports;
};

class KitControls : public ::testing::Test {
protected:
    void SetUp() override {
        gHostCalls.clear();
        // Must come before open(), which constructs the frame and with it the window.
        setPlatformWindowFactory(createOffscreenWindow);
        editor = new TestEditor(&effect);  // the effect owns and deletes it
        // The parent is a mere token: nothing can be read at address 1, so the window has to treat
        // it as an opaque handle. If this assertion fails, GoogleTest skips the test body, which
        // would use a null frame.
        ASSERT_TRUE(editor->open(reinterpret_cast<void*>(1)));
        // Sets a known mode, because the drag test counts pixels. The circular test changes it
        // afterwards.
        editor->setKnobMode(kLinearMode);
    }
    // Runs before the members are destroyed, so the editor closes after the factory is gone. That
    // works because closing makes no window.
    void TearDown() override { setPlatformWindowFactory(nullptr); }

    // Leaves out the tags, for tests in which a single control reports.
    std::vector<float> reportedValues() const {
        std::vector<float> v;
        for (const auto& r : editor->reports) v.push_back(r.second);
        return v;
    }

    AudioEffect effect{recordingHost, 1, 1};
    TestEditor* editor = nullptr;
};

TEST(KnobImage, IndexFollowsTheValueAndStaysInTheStrip) {
    CAnimKnob knob(CRect(0, 0, 31, 31), nullptr, 0, 140, 31, nullptr, CPoint(0, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The images follow value * 139 cut to a whole number, then held in 0 to 139: 0.5 gives 69.5
    // and so 69, 0.999 gives 138.86 and so 138. NaN has no place in that range and counts as 0.
    const std::pair<float, int32_t> cases[] = {{0.0f, 0},   {0.5f, 69},  {0.999f, 138}, {1.0f, 139}, {0.25f, 34},
                                               {-3.0f, 0},  {7.0f, 139}, {nan, 0},      {inf, 139},  {-inf, 0},
                                               {1e30f, 139}};
    for (const auto& [value, image] : cases) {
        knob.setValue(value);
        EXPECT_EQ(knob.imageIndex(), image) << value;
        // The value itself is kept as set, even out of range; holding it in range is left to the
        // image index. NaN differs from itself, so it needs its own check.
        EXPECT_TRUE(std::isnan(value) ? std::isnan(knob.getValue()) : knob.getValue() == value);
    }
}

TEST_F(KitControls, KnobDrawsItsImageWithWhiteTransparent) {
    // Four 2 x 2 images; each has a white right column.
    PixelBuffer strip(2, 8);
    for (int i = 0; i < 4; ++i)
        for (int y = 0; y < 2; ++y) {
            // Image i fills rows 2i and 2i + 1, and its left column is 0x10, 0x20, 0x30 or 0x40,
            // so one pixel tells which image was drawn.
            strip.setPixel(0, 2 * i + y, 0x000010u * static_cast<uint32_t>(i + 1));
            strip.setPixel(1, 2 * i + y, kWhitePixel);
        }
    CBitmap* bitmap = new CBitmap(std::move(strip));
    auto* knob = editor->add(new CAnimKnob(CRect(10, 10, 12, 12), editor, 3, 4, 2, bitmap, CPoint(0, 0)));
    bitmap->forget();  // the knob keeps its own reference
    EXPECT_EQ(bitmap->getNbReference(), 1);
    knob->setTransparency(true);
    // With four images the index is value * 3 cut down: 0.7 gives 2.1, image 2, colour 0x30. The
    // value 40 is held at the last image.
    for (const auto& [value, colour] : {std::pair{0.0f, 0x10u}, {0.7f, 0x30u}, {1.0f, 0x40u}, {40.0f, 0x40u}}) {
        knob->setValue(value);
        knob->redraw();
        EXPECT_EQ(editor->picture().pixel(10, 11), colour) << value;
        // The right column is white in the strip, so the frame's background has to show through
        // here.
        EXPECT_EQ(editor->picture().pixel(11, 11), kBack) << value;
    }
}

TEST_F(KitControls, KnobLinearDragReportsEveryChangeInsideOneEdit) {
    auto* knob = editor->add(new CAnimKnob(CRect(40, 40, 71, 71), editor, 4, 140, 31, nullptr, CPoint(0, 0)));
    // Linear mode moves the value by 0.005 per pixel, up and right both adding: 20 pixels up make
    // 0.6, and 20 more to the right make 0.7. The press itself reports nothing.
    knob->setValue(0.5f);
    editor->window().mouseDown(CPoint(50, 50), kLButton);
    editor->window().mouseMoved(CPoint(50, 30), kLButton);   // 20 pixels up
    editor->window().mouseMoved(CPoint(50, 30), kLButton);   // no change, no report
    editor->window().mouseMoved(CPoint(70, 30), kLButton);   // 20 to the right
    editor->window().mouseMoved(CPoint(50, 500), kLButton);  // far down: held at the minimum
    editor->window().mouseUp(CPoint(50, 500), kLButton);
    editor->run();
    EXPECT_THAT(reportedValues(), ElementsAre(0.6f, 0.7f, 0.0f));
    // One begin and one end enclose the whole drag, however many values it reports.
    EXPECT_THAT(gHostCalls, ElementsAre(HostCall{audioMasterBeginEdit, 4}, HostCall{audioMasterEndEdit, 4}));
}

TEST_F(KitControls, KnobCircularModeFollowsTheAngle) {
    editor->setKnobMode(kCircularMode);
    auto* knob = editor->add(new CAnimKnob(CRect(40, 40, 70, 70), editor, 4, 140, 31, nullptr, CPoint(0, 0)));
    // The knob's centre is (55, 55), so this point lies right above it and means 0.5. Unlike in
    // linear mode, the press already sets and reports a value.
    editor->window().mouseDown(CPoint(55, 41), kLButton);  // straight up
    editor->window().mouseMoved(CPoint(80, 55), kLButton);  // right: 3/4 of the sweep
    editor->window().mouseUp(CPoint(80, 55), kLButton);
    editor->run();
    // A quarter turn from the top adds 90 / 270 = 1/3 to 0.5, which gives 5/6. The angle is
    // computed, hence the tolerance.
    EXPECT_THAT(reportedValues(), ElementsAre(0.5f, ::testing::FloatNear(5.0f / 6.0f, 1e-6f)));
    EXPECT_NEAR(knob->getValue(), 5.0 / 6.0, 1e-6);
}

TEST_F(KitControls, ControlClickResetsKnobsAndSlidersWithoutAnEdit) {
    auto* knob = editor->add(new CAnimKnob(CRect(0, 0, 31, 31), editor, 1, 140, 31, nullptr, CPoint(0, 0)));
    auto* slider = editor->add(
        new CVerticalSlider(CRect(50, 0, 60, 40), editor, 2, 0, 40, nullptr, nullptr, CPoint(0, 0), kBottom));
    // Both start away from 0.5, so the reset is a change that can be seen and reported.
    knob->setValue(0.9f);
    slider->setValue(0.1f);
    editor->window().click(CPoint(10, 10), kLButton | kControl);
    // A plain click this low would pick a value near the minimum; with the control key the
    // position does not count.
    editor->window().click(CPoint(55, 39), kLButton | kControl);
    editor->run();
    EXPECT_EQ(knob->getValue(), 0.5f);
    EXPECT_EQ(slider->getValue(), 0.5f);
    EXPECT_THAT(editor->reports, ElementsAre(std::pair{1, 0.5f}, std::pair{2, 0.5f}));
    EXPECT_TRUE(gHostCalls.empty());
}

// A step-slider-like bar handle: 17 x 79, white rows 0-37 above a bar.
CBitmap* barHandle(uint32_t colour) {
    // The coloured part is rows 38 to 78, 41 rows, exactly the height of the slider that uses this
    // handle.
    PixelBuffer p(17, 79, kWhitePixel);
    for (int y = 38; y < 79; ++y)
        for (int x = 0; x < 17; ++x) p.setPixel(x, y, colour);
    return new CBitmap(std::move(p));
}

TEST_F(KitControls, BarSliderPositionsFromTheClickAndDrawsAClampedBar) {
    CBitmap* bar = barHandle(0x868E96);
    CBitmap* panel = solid(100, 100, kBack);
    auto* slider = editor->add(
        new CVerticalSlider(CRect(10, 30, 27, 71), editor, 40, 30, 71, bar, panel, CPoint(10, 30), kBottom));
    bar->forget();
    panel->forget();
    // Lifts the handle by its 38 white rows, so that the first row of the bar lands on the
    // slider's position.
    slider->setOffsetHandle(CPoint(0, -38));
    slider->setFreeClick(true);

    // The expected value is 1 - (y - 30) / 41, held in 0 to 1: y 40 lies 10 rows down and gives 1
    // - 10/41, while y 90 would be negative and gives 0.
    struct Click {
        int y;
        float value;
    } clicks[] = {{40, 1.0f - 10.0f / 41.0f}, {30, 1.0f}, {70, 1.0f - 40.0f / 41.0f}, {0, 1.0f}, {90, 0.0f}};
    for (const Click& c : clicks) {
        // A start value that no case expects, so a click that did nothing cannot pass on the
        // result of the case before.
        slider->setValue(0.123f);
        // Points outside the slider are reached by dragging from inside.
        editor->window().drag(CPoint(15, 50), CPoint(15, c.y), 1);
        editor->run();
        EXPECT_FLOAT_EQ(slider->getValue(), c.value) << c.y;
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bar's top is 30 plus the unfilled part of 41 rows cut to a whole number. For 0.5 that is
    // 30 + 20 = 50, so rows 50 to 70 are filled, 21 in all. Values set out of range are held when
    // drawn, and NaN draws as empty.
    struct Bar {
        float value;
        int filledRows;
    } bars[] = {{0.0f, 0}, {0.5f, 21}, {1.0f, 41}, {2.0f, 41}, {-1.0f, 0}, {nan, 0}};
    for (const Bar& b : bars) {
        slider->setValue(b.value);
        slider->redraw();
        int filled = 0;
        // Counts bar pixels down one column; the comparison adds 1 for each match.
        for (int y = 30; y < 71; ++y) filled += editor->picture().pixel(12, y) == 0x868E96u;
        EXPECT_EQ(filled, b.filledRows) << b.value;
        // Filled rows sit at the bottom; nothing drawn outside the slider.
        if (b.filledRows) {
            EXPECT_EQ(editor->picture().pixel(12, 70), 0x868E96u);
        }
        EXPECT_EQ(editor->picture().pixel(12, 71), kBack);
    }
}

TEST_F(KitControls, CapSliderCentresTheCapOnThePointer) {
    CBitmap* cap = solid(19, 12, 0x777777);
    CBitmap* panel = solid(100, 100, kBack);
    auto* slider = editor->add(
        new CVerticalSlider(CRect(0, 15, 19, 56), editor, 8, 15, 43, cap, panel, CPoint(0, 15), kBottom));
    cap->forget();
    panel->forget();
    // The cap's top goes 5 rows above the pointer and travels from 15 to 43, 28 rows. For y 34 the
    // top is 29, so the value is 1 - 14/28 = 0.5; y 27 gives 22 and so 0.75.
    for (const auto& [y, value] : {std::pair{20, 1.0f}, {34, 0.5f}, {48, 0.0f}, {27, 0.75f}}) {
        editor->window().click(CPoint(5, y));
        editor->run();
        EXPECT_FLOAT_EQ(slider->getValue(), value) << y;
    }
    for (const auto& [value, top] : {std::pair{1.0f, 15}, {0.0f, 43}, {0.5f, 29}}) {
        slider->setValue(value);
        EXPECT_EQ(slider->handlePosition(), top);
        slider->redraw();
        EXPECT_EQ(editor->picture().pixel(5, top), 0x777777u);
        // The row above still has the background colour, so the cap starts exactly at the position
        // it reports.
        EXPECT_EQ(editor->picture().pixel(5, top - 1), kBack);
    }
}

TEST_F(KitControls, SliderDragReportsEachChangeBetweenBeginAndEndEdit) {
    editor->add(new CVerticalSlider(CRect(10, 30, 27, 71), editor, 40, 30, 71, nullptr, nullptr, CPoint(0, 0), kBottom));
    editor->window().drag(CPoint(15, 70), CPoint(15, 30), 2);
    editor->run();
    // The press and the two moves of the drag give one report each.
    EXPECT_EQ(editor->reports.size(), 3u);
    EXPECT_EQ(editor->reports.back().second, 1.0f);
    EXPECT_THAT(gHostCalls, ElementsAre(HostCall{audioMasterBeginEdit, 40}, HostCall{audioMasterEndEdit, 40}));
}

TEST_F(KitControls, KickButtonReportsPressLeaveReturnAndRelease) {
    CBitmap* bitmap = twoColourStates();
    // The button covers just the pixels (10, 10) and (11, 10), so the tests must press exactly
    // there.
    auto* kick = editor->add(new CKickButton(CRect(10, 10, 12, 11), editor, 9, 1, bitmap, CPoint(0, 0)));
    bitmap->forget();

    editor->window().click(CPoint(10, 10));
    editor->run();
    EXPECT_THAT(reportedValues(), ElementsAre(1.0f, 0.0f));
    EXPECT_THAT(gHostCalls, ElementsAre(HostCall{audioMasterBeginEdit, 9}, HostCall{audioMasterEndEdit, 9}));

    editor->reports.clear();
    editor->window().mouseDown(CPoint(11, 10));
    editor->window().mouseMoved(CPoint(50, 50));
    editor->window().mouseUp(CPoint(50, 50));
    editor->run();
    // Leaving reports 0, and releasing outside reports 0 once more: this control reports the
    // release even if the value stays the same.
    EXPECT_THAT(reportedValues(), ElementsAre(1.0f, 0.0f, 0.0f));

    editor->reports.clear();
    editor->window().mouseDown(CPoint(11, 10));
    // Delivers the press on its own, so the picture can be checked before the pointer moves.
    editor->run();
    EXPECT_EQ(editor->picture().pixel(10, 10), 0x00FF00u);  // pressed image while held
    editor->window().mouseMoved(CPoint(50, 50));
    editor->window().mouseMoved(CPoint(10, 10));
    editor->window().mouseUp(CPoint(10, 10));
    editor->run();
    EXPECT_THAT(reportedValues(), ElementsAre(1.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(kick->getValue(), 0.0f);
    EXPECT_EQ(editor->picture().pixel(10, 10), 0xFF0000u);
}

TEST_F(KitControls, OnOffButtonFlipsOnceAndShowsItsState) {
    CBitmap* bitmap = twoColourStates();
    auto* button = editor->add(new COnOffButton(CRect(20, 20, 22, 21), editor, 22, bitmap));
    bitmap->forget();
    editor->window().click(CPoint(20, 20));
    editor->run();
    // A click gives one report, not one for the press and one for the release as with the kick
    // button.
    EXPECT_THAT(reportedValues(), ElementsAre(1.0f));
    EXPECT_EQ(editor->picture().pixel(20, 20), 0x00FF00u);
    editor->window().click(CPoint(20, 20));
    editor->run();
    // The list still holds the first click's report, so this also shows that the second click
    // added just one.
    EXPECT_THAT(reportedValues(), ElementsAre(1.0f, 0.0f));
    EXPECT_EQ(editor->picture().pixel(20, 20), 0xFF0000u);
    button->setValue(0.25f);  // anything but the minimum shows the lower image
    button->redraw();
    EXPECT_EQ(editor->picture().pixel(20, 20), 0x00FF00u);
    EXPECT_TRUE(gHostCalls.empty());
    // Right clicks do nothing.
    editor->window().click(CPoint(20, 20), kRButton);
    editor->run();
    EXPECT_EQ(editor->reports.size(), 2u);
}

TEST_F(KitControls, ClickGoesToTheLastAddedViewUnderThePointer) {
    editor->add(new COnOffButton(CRect(0, 0, 20, 20), editor, 1, nullptr));
    editor->add(new COnOffButton(CRect(10, 10, 30, 30), editor, 2, nullptr));
    editor->add(new CParamDisplay(CRect(0, 0, 40, 40)));  // on top, but ignores the mouse
    // Point (15, 15) is inside both buttons and goes to the later one, (5, 5) is inside the first
    // alone, and (35, 35) hits nothing but the display and reports nothing.
    editor->window().click(CPoint(15, 15));
    editor->window().click(CPoint(5, 5));
    editor->window().click(CPoint(35, 35));
    editor->run();
    EXPECT_THAT(editor->reports, ElementsAre(std::pair{2, 1.0f}, std::pair{1, 1.0f}));
}

TEST_F(KitControls, SplashScreenIsModalWhileShown) {
    CBitmap* picture = solid(50, 40, 0xABCDEF);
    auto* onOff = editor->add(new COnOffButton(CRect(0, 0, 5, 5), editor, 1, nullptr));
    auto* knob = editor->add(new CAnimKnob(CRect(20, 20, 30, 30), editor, 2, 140, 31, nullptr, CPoint(0, 0)));
    // The small first rectangle is where a click opens the picture; the second, 50 x 40 like the
    // bitmap, is where the picture appears.
    auto* splash = editor->add(
        new CSplashScreen(CRect(90, 90, 95, 95), editor, 12, picture, CRect(10, 10, 60, 50), CPoint(0, 0)));
    picture->forget();
    EXPECT_EQ(editor->picture().pixel(92, 92), kBack);  // nothing shown at 0

    editor->window().click(CPoint(92, 92));
    editor->run();
    EXPECT_EQ(splash->getValue(), 1.0f);
    EXPECT_EQ(editor->getFrame()->getModalView(), splash);
    EXPECT_EQ(editor->picture().pixel(10, 10), 0xABCDEFu);
    // Right and bottom edges are exclusive, so (59, 49) is the picture's last pixel.
    EXPECT_EQ(editor->picture().pixel(59, 49), 0xABCDEFu);

    // This point is on the on/off button, which would flip if the modal view let the click
    // through.
    editor->window().click(CPoint(2, 2));  // outside the picture: ignored
    knob->redraw();                      // a control under the picture stays covered
    editor->run();
    EXPECT_EQ(onOff->getValue(), 0.0f);
    EXPECT_EQ(editor->picture().pixel(25, 25), 0xABCDEFu);

    editor->window().click(CPoint(25, 25));  // on the picture: hides it, not the knob's click
    editor->run();
    EXPECT_EQ(splash->getValue(), 0.0f);
    EXPECT_EQ(editor->getFrame()->getModalView(), nullptr);
    // The view is back to its small rectangle, so a later click has to hit that again to open the
    // picture.
    EXPECT_EQ(splash->getViewSize(), CRect(90, 90, 95, 95));
    EXPECT_EQ(editor->picture().pixel(10, 10), kBack);
    EXPECT_THAT(editor->reports, ElementsAre(std::pair{12, 1.0f}, std::pair{12, 0.0f}));
    EXPECT_EQ(editor->window().shown().pixel(10, 10), kBack);  // and the window shows it
    EXPECT_TRUE(gHostCalls.empty());
}

// Cuts rather than rounds: 0.29f is stored slightly below 0.29 and would print as 28%. No buffer
// size is passed in, so the caller's buffer is taken to hold 256 characters.
void percent(float value, char* text) { std::snprintf(text, 256, "%d%%", static_cast<int>(value * 100.0)); }

TEST_F(KitControls, ParamDisplayPrintsOverItsBackdrop) {
    PixelBuffer backdropPixels(100, 100, 0x9CB0A6);
    CBitmap* backdrop = new CBitmap(std::move(backdropPixels));
    auto* display = editor->add(new CParamDisplay(CRect(10, 10, 50, 17), backdrop, 0));
    backdrop->forget();
    display->setFontColor(CColor{91, 101, 96, 0});
    display->setHoriAlign(kLeftText);
    display->setBackOffset(CPoint(0, 0));
    char text[CParamDisplay::kTextSize];
    display->setValue(0.5f);
    display->getText(text);
    // Without a converter the value is printed with two decimals.
    EXPECT_STREQ(text, "0.50");
    display->setStringConvert(percent);
    display->getText(text);
    EXPECT_STREQ(text, "50%");
    display->redraw();
    // Counts changed pixels instead of comparing glyphs, so the test does not depend on the exact
    // shapes of the font.
    int ink = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const uint32_t p = editor->picture().pixel(x, y);
            const bool inside = CRect(10, 10, 50, 17).pointInside(CPoint(x, y));
            if (!inside) {
                EXPECT_EQ(p, kBack);
            }
            if (inside && p != 0x9CB0A6u) ++ink;
        }
    EXPECT_GT(ink, 10);
}

// Stands in for a platform that cannot make a window.
std::unique_ptr<PlatformWindow> failingWindow(void*, const CRect&, WindowEventSink&) { return nullptr; }

TEST(KitFrame, OpenFailsCleanlyWhenTheWindowCannotBeMade) {
    AudioEffect effect(recordingHost, 1, 1);
    // The effect owns the editor here too, so the test does not delete it.
    auto* editor = new TestEditor(&effect);
    setPlatformWindowFactory(failingWindow);
    EXPECT_FALSE(editor->open(reinterpret_cast<void*>(1)));
    EXPECT_EQ(editor->getFrame(), nullptr);
    // Idle must cope with a null frame, because a host may go on calling it after a failed open.
    editor->idle();
    // This test has no fixture to reset the factory, and the setting is global.
    setPlatformWindowFactory(nullptr);
    ERect* rect = nullptr;
    // The size is available without an open window.
    EXPECT_TRUE(editor->getRect(&rect));
    EXPECT_NE(rect, nullptr);
}

}  // namespace
