// The built DLL's editor in a real Win32 window, driven as a host drives it:
// a host window as parent, mouse messages to the frame, the DLL's bitmap
// resources on screen, and no editor for a missing or stale parent window.
// Needs a display (under Wine: an X server, e.g. xvfb-run); without one the
// window tests are skipped. LUMASLICE_SHOT=file.bmp saves what the host
// window shows; LUMASLICE_PLUGIN=file.dll tests that DLL instead of the build's.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/pixel_buffer.h"
#include "kit/zoom.h"
#include "resources/embedded_resources.h"
#include "tests/support/win32_window.h"
#include "vst/aeffect.h"

namespace {

// Has to equal the class name the DLL registers, because frame() and frameClassRegistered() find
// the editor by it.
constexpr const char* kFrameClass = "LumasliceEditorFrame";
// Parameter index of volume step 0, the slider that the mouse tests press.
constexpr int32_t kFirstWorkingStep = 32;

// What the plug-in reported to the host, in order of arrival. Begin and end of an edit share one
// list so that a test can check their order.
struct HostLog {
    std::vector<std::pair<int32_t, int32_t>> edits;  // opcode, index
    std::vector<std::pair<int32_t, float>> automation;
};
// Global because the callback writes to it without a fixture at hand; SetUp empties it for each
// fixture test.
HostLog gLog;

// The host side of the plug-in: it records edits and automation, and answers 0 to requests it does
// not know.
intptr_t VSTCALLBACK host(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterAutomate: gLog.automation.push_back({index, opt}); return 1;
        case audioMasterBeginEdit:
        case audioMasterEndEdit: gLog.edits.push_back({opcode, index}); return 1;
        default: return 0;
    }
}

using Entry = AEffect*(VSTCALLBACK*)(audioMasterCallback);

// The build's plug-in, or the one LUMASLICE_PLUGIN names (an installed one).
const char* pluginFile() {
    // A variable that is set but empty counts as not set.
    const char* chosen = std::getenv("LUMASLICE_PLUGIN");
    return chosen && *chosen ? chosen : LUMASLICE_PLUGIN_FILE;
}

// Loaded at the first call and kept until the process ends, so the handle stays good for later
// resource and class lookups. A failed load is kept too and is not tried again.
HMODULE plugin() {
    static HMODULE module = LoadLibraryA(pluginFile());
    return module;
}

// Makes a new instance on each call, or null without the entry point. The caller ends it with
// effClose.
AEffect* newEffect() {
    auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(plugin(), "VSTPluginMain")));
    return entry ? entry(host) : nullptr;
}

intptr_t dispatch(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr) {
    return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
}

// Asks with the DLL's module handle, because a window class belongs to the module that registered
// it.
bool frameClassRegistered() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    return GetClassInfoExA(plugin(), kFrameClass, &wc) != 0;
}

// Gives each test its own effect and host window. The tests open the editor themselves, and
// TearDown closes it whatever state they left it in.
class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(plugin(), nullptr) << "cannot load " << pluginFile();
        effect = newEffect();
        ASSERT_NE(effect, nullptr);
        if (!(effect->flags & effFlagsHasEditor)) GTEST_SKIP() << "this build of the plug-in has no editor";
        parent = openHostWindow("EditorWindowTestHost", 640, 260);
        if (!parent) GTEST_SKIP() << "no display for a window";
        // Drops whatever the plug-in reported while it was being created.
        gLog = HostLog{};
    }
    void TearDown() override {
        // TearDown also runs after a skip or a failed assertion in SetUp, hence the null checks.
        // The editor closes before the parent goes, since destroying the parent would destroy the
        // frame inside it. For a test that closed its editor already, this is a second
        // effEditClose.
        if (effect) {
            dispatch(effect, effEditClose);
            dispatch(effect, effClose);
        }
        if (parent) DestroyWindow(parent);
        pump();
    }

    HWND frame() const { return FindWindowExA(parent, nullptr, kFrameClass, nullptr); }

    // Lets the host idle the editor a few times, as hosts do.
    void idle() {
        // Alternates idle calls with message handling for some 50 ms, so that work begun in one
        // round can finish in a later one.
        for (int i = 0; i < 5; ++i) {
            dispatch(effect, effEditIdle);
            pump();
            Sleep(10);
        }
    }

    AEffect* effect = nullptr;
    HWND parent = nullptr;
};

