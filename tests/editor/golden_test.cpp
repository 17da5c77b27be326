// The opened editor against its golden picture. When the artwork or the
// drawing changes on purpose, regenerate the picture with
//   build/native/tools/lumaslice/lumaslice shot tests/editor/golden/editor_open.png
// (the same state: the editor opened on program 0 and idled once) and look at it.
#include <gtest/gtest.h>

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

// The Stereo edition's panel with its strip, as
//   lumaslice shot --edition stereo tests/editor/golden/editor_stereo_open.png
// draws it.
TEST(StereoGolden, MatchesTheGoldenPicture) {
    setPlatformWindowFactory(createOffscreenWindow);
    FakeHost host;
    Instance stereo{(new GateEffect(&FakeHost::callback, kStereoEdition))->getAeffect()};
    ASSERT_EQ(stereo.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x1234})), 1);
    stereo.dispatch(effEditIdle);
    auto* editor = static_cast<GateEditor*>(stereo.object<GateEffect>().getEditor());
    const PixelBuffer& shown = static_cast<OffscreenWindow*>(editor->getFrame()->getPlatformWindow())->shown();
    const PixelBuffer golden = readPng(LUMASLICE_GOLDEN_DIR "/editor_stereo_open.png");
    ASSERT_FALSE(golden.isEmpty()) << "missing " LUMASLICE_GOLDEN_DIR "/editor_stereo_open.png";
    ASSERT_EQ(shown.width(), golden.width());
    ASSERT_EQ(shown.height(), golden.height());
    const PictureDifference d = comparePictures(shown, golden, kChannelTolerance);
    if (d.differing) writePng(shown, "editor_stereo_open.actual.png");
    EXPECT_EQ(d.differing, 0) << "largest channel difference " << d.largest
                              << "; the picture drawn is in editor_stereo_open.actual.png";
    stereo.dispatch(effEditClose);
    setPlatformWindowFactory(nullptr);
}

}  // namespace
