// The plug-in's editor in a real X11 window: a host window of our own, the
// plug-in loaded from its .so, the editor opened as a child of that window,
// and the X server's own input (XTest) clicking and dragging in it. Needs a
// display; scripts/ci.d/38-editor.sh runs it under Xvfb.
#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool) that its headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/editor/png_file.h"
#include "vst/aeffect.h"

namespace {

constexpr int kWidth = 600;

struct Automation {
    int32_t index;
    float value;
};
std::mutex gLock;
std::vector<Automation> gAutomation;
int gBeginEdits = 0;
int gEndEdits = 0;
// audioMasterSizeWindow: the sizes asked for; the host fits its window to them.
std::vector<std::pair<int, int>> gWindowSizes;
Display* gDisplay = nullptr;
Window gHostWindow = 0;

intptr_t VSTCALLBACK host(AEffect*, int32_t opcode, int32_t index, intptr_t value, void*, float opt) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterSizeWindow) {
        gWindowSizes.emplace_back(index, static_cast<int>(value));
        if (gDisplay && gHostWindow && index > 0 && value > 0)
            XResizeWindow(gDisplay, gHostWindow, static_cast<unsigned>(index), static_cast<unsigned>(value));
        return 1;
    }
    std::lock_guard<std::mutex> hold(gLock);
    if (opcode == audioMasterAutomate) gAutomation.push_back({index, opt});
    if (opcode == audioMasterBeginEdit) ++gBeginEdits;
    if (opcode == audioMasterEndEdit) ++gEndEdits;
    return 0;
}

class RealWindow : public ::testing::Test {
protected:
    explicit RealWindow(const char* file = LUMASLICE_PLUGIN_FILE, int panelHeight = 198)
        : pluginFile(file), kHeight(panelHeight) {}

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (scripts/ci.d/38-editor.sh runs this under Xvfb)";
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        int event, error, major, minor;
        ASSERT_TRUE(XTestQueryExtension(dpy, &event, &error, &major, &minor));

        library = dlopen(pluginFile, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(library, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
        effect = entry(host);
        ASSERT_NE(effect, nullptr);

        hostWindow = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, kWidth, kHeight, 0, 0, 0);
        XMapRaised(dpy, hostWindow);
        XSync(dpy, False);
        gDisplay = dpy;
        gHostWindow = hostWindow;
        gWindowSizes.clear();
        ERect* rect = nullptr;
        ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_EQ(rect->right - rect->left, kWidth);
        ASSERT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(hostWindow)), 1);
        idleFor(200);
        std::lock_guard<std::mutex> hold(gLock);
        gAutomation.clear();
        gBeginEdits = gEndEdits = 0;
    }

    void TearDown() override {
        gDisplay = nullptr;
        gHostWindow = 0;
        if (effect) {
            dispatch(effEditClose);
            dispatch(effClose);
        }
        if (dpy) {
            if (hostWindow) XDestroyWindow(dpy, hostWindow);
            XCloseDisplay(dpy);
        }
        if (library) dlclose(library);
    }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr) {
        return effect->dispatcher(effect, opcode, index, value, ptr, 0.0f);
    }
    float get(int32_t index) { return effect->getParameter(effect, index); }

    // The host's idle calls, as a host makes them, for a while.
    void idleFor(int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            dispatch(effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
    }

    void moveTo(int x, int y) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(dpy, hostWindow, DefaultRootWindow(dpy), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(dpy, -1, rootX, rootY, CurrentTime);
        XFlush(dpy);
        idleFor(30);
    }
    void button(bool down, unsigned int which = 1) {
        XTestFakeButtonEvent(dpy, which, down ? True : False, CurrentTime);
        XFlush(dpy);
        idleFor(30);
    }
    void click(int x, int y) {
        moveTo(x, y);
        button(true);
        button(false);
    }
    void drag(int x1, int y1, int x2, int y2) {
        moveTo(x1, y1);
        button(true);
        for (int i = 1; i <= 4; ++i) moveTo(x1 + (x2 - x1) * i / 4, y1 + (y2 - y1) * i / 4);
        button(false);
    }

    // What the server shows in the host window.
    PixelBuffer screenshot() { return screenshot(kWidth, kHeight); }
    PixelBuffer screenshot(int width, int height) {
        XImage* image = XGetImage(dpy, hostWindow, 0, 0, width, height, AllPlanes, ZPixmap);
        PixelBuffer p(width, height);
        if (!image) return p;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) p.setPixel(x, y, static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
        XDestroyImage(image);
        return p;
    }
    // The size of the editor's own window, the host window's only child.
    std::pair<int, int> editorWindowSize() {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        std::pair<int, int> size{0, 0};
        if (XQueryTree(dpy, hostWindow, &root, &parent, &children, &count) && count == 1) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, children[0], &a)) size = {a.width, a.height};
        }
        if (children) XFree(children);
        return size;
    }

    std::vector<Automation> automation() {
        std::lock_guard<std::mutex> hold(gLock);
        return gAutomation;
    }

    const char* pluginFile;
    const int kHeight;
    Display* dpy = nullptr;
    Window hostWindow = 0;
    void* library = nullptr;
    AEffect* effect = nullptr;
};