// What the screen shows of `window`'s client area, and its size.
std::vector<uint32_t> captureClient(HWND window, int& width, int& height) {
    // A client rectangle starts at 0, 0, so right and bottom are the width and height.
    RECT r;
    GetClientRect(window, &r);
    width = r.right;
    height = r.bottom;
    return capture(window, width, height);
}

// Resource `id` of the DLL, decoded by Windows itself.
std::vector<uint32_t> resourceBitmap(int id, int& width, int& height) {
    // Size 0, 0 without LR_DEFAULTSIZE keeps the resource's own size, and the DIB section keeps
    // its colours from being mapped to the display's.
    HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(plugin(), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    // The sizes stay untouched here; the tests start them at 0, so their size checks fail for a
    // missing bitmap.
    if (!bitmap) return {};
    BITMAP b;
    GetObjectA(bitmap, sizeof b, &b);
    width = b.bmWidth;
    height = b.bmHeight;
    BITMAPINFO info = topDownBitmapInfo(width, height);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    DeleteObject(bitmap);
    // The top byte holds no colour and may differ between sources, so it is cleared before
    // comparing.
    for (uint32_t& p : pixels) p &= 0xffffff;
    return pixels;
}

void saveBmp(const char* path, const std::vector<uint32_t>& pixels, int width, int height) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return;
    // Four bytes a pixel keep every row a multiple of four, so no padding is needed. For 600 x 198
    // this is 475200 bytes, and with 54 bytes of headers the file has 475254.
    const uint32_t imageBytes = static_cast<uint32_t>(width * height * 4);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4d42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + imageBytes;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    // A negative height marks the rows as stored top first, the order of the captured pixels.
    info.biHeight = -height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    std::fwrite(&file, sizeof file, 1, f);
    std::fwrite(&info, sizeof info, 1, f);
    std::fwrite(pixels.data(), 4, pixels.size(), f);
    std::fclose(f);
}

// Compares two independent paths to each bitmap: the DLL's resource decoded by Windows, and the
// embedded copy decoded by the kit.
TEST(DllResources, CarryEveryBitmapAtEveryZoomAsTheLibraryEmbedsIt) {
    ASSERT_NE(plugin(), nullptr);
    // 1x number, width and cell height, and cells stacked.
    const struct {
        int id, width, cellHeight, cells;
    } bitmaps[] = {{118, 600, 198, 1}, {119, 19, 12, 1}, {128, 31, 31, 140}, {132, 463, 164, 1},
                   {141, 25, 9, 2},    {147, 9, 9, 2},   {159, 9, 9, 2},     {162, 17, 79, 1}};
    for (int zoom : {100, 150, 200})
        for (const auto& b : bitmaps) {
            const int id = zoomedResource(b.id, zoom);
            SCOPED_TRACE(id);
            int w = 0, h = 0;
            const std::vector<uint32_t> fromDll = resourceBitmap(id, w, h);
            ASSERT_EQ(w, zoomed(b.width, zoom));
            // Zooms one cell and then multiplies, because zooming the whole strip can round
            // differently: one cell of 9 at 150 percent is 13.5 pixels, two together are 27.
            ASSERT_EQ(h, b.cells * zoomed(b.cellHeight, zoom));
            const EmbeddedResource* embedded = findEmbeddedResource(id);
            ASSERT_NE(embedded, nullptr);
            const PixelBuffer decoded = decodeBmp(embedded->data, embedded->size);
            ASSERT_EQ(decoded.width(), w);
            ASSERT_EQ(decoded.height(), h);
            // Counted rather than checked one by one, so a wrong bitmap gives one failure instead
            // of thousands.
            size_t differing = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    differing += (decoded.pixel(x, y) & 0xffffff) != fromDll[static_cast<size_t>(y * w + x)];
            EXPECT_EQ(differing, 0u);
        }
}

