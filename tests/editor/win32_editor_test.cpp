// The editors of both editions in a real Win32 window (under Wine: an X
// server, e.g. xvfb-run) against the same editor drawn offscreen: the
// Windows back-end shows what the kit draws, after opening and after a
// painted stroke and a wheel notch sent as window messages, the Stereo
// editor after its zoom buttons resized the window, and a host that destroys
// its window with the editor open. Without a display the tests are skipped.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "editor/gate_editor.h"
#include "effect/gate_effect.h"
#include "kit/offscreen_window.h"
#include "tests/support/fake_host.h"
#include "tests/support/win32_window.h"

namespace {

// Copies width times height pixels in one run, so two pictures compare equal only when both the
// pixel count and each pixel match. The cast makes the product a size_t before it is added to the
// pointer.
std::vector<uint32_t> pixelsOf(const PixelBuffer& b) {
    return std::vector<uint32_t>(b.data(), b.data() + static_cast<size_t>(b.width()) * b.height());
}

// Packs x into the low word and y into the high word, 16 bits each, as the mouse messages expect.
LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

// A global because the editor owns the watched window and a factory function has no test object to
// report to. A test sets it to zero before it opens its editor.
int gPresentsToDeadWindow = 0;

// The native window, watched: counts the pictures it is handed once the
// window it was made with is gone.
class WatchedWindow final : public PlatformWindow {
public:
    // The handle is read through inner_, not the moved-from argument, and that works only because
    // inner_ is declared before handle_ and so is initialised first.
    explicit WatchedWindow(std::unique_ptr<PlatformWindow> window)
        : inner_(std::move(window)), handle_(static_cast<HWND>(inner_->nativeHandle())) {}
    void present(const PixelBuffer& pixels, const CRect& area) override {
        // Asks about the handle saved at construction: the back-end's own nativeHandle() is
        // expected to be null once the window is gone, so it could not tell which window died. The
        // picture is still passed on, so the back-end behaves as it would unwatched.
        if (!IsWindow(handle_)) ++gPresentsToDeadWindow;
        inner_->present(pixels, area);
    }
    void pumpEvents() override { inner_->pumpEvents(); }
    void* nativeHandle() const noexcept override { return inner_->nativeHandle(); }
    void resize(int32_t width, int32_t height) override { inner_->resize(width, height); }

private:
    std::unique_ptr<PlatformWindow> inner_;
    HWND handle_;
};

std::unique_ptr<PlatformWindow> createWatchedWindow(void* parent, const CRect& size, WindowEventSink& sink) {
    // A failed creation must stay null here, since the WatchedWindow constructor dereferences what
    // it is given.
    std::unique_ptr<PlatformWindow> window = createNativeWindow(parent, size, sink);
    if (!window) return nullptr;
    return std::make_unique<WatchedWindow>(std::move(window));
}

class HostWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown still follows, which is
        // why it checks for null. A test that destroys the parent itself must null it for the same
        // reason.
        parent = makeParent();
        if (!parent) GTEST_SKIP() << "no display for a window";
    }
    // Room for the largest zoom.
    static HWND makeParent() { return openHostWindow("Win32EditorTestHost", 1300, 560); }
    void TearDown() override {
        if (parent) DestroyWindow(parent);
        pump();
    }
    // Runs the same gestures on an offscreen editor opened at `zoom` and
    // returns its picture.
    PixelBuffer offscreen(const EffectEdition& edition, const std::function<void(OffscreenWindow&)>& gestures,
                          int32_t zoom = 100) {
        // The factory is global and must be set before effEditOpen, which creates the window. It
        // is reset before returning, so an editor the test opens next gets a native window.
        setPlatformWindowFactory(createOffscreenWindow);
        Instance i{(new GateEffect(&FakeHost::callback, edition))->getAeffect()};
        i.object<GateEffect>().setEditorZoom(zoom);
        EXPECT_EQ(i.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x1234})), 1);
        i.dispatch(effEditIdle);
        auto* e = static_cast<GateEditor*>(i.object<GateEffect>().getEditor());
        // The cast holds only because the offscreen factory made this frame's window.
        auto& w = *static_cast<OffscreenWindow*>(e->getFrame()->getPlatformWindow());
        if (gestures) gestures(w);
        i.dispatch(effEditIdle);
        // A copy, taken before effEditClose because the window belongs to the open editor.
        PixelBuffer picture = w.shown();
        i.dispatch(effEditClose);
        setPlatformWindowFactory(nullptr);
        return picture;
    }

    // Idle calls and the message loop take turns for about 50 ms, so drawing left to the idle call
    // and messages that follow from it are both done before a test looks at the window.
    void idle(Instance& real) {
        for (int n = 0; n < 5; ++n) {
            real.dispatch(effEditIdle);
            pump();
            Sleep(10);
        }
    }
    // Null once the editor is closed, as there is no frame then.
    static HWND editorWindow(Instance& real) {
        auto* editor = static_cast<GateEditor*>(real.object<GateEffect>().getEditor());
        return editor->getFrame() ? static_cast<HWND>(editor->getFrame()->getPlatformWindow()->nativeHandle()) : nullptr;
    }

    FakeHost host;
    HWND parent = nullptr;
};