TEST_F(RealWindow, ShowsThePanelAndAnswersTheMouse) {
    // The same picture as the offscreen one.
    const PixelBuffer golden = readPng(LUMASLICE_GOLDEN_DIR "/editor_open.png");
    ASSERT_FALSE(golden.isEmpty());
    const PictureDifference before = comparePictures(screenshot(), golden, 2);
    EXPECT_EQ(before.differing, 0) << "largest channel difference " << before.largest;

    click(398 + 4, 55 + 4);  // pattern 5
    EXPECT_FLOAT_EQ(get(7), 5.0f / 9.0f);
    auto a = automation();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].index, 27);

    drag(60 + 19 * 3 + 8, 70, 60 + 19 * 3 + 8, 40);  // volume step 3 from the bottom to 10 below its top
    EXPECT_FLOAT_EQ(get(32 + 3), 1.0f - 10.0f / 41.0f);
    EXPECT_FLOAT_EQ(get(80 + 5 * 48 + 3), 1.0f - 10.0f / 41.0f);  // pattern 5 edited too

    drag(510, 30, 510, 10);  // MIX from 1.0 up: stays at the top
    EXPECT_EQ(get(0), 1.0f);
    drag(510, 30, 510, 70);  // 40 pixels down
    EXPECT_FLOAT_EQ(get(0), 0.8f);

    click(30, 105);  // cutoff INV: the lane of 1.0 goes to 0.0
    EXPECT_EQ(get(32 + 16 + 7), 0.0f);

    const PixelBuffer after = screenshot();
    const PictureDifference changed = comparePictures(after, golden, 2);
    EXPECT_GT(changed.differing, 100);
    // Pattern 5's button lit: its picture now differs from the golden one, pattern 0's too.
    EXPECT_NE(after.pixel(398 + 1, 55 + 1), golden.pixel(398 + 1, 55 + 1));
    // The cutoff lane shows no bars any more: the panel colour at a bar's bottom row.
    EXPECT_EQ(after.pixel(60 + 19 * 7 + 8, 80 + 40), 0x9AAEA4u);
}

TEST_F(RealWindow, ClosesAndReopensInTheSameParent) {
    dispatch(effEditClose);
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(hostWindow)), 1);
    idleFor(100);
    click(398 + 12 + 4, 37 + 4);  // pattern 1
    EXPECT_FLOAT_EQ(get(7), 1.0f / 9.0f);
    // A parent that does not exist fails without ending the host.
    dispatch(effEditClose);
    EXPECT_EQ(dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{0x7ffffff0})), 0);
}

// The Stereo edition: its strip, a painted stroke and the wheel.
class RealStereoWindow : public RealWindow {
protected:
    RealStereoWindow() : RealWindow(LUMASLICE_STEREO_PLUGIN_FILE, 198 + 24) {}
};