TEST(EditorParent, NullOrStaleParentOpensNoEditor) {
    ASSERT_NE(plugin(), nullptr);
    AEffect* e = newEffect();
    ASSERT_NE(e, nullptr);
    if (!(e->flags & effFlagsHasEditor)) {
        // There is no fixture here, so the instance is closed by hand before skipping.
        dispatch(e, effClose);
        GTEST_SKIP() << "this build of the plug-in has no editor";
    }
    // Created and destroyed at once to get a handle that did name a window but no longer does. If
    // creation fails, it is null and repeats the first case.
    HWND gone = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (gone) DestroyWindow(gone);
    void* parents[] = {nullptr, reinterpret_cast<void*>(static_cast<uintptr_t>(0x7ffe1234)), gone};
    for (void* p : parents) {
        EXPECT_EQ(dispatch(e, effEditOpen, 0, 0, p), 0) << "parent " << p;
        EXPECT_FALSE(frameClassRegistered()) << "a frame class is left registered after parent " << p;
        // The same instance goes through all three parents, so idling and closing after a refused
        // open must leave it fit for the next try.
        dispatch(e, effEditIdle);
        dispatch(e, effEditClose);
    }
    dispatch(e, effClose);
}

TEST_F(EditorWindow, OpensAChildWindowPaintedFromTheDllsBitmaps) {
    ASSERT_EQ(dispatch(effect, effEditOpen, 0, 0, parent), 1);
    HWND child = frame();
    ASSERT_NE(child, nullptr) << "no frame window inside the host's window";
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_TRUE(GetWindowLongA(child, GWL_STYLE) & WS_CHILD);
    RECT r;
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 600);
    EXPECT_EQ(r.bottom, 198);
    // Lets the controls finish drawing before the picture that later captures are compared with.
    idle();

    int w = 0, h = 0, bw = 0, bh = 0;
    const std::vector<uint32_t> shown = captureClient(child, w, h);
    // What the controls showed piece by piece is what a whole repaint shows,
    // and a repaint of a small part changes nothing either.
    InvalidateRect(child, nullptr, FALSE);
    // Sends the paint message at once, so the capture that follows needs no message loop. A
    // changed size would also fail the comparison, as the pixel counts would differ.
    UpdateWindow(child);
    EXPECT_TRUE(captureClient(child, w, h) == shown) << "the window differs after a full repaint";
    RECT part{20, 30, 60, 170};
    InvalidateRect(child, &part, FALSE);
    UpdateWindow(child);
    EXPECT_TRUE(captureClient(child, w, h) == shown) << "the window differs after repainting a part";
    const std::vector<uint32_t> background = resourceBitmap(118, bw, bh);
    ASSERT_EQ(bw, 600);
    ASSERT_EQ(bh, 198);
    // Where no control sits, the window shows the background resource.
    const POINT plain[] = {{5, 5}, {300, 3}, {200, 76}, {380, 180}, {10, 190}, {590, 100}};
    for (POINT p : plain)
        EXPECT_EQ(shown[static_cast<size_t>(p.y * w + p.x)], background[static_cast<size_t>(p.y * bw + p.x)])
            << "at (" << p.x << ", " << p.y << ")";
    // And the controls drew over it: not every pixel is the background's.
    size_t differing = 0;
    for (size_t i = 0; i < shown.size() && i < background.size(); ++i) differing += shown[i] != background[i];
    // The window has 600 * 198 = 118800 pixels, so this asks for less than one percent: proof that
    // controls were drawn, not that they look right.
    EXPECT_GT(differing, 1000u);

    if (const char* path = std::getenv("LUMASLICE_SHOT")) {
        int pw = 0, ph = 0;
        const std::vector<uint32_t> all = captureClient(parent, pw, ph);
        saveBmp(path, all, pw, ph);
    }
    dispatch(effect, effEditClose);
    pump();
    EXPECT_EQ(frame(), nullptr) << "the frame window stays after closing";
}