class Win32Editor : public HostWindow, public ::testing::WithParamInterface<bool> {
protected:
    const EffectEdition& edition() const { return GetParam() ? kStereoEdition : kClassicEdition; }
};

TEST_P(Win32Editor, ShowsWhatTheKitDrawsBeforeAndAfterAStroke) {
    // Both references are finished before the real editor opens, as each swaps the global factory.
    const PixelBuffer opened = offscreen(edition(), nullptr);
    const PixelBuffer stroked = offscreen(edition(), [](OffscreenWindow& w) {
        w.drag(CPoint(60 + 19 * 2 + 5, 40), CPoint(60 + 19 * 8 + 5, 40), 6);
        w.mouseWheel(CPoint(60 + 5, 150), 1);
    });
    // Without a difference here, a window that ignored all input would pass the later comparison.
    ASSERT_FALSE(pixelsOf(stroked) == pixelsOf(opened));

    Instance real{(new GateEffect(&FakeHost::callback, edition()))->getAeffect()};
    ASSERT_EQ(real.dispatch(effEditOpen, 0, 0, parent), 1);
    idle(real);
    HWND child = editorWindow(real);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(capture(child, opened.width(), opened.height()) == pixelsOf(opened)) << "the window after opening";

    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, at(60 + 19 * 2 + 5, 40));
    // Same six moves as the offscreen drag: x goes from 103 in steps of 19 to 217, since 19 * 6 *
    // i / 6 is 19 * i.
    for (int i = 1; i <= 6; ++i) SendMessageA(child, WM_MOUSEMOVE, MK_LBUTTON, at(60 + 19 * 2 + 5 + 19 * 6 * i / 6, 40));
    SendMessageA(child, WM_LBUTTONUP, 0, at(60 + 19 * 8 + 5, 40));
    // The wheel message carries screen coordinates, unlike the button and move messages, which
    // carry client ones.
    POINT screen{60 + 5, 150};
    ClientToScreen(child, &screen);
    SendMessageA(child, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
    idle(real);
    EXPECT_TRUE(capture(child, stroked.width(), stroked.height()) == pixelsOf(stroked)) << "the window after the stroke";
    if (GetParam()) {
        // Step 8 is the stroke's last bar. y = 40 lies 10 rows below the top of a 41-row bar,
        // giving 1 - 10/41, about 0.756.
        EXPECT_FLOAT_EQ(real.get(kEditStep0 + 8), 1.0f - 10.0f / 41.0f);
        EXPECT_FLOAT_EQ(real.get(kEditStep0 + 2 * kNumSteps), 1.0f / 32.0f);
    }
    real.dispatch(effEditClose);
}