TEST_F(RealStereoWindow, ShowsThePanelWithItsStripAndPaintsAStroke) {
    const PixelBuffer golden = readPng(LUMASLICE_GOLDEN_DIR "/editor_stereo_open.png");
    ASSERT_FALSE(golden.isEmpty());
    moveTo(595, 195);  // over no control: the help line shows its invitation
    const PictureDifference before = comparePictures(screenshot(), golden, 2);
    EXPECT_EQ(before.differing, 0) << "largest channel difference " << before.largest;

    // Across the volume bars 3 to 9 at 10 rows below their top.
    const int y = 30 + 10;
    drag(60 + 19 * 2 + 5, y, 60 + 19 * 8 + 5, y);
    for (int32_t step = 0; step < 16; ++step)
        EXPECT_FLOAT_EQ(get(32 + step), step >= 2 && step <= 8 ? 1.0f - 10.0f / 41.0f : 1.0f) << step;
    {
        std::lock_guard<std::mutex> hold(gLock);
        EXPECT_EQ(gBeginEdits, 7);
        EXPECT_EQ(gEndEdits, 7);
        ASSERT_EQ(gAutomation.size(), 7u);
        for (size_t i = 0; i < gAutomation.size(); ++i) EXPECT_EQ(gAutomation[i].index, static_cast<int32_t>(34 + i));
    }

    // One wheel notch up on resonance bar 1, which is at zero.
    moveTo(60 + 5, 130 + 20);
    button(true, 4);
    button(false, 4);
    EXPECT_FLOAT_EQ(get(32 + 32), 1.0f / 32.0f);

    // Ctrl+Z takes the nudge back once a click gave the window the keyboard;
    // UNDO takes back the whole stroke.
    click(595, 195);
    const KeyCode control = XKeysymToKeycode(dpy, XK_Control_L), z = XKeysymToKeycode(dpy, XK_z);
    XTestFakeKeyEvent(dpy, control, True, CurrentTime);
    XTestFakeKeyEvent(dpy, z, True, CurrentTime);
    XTestFakeKeyEvent(dpy, z, False, CurrentTime);
    XTestFakeKeyEvent(dpy, control, False, CurrentTime);
    XFlush(dpy);
    idleFor(50);
    EXPECT_EQ(get(32 + 32), 0.0f);
    click(444 + 16, 198 + 1 + 5);
    EXPECT_EQ(get(32 + 32), 0.0f);
    EXPECT_EQ(get(32 + 5), 1.0f);
    moveTo(595, 195);
    const PictureDifference after = comparePictures(screenshot(), golden, 2);
    EXPECT_EQ(after.differing, 0) << "largest channel difference " << after.largest;
}

TEST_F(RealStereoWindow, TheZoomButtonResizesTheWindowAndStrokesLandAtTheZoomedPlaces) {
    ASSERT_EQ(editorWindowSize(), std::make_pair(600, 222));
    click(570 + 13, 198 + 1 + 5);  // 200
    idleFor(100);
    EXPECT_EQ(gWindowSizes, (std::vector<std::pair<int, int>>{{1200, 444}}));
    EXPECT_EQ(editorWindowSize(), std::make_pair(1200, 444));
    ERect* rect = nullptr;
    ASSERT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right - rect->left, 1200);
    EXPECT_EQ(rect->bottom - rect->top, 444);

    // Drawn for the size: the golden picture at 200 %, with the pointer over no control.
    const PixelBuffer golden = readPng(LUMASLICE_GOLDEN_DIR "/editor_stereo_200.png");
    ASSERT_FALSE(golden.isEmpty());
    moveTo(1190, 390);
    const PictureDifference shown = comparePictures(screenshot(1200, 444), golden, 2);
    EXPECT_EQ(shown.differing, 0) << "largest channel difference " << shown.largest;

    // The 1x stroke across volume bars 3 to 9 at 10 rows below their top, every place doubled.
    drag(2 * (60 + 19 * 2 + 5), 2 * (30 + 10), 2 * (60 + 19 * 8 + 5), 2 * (30 + 10));
    for (int32_t step = 0; step < 16; ++step)
        EXPECT_FLOAT_EQ(get(32 + step), step >= 2 && step <= 8 ? 1.0f - 10.0f / 41.0f : 1.0f) << step;
    std::lock_guard<std::mutex> hold(gLock);
    EXPECT_EQ(gBeginEdits, 7);
    EXPECT_EQ(gEndEdits, 7);
}

}  // namespace
