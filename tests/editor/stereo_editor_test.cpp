// The Stereo edition's editor: its title and its Filter switch, driven as a
// host drives it; the classic's editor has neither.
#include <gtest/gtest.h>

#include <string>

#include "editor/gate_editor.h"
#include "effect/gate_effect.h"
#include "kit/offscreen_window.h"
#include "tests/support/fake_host.h"

namespace {

class StereoEditor : public ::testing::Test {
protected:
    void SetUp() override {
        setPlatformWindowFactory(createOffscreenWindow);
        ASSERT_EQ(stereo.dispatch(effEditOpen, 0, 0, parent()), 1);
        ASSERT_EQ(classic.dispatch(effEditOpen, 0, 0, parent()), 1);
        host.messages.clear();
    }
    void TearDown() override {
        stereo.dispatch(effEditClose);
        classic.dispatch(effEditClose);
        setPlatformWindowFactory(nullptr);
    }

    static void* parent() { return reinterpret_cast<void*>(uintptr_t{0x1234}); }
    static GateEditor& editorOf(Instance& i) {
        return *static_cast<GateEditor*>(i.object<GateEffect>().getEditor());
    }
    static const PixelBuffer& pictureOf(Instance& i) { return editorOf(i).getFrame()->getBackBuffer(); }
    void click(const CPoint& at) {
        static_cast<OffscreenWindow*>(editorOf(stereo).getFrame()->getPlatformWindow())->click(at);
        stereo.dispatch(effEditIdle);
    }
    static bool samePixels(const PixelBuffer& a, const PixelBuffer& b, const CRect& r) {
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) return false;
        return true;
    }

    FakeHost host;
    Instance stereo{(new GateEffect(&FakeHost::callback, kStereoEdition))->getAeffect()};
    Instance classic{host.open()};
};

TEST_F(StereoEditor, TitleStripAndSwitchOnlyInTheStereoEdition) {
    EXPECT_NE(editorOf(stereo).getTitleDisplay(), nullptr);
    ASSERT_NE(editorOf(stereo).getFilterSwitch(), nullptr);
    EXPECT_EQ(editorOf(classic).getTitleDisplay(), nullptr);
    EXPECT_EQ(editorOf(classic).getFilterSwitch(), nullptr);
    stereo.dispatch(effEditIdle);
    classic.dispatch(effEditIdle);
    EXPECT_EQ(editorOf(classic).getProgramDisplay(), nullptr);
    // Only the Stereo editor takes the keyboard (for its undo keys).
    EXPECT_FALSE(editorOf(classic).wantsKeyboard());
    EXPECT_TRUE(editorOf(stereo).wantsKeyboard());
    EXPECT_EQ(editorOf(classic).getStripButton(kUndoEdit), nullptr);
    // The classic panel with the strip below it, where the switch is.
    EXPECT_EQ(pictureOf(classic).height(), 198);
    EXPECT_EQ(pictureOf(stereo).height(), 198 + kStripHeight);
    EXPECT_EQ(pictureOf(stereo).width(), pictureOf(classic).width());
    EXPECT_GE(editorOf(stereo).getFilterSwitch()->getViewSize().top, 198);
    // The title bar differs where the edition names itself and nowhere else.
    const CRect title(66, 1, 200, 12);
    EXPECT_FALSE(samePixels(pictureOf(stereo), pictureOf(classic), title));
    EXPECT_TRUE(samePixels(pictureOf(stereo), pictureOf(classic), CRect(200, 0, 600, 14)));
    // The pattern section, the knobs and the lane buttons are the classic's;
    // the bars differ by their outlines at zero.
    EXPECT_TRUE(samePixels(pictureOf(stereo), pictureOf(classic), CRect(372, 14, 600, 88)));
    EXPECT_TRUE(samePixels(pictureOf(stereo), pictureOf(classic), CRect(486, 14, 600, 198)));
    EXPECT_TRUE(samePixels(pictureOf(stereo), pictureOf(classic), CRect(0, 14, 58, 198)));
}

TEST_F(StereoEditor, FilterSwitchSetsTheParameterAndFollowsTheHost) {
    COnOffButton* filter = editorOf(stereo).getFilterSwitch();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->getValue(), 1.0f);  // on, as programs are made
    const CRect r = filter->getViewSize();
    const PixelBuffer on = pictureOf(stereo);

    click(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    EXPECT_EQ(stereo.get(kFilterSwitch), 0.0f);
    const std::vector<FakeHost::Message> automated = host.automation();
    ASSERT_EQ(automated.size(), 1u);
    EXPECT_EQ(automated[0].index, kFilterSwitch);
    EXPECT_EQ(automated[0].value, 0.0f);
    // Inside its own edit, as a host that records automation expects.
    std::vector<int32_t> opcodes;
    for (const FakeHost::Message& m : host.messages)
        if (m.index == kFilterSwitch) opcodes.push_back(m.opcode);
    EXPECT_EQ(opcodes, (std::vector<int32_t>{audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit}));
    EXPECT_FALSE(samePixels(pictureOf(stereo), on, r));

    // The host turns it back on: the switch shows it at the next idle.
    stereo.set(kFilterSwitch, 1.0f);
    stereo.dispatch(effEditIdle);
    EXPECT_EQ(filter->getValue(), 1.0f);
    EXPECT_TRUE(samePixels(pictureOf(stereo), on, r));
    // A program change brings that program's switch.
    stereo.dispatch(effSetProgram, 0, 4);
    stereo.set(kFilterSwitch, 0.0f);
    stereo.dispatch(effSetProgram, 0, 3);
    stereo.dispatch(effEditIdle);
    EXPECT_EQ(filter->getValue(), 1.0f);
    stereo.dispatch(effSetProgram, 0, 4);
    stereo.dispatch(effEditIdle);
    EXPECT_EQ(filter->getValue(), 0.0f);
}

TEST_F(StereoEditor, StatusShowsWhatTheHostSeesWithItsUnit) {
    const struct {
        int32_t index;
        float value;
        const char* shown;
        bool classicDiffers;  // the classic shows a ratio and a time that is not the glide's
    } cases[] = {{kMix, 0.75f, "75%", true},
                 {kVolumeSmooth, 0.0f, "5.6 ms", true},
                 {kFilterSmooth, 1.0f, "566 ms", true},
                 {kFactor, 3.0f / 11.0f, "x 4", false},
                 {kShuffle, 0.5f, "50%", false}};
    for (const auto& c : cases) {
        stereo.set(c.index, c.value);
        stereo.dispatch(effEditIdle);
        char text[CParamDisplay::kTextSize];
        editorOf(stereo).getStatusDisplay(c.index)->getText(text);
        EXPECT_STREQ(text, c.shown) << c.index;
        // The classic's panel keeps its own texts.
        classic.set(c.index, c.value);
        classic.dispatch(effEditIdle);
        editorOf(classic).getStatusDisplay(c.index)->getText(text);
        EXPECT_EQ(std::string(text) != c.shown, c.classicDiffers) << c.index << " " << text;
    }
}

}  // namespace
