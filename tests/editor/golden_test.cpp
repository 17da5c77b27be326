// The opened editor against its golden picture. When the artwork or the
// drawing changes on purpose, regenerate the picture with
//   build/native/tools/lumaslice/lumaslice shot tests/editor/golden/editor_open.png
// (the same state: the editor opened on program 0 and idled once) and look at it.
#include <gtest/gtest.h>

#include <string>

#include "tests/editor/editor_fixture.h"
#include "tests/editor/png_file.h"

namespace {

// Our drawing is exact integer work; the tolerance only absorbs a PNG tool
// that rounds a channel when the picture is looked at and saved again.
constexpr int kChannelTolerance = 2;

TEST_F(OpenEditor, MatchesTheGoldenPicture) {
    idle();
    const PixelBuffer golden = readPng(LUMASLICE_GOLDEN_DIR "/editor_open.png");
    ASSERT_FALSE(golden.isEmpty()) << "missing " LUMASLICE_GOLDEN_DIR "/editor_open.png";
    const PixelBuffer& shown = window().shown();
    ASSERT_EQ(shown.width(), golden.width());
    ASSERT_EQ(shown.height(), golden.height());
    const PictureDifference d = comparePictures(shown, golden, kChannelTolerance);
    if (d.differing) writePng(shown, "editor_open.actual.png");
    EXPECT_EQ(d.differing, 0) << "largest channel difference " << d.largest
                              << "; the picture drawn is in editor_open.actual.png";
}

// The Stereo edition's panel with its strip at each zoom, as
//   lumaslice shot --edition stereo [--zoom 150] tests/editor/golden/editor_stereo_open.png
// draws it: the artwork and the text drawn for the size.
struct StereoPicture {
    int32_t zoom;
    const char* name;
    int32_t width, height;
};

class StereoGolden : public ::testing::TestWithParam<StereoPicture> {};

TEST_P(StereoGolden, MatchesTheGoldenPicture) {
    const StereoPicture& p = GetParam();
    const std::string path = std::string(LUMASLICE_GOLDEN_DIR "/") + p.name + ".png";
    const PixelBuffer golden = readPng(path);
    ASSERT_FALSE(golden.isEmpty()) << "missing " << path;
    setPlatformWindowFactory(createOffscreenWindow);
    // Opened at the zoom, and switched to it in the open window: one picture.
    for (const bool switched : {false, true}) {
        FakeHost host;
        Instance stereo{(new GateEffect(&FakeHost::callback, kStereoEdition))->getAeffect()};
        auto& effect = stereo.object<GateEffect>();
        effect.setEditorZoom(switched ? 100 : p.zoom);
        ASSERT_EQ(stereo.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x1234})), 1);
        stereo.dispatch(effEditIdle);
        if (switched) {
            effect.setEditorZoom(p.zoom);
            stereo.dispatch(effEditIdle);
        }
        auto* editor = static_cast<GateEditor*>(effect.getEditor());
        const PixelBuffer& shown = static_cast<OffscreenWindow*>(editor->getFrame()->getPlatformWindow())->shown();
        EXPECT_EQ(shown.width(), p.width);
        EXPECT_EQ(shown.height(), p.height);
        ASSERT_EQ(shown.width(), golden.width());
        ASSERT_EQ(shown.height(), golden.height());
        const PictureDifference d = comparePictures(shown, golden, kChannelTolerance);
        const std::string actual = std::string(p.name) + (switched ? ".switched" : "") + ".actual.png";
        if (d.differing) writePng(shown, actual);
        EXPECT_EQ(d.differing, 0) << "largest channel difference " << d.largest << "; the picture drawn is in "
                                  << actual;
        stereo.dispatch(effEditClose);
    }
    setPlatformWindowFactory(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Zooms, StereoGolden,
                         ::testing::Values(StereoPicture{100, "editor_stereo_open", 600, 222},
                                           StereoPicture{150, "editor_stereo_150", 900, 333},
                                           StereoPicture{200, "editor_stereo_200", 1200, 444}),
                         [](const ::testing::TestParamInfo<StereoPicture>& p) { return std::to_string(p.param.zoom); });

}  // namespace