TEST_P(Win32Editor, HostDestroysItsWindowWithTheEditorOpen) {
    // Stays set until the end of the test, so the reopened window is watched too.
    setPlatformWindowFactory(createWatchedWindow);
    gPresentsToDeadWindow = 0;
    Instance real{(new GateEffect(&FakeHost::callback, edition()))->getAeffect()};
    ASSERT_EQ(real.dispatch(effEditOpen, 0, 0, parent), 1);
    idle(real);
    auto* editor = static_cast<GateEditor*>(real.object<GateEffect>().getEditor());
    CFrame* frame = editor->getFrame();
    ASSERT_NE(frame, nullptr);
    HWND child = static_cast<HWND>(frame->getPlatformWindow()->nativeHandle());
    ASSERT_TRUE(IsWindow(child));

    DestroyWindow(parent);  // takes the editor's child window with it
    parent = nullptr;
    pump();
    EXPECT_FALSE(IsWindow(child));
    ASSERT_EQ(editor->getFrame(), frame) << "the editor stays open until the host closes it";
    EXPECT_TRUE(frame->isWindowGone());
    EXPECT_EQ(frame->getPlatformWindow()->nativeHandle(), nullptr) << "the back-end kept the dead handle";

    // All of these draw while a window is there: a change on this thread at
    // once, the step marker and a program change at the next idle.
    real.set(kMix, 0.25f);
    real.object<GateEffect>().currentStep = 5;
    real.dispatch(effSetProgram, 0, 1);
    idle(real);
    EXPECT_EQ(gPresentsToDeadWindow, 0);

    real.dispatch(effEditClose);
    EXPECT_EQ(editor->getFrame(), nullptr);

    // Closed normally: a new window of the host gets a working editor.
    parent = makeParent();
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(real.dispatch(effEditOpen, 0, 0, parent), 1);
    idle(real);
    ASSERT_NE(editor->getFrame(), nullptr);
    child = static_cast<HWND>(editor->getFrame()->getPlatformWindow()->nativeHandle());
    ASSERT_TRUE(IsWindow(child));
    // Compared with the editor's own back buffer, because the changed mix, step and program no
    // longer match a freshly opened offscreen editor. The reference must be used before the close,
    // which drops the frame.
    const PixelBuffer& drawn = editor->getFrame()->getBackBuffer();
    EXPECT_TRUE(capture(child, drawn.width(), drawn.height()) == pixelsOf(drawn)) << "the window after reopening";
    real.dispatch(effEditClose);
    setPlatformWindowFactory(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Editions, Win32Editor, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Stereo" : "Classic"; });

class Win32ZoomedEditor : public HostWindow, public ::testing::WithParamInterface<int32_t> {};

TEST_P(Win32ZoomedEditor, TheZoomButtonResizesTheWindowToWhatTheKitDrawsAtTheZoom) {
    const int32_t zoom = GetParam();
    // The reference opens directly at the zoom, while the real editor starts at 100 and gets there
    // by its button.
    const PixelBuffer opened = offscreen(kStereoEdition, nullptr, zoom);
    // The 1x stroke across volume bars 3 to 9, every place zoomed.
    const auto z = [zoom](int32_t v) { return zoomed(v, zoom); };
    const PixelBuffer stroked = offscreen(
        kStereoEdition,
        [&z](OffscreenWindow& w) { w.drag(CPoint(z(60 + 19 * 2 + 5), z(40)), CPoint(z(60 + 19 * 8 + 5), z(40)), 6); },
        zoom);
    ASSERT_EQ(opened.width(), zoomed(600, zoom));
    ASSERT_EQ(opened.height(), zoomed(222, zoom));

    Instance real{(new GateEffect(&FakeHost::callback, kStereoEdition))->getAeffect()};
    ASSERT_EQ(real.dispatch(effEditOpen, 0, 0, parent), 1);
    idle(real);
    HWND child = editorWindow(real);
    ASSERT_NE(child, nullptr);
    // Unzoomed coordinates, as the window is still at 100 when clicked. Any value but 150 picks
    // the second button, so another zoom needs its own position.
    const LPARAM button = at(zoom == 150 ? 542 + 13 : 570 + 13, 198 + 1 + 5);
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, button);
    SendMessageA(child, WM_LBUTTONUP, 0, button);
    idle(real);
    ASSERT_EQ(editorWindow(real), child) << "the same window, resized";
    RECT client{};
    GetClientRect(child, &client);
    EXPECT_EQ(client.right - client.left, opened.width());
    EXPECT_EQ(client.bottom - client.top, opened.height());
    // Exactly one size request may reach the host.
    EXPECT_EQ(host.windowSizes, (std::vector<std::pair<int32_t, int32_t>>{{opened.width(), opened.height()}}));
    EXPECT_TRUE(capture(child, opened.width(), opened.height()) == pixelsOf(opened)) << "the window after the zoom";

    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, at(z(60 + 19 * 2 + 5), z(40)));
    // Interpolates between the zoomed ends instead of zooming each point, so the last move lands
    // exactly on the release point.
    for (int i = 1; i <= 6; ++i)
        SendMessageA(child, WM_MOUSEMOVE, MK_LBUTTON, at(z(60 + 19 * 2 + 5) + (z(60 + 19 * 8 + 5) - z(60 + 19 * 2 + 5)) * i / 6, z(40)));
    SendMessageA(child, WM_LBUTTONUP, 0, at(z(60 + 19 * 8 + 5), z(40)));
    idle(real);
    EXPECT_TRUE(capture(child, stroked.width(), stroked.height()) == pixelsOf(stroked)) << "the window after the stroke";
    // Allows one pixel row of the zoomed bar, as a zoomed place is rounded to whole pixels; at 200
    // that is 1/82.
    EXPECT_NEAR(real.get(kEditStep0 + 8), 1.0f - 10.0f / 41.0f, 1.0f / static_cast<float>(zoomed(41, zoom)));
    real.dispatch(effEditClose);
}

INSTANTIATE_TEST_SUITE_P(Zooms, Win32ZoomedEditor, ::testing::Values(150, 200));

}  // namespace