// Follows one gesture from press to release and checks both what the host was told and the value
// the parameter ends with.
TEST_F(EditorWindow, DragOnAStepSliderEditsItsParameter) {
    ASSERT_EQ(dispatch(effect, effEditOpen, 0, 0, parent), 1);
    HWND child = frame();
    ASSERT_NE(child, nullptr);
    idle();
    // Volume step 0: x 60..77, y 30..71; the bar's top follows the pointer.
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(68, 40));
    EXPECT_EQ(GetCapture(), child) << "a drag captures the mouse";
    SendMessageA(child, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(68, 200));  // far below the window
    SendMessageA(child, WM_LBUTTONUP, 0, MAKELPARAM(68, 200));
    EXPECT_NE(GetCapture(), child);
    idle();
    // The pointer ended far below the slider, so the value must stop at 0 instead of going
    // negative.
    EXPECT_FLOAT_EQ(effect->getParameter(effect, kFirstWorkingStep), 0.0f);
    ASSERT_FALSE(gLog.edits.empty());
    // The begin must come first and the end last, with this parameter's index in both.
    EXPECT_EQ(gLog.edits.front(), std::make_pair(int32_t{audioMasterBeginEdit}, kFirstWorkingStep));
    EXPECT_EQ(gLog.edits.back(), std::make_pair(int32_t{audioMasterEndEdit}, kFirstWorkingStep));
    bool sawPress = false;
    // The slider spans 71 - 30 = 41 pixels, so the press gives 1 - 10/41, about 0.756. The whole
    // log is searched because the drag reports further values after it.
    for (auto [index, value] : gLog.automation)
        if (index == kFirstWorkingStep && std::fabs(value - (1.0f - 10.0f / 41.0f)) < 1e-5f) sawPress = true;
    EXPECT_TRUE(sawPress) << "the press at 10 pixels below the top should set 1 - 10/41";
}

TEST_F(EditorWindow, LostCaptureEndsTheGesture) {
    ASSERT_EQ(dispatch(effect, effEditOpen, 0, 0, parent), 1);
    HWND child = frame();
    ASSERT_NE(child, nullptr);
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(68, 40));
    // No button-up message follows, so the loss of capture alone has to end the edit.
    ReleaseCapture();  // as when a dialog or a task switch takes the mouse
    pump();
    ASSERT_FALSE(gLog.edits.empty());
    EXPECT_EQ(gLog.edits.back().first, audioMasterEndEdit);
}

// Two editors share one parent and one window class: closing the first must keep the class,
// closing the second must remove it, and opening again must bring it back.
TEST_F(EditorWindow, TheClassGoesWithTheLastFrame) {
    AEffect* second = newEffect();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(dispatch(effect, effEditOpen, 0, 0, parent), 1);
    ASSERT_EQ(dispatch(second, effEditOpen, 0, 0, parent), 1);
    EXPECT_TRUE(frameClassRegistered());
    dispatch(effect, effEditClose);
    EXPECT_TRUE(frameClassRegistered()) << "the other editor still uses the class";
    dispatch(second, effEditClose);
    EXPECT_FALSE(frameClassRegistered());
    ASSERT_EQ(dispatch(second, effEditOpen, 0, 0, parent), 1) << "the class registers again";
    EXPECT_NE(frame(), nullptr);
    // TearDown knows just the fixture's own effect, so the second is closed here, while the parent
    // window still exists.
    dispatch(second, effEditClose);
    dispatch(second, effClose);
}

}  // namespace
