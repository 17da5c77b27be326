// The LV2 UI as a host runs it: its binary loaded on its own, a parent window
// and a write function, no plug-in instance. Beside it the VST 2 Stereo
// edition's editor in a window of the same size, given the same settings:
// the two pictures must be the same pixels, the same click must make the same
// edit, and what the host tells the UI (ports, the step being played) must
// move its controls as the VST 2 editor's move; the zoom the plug-in reports
// or the user picks sizes the UI's window and the host's. Needs a display;
// scripts/ci.d/52-lv2-ui.sh runs it under Xvfb.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor/gate_editor.h"
#include "effect/parameters.h"
#include "engine/step_clock.h"
#include "lv2/ports.h"
#include "tests/lv2/ui_writes.h"
#include "lv2/uris.h"
#include "tools/lv2render/lv2_host.h"
#include "vst/aeffect.h"
// Last: Xlib defines macros (None, Bool) that the headers above use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

const Status kThreadsReady = XInitThreads();
// The Stereo editor: the panel and its strip.
constexpr int kWidth = kPanelWidth;
constexpr int kHeight = kPanelHeight + kStripHeight;
constexpr int kSecondTop = 300;  // the LV2 window's place, below the VST 2 one

// --- The VST 2 side ------------------------------------------------------------
struct Automated {
    int32_t index = -1;
    float value = 0.0f;
};
Automated gAutomated;
VstTimeInfo gTime{};

intptr_t VSTCALLBACK vstHost(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterAutomate) gAutomated = {index, opt};
    if (opcode == audioMasterGetTime) return reinterpret_cast<intptr_t>(&gTime);
    return 0;
}

// --- The LV2 host side -----------------------------------------------------------
int resizeUi(LV2UI_Feature_Handle handle, int width, int height) {
    auto* size = static_cast<int*>(handle);
    size[0] = width;
    size[1] = height;
    return 0;
}

struct Window2 {
    Display* dpy;
    Window window;
    Window2(Display* d, int top) : dpy(d) {
        window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, top, kWidth, kHeight, 0, 0, 0);
        // Where we ask, with no window manager to move it.
        XSetWindowAttributes a{};
        a.override_redirect = True;
        XChangeWindowAttributes(dpy, window, CWOverrideRedirect, &a);
        XMapRaised(dpy, window);
        XSync(dpy, False);
    }
    ~Window2() { XDestroyWindow(dpy, window); }
    void* parent() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }
    std::vector<uint32_t> pixels() const {
        XImage* image = XGetImage(dpy, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        std::vector<uint32_t> out;
        if (!image) return out;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
        XDestroyImage(image);
        return out;
    }
};

size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return SIZE_MAX;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// The strip's program arrows, which an editor without a program choice (an
// LV2 instance is one program) may leave out.
bool inProgramArrows(int x, int y) {
    return y >= kStripRowTop && y < kStripRowTop + kStripRowHeight && ((x >= 50 && x < 62) || (x >= 186 && x < 198));
}

// The VST 2 editor's picture against the LV2 UI's: the same pixels but where the arrows are.
size_t differingFromVst2(const std::vector<uint32_t>& vst2, const std::vector<uint32_t>& lv2) {
    if (vst2.size() != lv2.size()) return SIZE_MAX;
    size_t n = 0;
    for (size_t i = 0; i < vst2.size(); ++i)
        n += vst2[i] != lv2[i] && !inProgramArrows(static_cast<int>(i % kWidth), static_cast<int>(i / kWidth));
    return n;
}

class Lv2Ui : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (scripts/ci.d/52-lv2-ui.sh runs this under Xvfb)";
        ASSERT_NE(kThreadsReady, 0);
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        vstWindow = std::make_unique<Window2>(dpy, 0);
        uiWindow = std::make_unique<Window2>(dpy, kSecondTop);

        vstLibrary = dlopen(LUMASLICE_STEREO_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(vstLibrary, nullptr) << dlerror();
        auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(dlsym(vstLibrary, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
        vst = entry(vstHost);
        ASSERT_NE(vst, nullptr);
        ASSERT_EQ(vst->dispatcher(vst, effEditOpen, 0, 0, vstWindow->parent(), 0.0f), 1);

        uiLibrary = dlopen(LUMASLICE_LV2_UI_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(uiLibrary, nullptr) << dlerror();
        auto uiEntry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(uiLibrary, "lv2ui_descriptor"));
        ASSERT_NE(uiEntry, nullptr);
        descriptor = uiEntry(0);
        ASSERT_NE(descriptor, nullptr);
        ASSERT_STREQ(descriptor->URI, lv2uri::kUi);
        idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        ASSERT_NE(idle, nullptr);

        const LV2_Feature mapFeature{LV2_URID__map, urids.mapFeature()};
        const LV2_Feature parentFeature{LV2_UI__parent, uiWindow->parent()};
        LV2UI_Resize resize{size, resizeUi};
        const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
        const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
        const LV2_Feature* features[] = {&mapFeature, &parentFeature, &resizeFeature, &idleFeature, nullptr};
        gWritten.clear();
        ui = descriptor->instantiate(descriptor, lv2uri::kPlugin, "", writeFunction, nullptr, &widget, features);
        ASSERT_NE(ui, nullptr);
        EXPECT_NE(widget, nullptr);
        EXPECT_EQ(size[0], kWidth);
        EXPECT_EQ(size[1], kHeight);
    }

    void TearDown() override {
        if (ui) descriptor->cleanup(ui);
        if (vst) {
            vst->dispatcher(vst, effEditClose, 0, 0, nullptr, 0.0f);
            vst->dispatcher(vst, effClose, 0, 0, nullptr, 0.0f);
        }
        uiWindow.reset();
        vstWindow.reset();
        if (dpy) XCloseDisplay(dpy);
        if (uiLibrary) dlclose(uiLibrary);
        if (vstLibrary) dlclose(vstLibrary);
    }

    void idleBoth(int milliseconds = 300) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            vst->dispatcher(vst, effEditIdle, 0, 0, nullptr, 0.0f);
            idle->idle(ui);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
        XSync(dpy, False);
    }

    // One control port's value, to the UI as the host tells it and to the VST 2 effect as its parameter.
    void setBoth(const char* symbol, float portValue) {
        for (uint32_t i = 0; i < kNumControlPorts; ++i) {
            const ControlPort& c = kControlPorts[i];
            if (std::strcmp(c.symbol, symbol) != 0) continue;
            descriptor->port_event(ui, kPortFirstControl + i, sizeof portValue, 0, &portValue);
            if (c.scale == PortScale::Pattern)
                for (int32_t n = 0; n < kNumPatterns; ++n)
                    vst->setParameter(vst, kSelectPattern0 + n, n == portInteger(c.scale, portValue) ? 1.0f : 0.0f);
            else
                vst->setParameter(vst, c.parameter, parameterOf(c.scale, portValue));
            return;
        }
        FAIL() << "no port " << symbol;
    }

    void clickBoth(int x, int y) {
        for (int top : {0, kSecondTop}) {
            XTestFakeMotionEvent(dpy, -1, x, top + y, CurrentTime);
            XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
            XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
            XSync(dpy, False);
            idleBoth(150);
        }
    }

    void clickUi(int x, int y) {
        XTestFakeMotionEvent(dpy, -1, x, kSecondTop + y, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
        XSync(dpy, False);
        idleBoth(150);
    }

    // The UI's own window, the child of the parent that it returned as its widget.
    std::pair<int, int> widgetSize() {
        Window root;
        int x, y;
        unsigned width = 0, height = 0, border, depth;
        XSync(dpy, False);
        if (!XGetGeometry(dpy, static_cast<Window>(reinterpret_cast<uintptr_t>(widget)), &root, &x, &y, &width, &height,
                          &border, &depth))
            return {0, 0};
        return {static_cast<int>(width), static_cast<int>(height)};
    }

    // The UI window's size hints, which hosts embedding it through suil size it by:
    // {min, max, base} as width x height, empty when it has none of the three.
    std::vector<std::pair<int, int>> widgetHints() {
        XSizeHints hints{};
        long supplied = 0;
        XSync(dpy, False);
        if (!XGetWMNormalHints(dpy, static_cast<Window>(reinterpret_cast<uintptr_t>(widget)), &hints, &supplied) ||
            (hints.flags & (PMinSize | PMaxSize | PBaseSize)) != (PMinSize | PMaxSize | PBaseSize))
            return {};
        return {{hints.min_width, hints.min_height}, {hints.max_width, hints.max_height},
                {hints.base_width, hints.base_height}};
    }
    static std::vector<std::pair<int, int>> fixedHints(int width, int height) {
        return std::vector<std::pair<int, int>>(3, {width, height});
    }

    // The plug-in's report of its zoom on the notify port, forged as it forges it.
    void reportZoom(int32_t percent) {
        uint8_t buffer[128];
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, urids.mapFeature());
        lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
        LV2_Atom_Forge_Frame frame;
        const auto* atom =
            reinterpret_cast<const LV2_Atom*>(lv2_atom_forge_object(&forge, &frame, 0, urids.map(LV2_PATCH__Set)));
        lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, urids.map(lv2uri::kEditorZoom));
        lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__value));
        lv2_atom_forge_int(&forge, percent);
        lv2_atom_forge_pop(&forge, &frame);
        descriptor->port_event(ui, kPortNotify, lv2_atom_total_size(atom), urids.map(LV2_ATOM__eventTransfer), atom);
    }

    // The zooms of the patch:Set messages the UI wrote on the control port.
    std::vector<int32_t> zoomsSent() {
        std::vector<int32_t> out;
        for (const Written& w : gWritten) {
            if (w.port != kPortControl || w.format != urids.map(LV2_ATOM__eventTransfer)) continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(w.bytes.data());
            if (object->body.otype != urids.map(LV2_PATCH__Set)) continue;
            const LV2_Atom* p = nullptr;
            const LV2_Atom* v = nullptr;
            lv2_atom_object_get(object, urids.map(LV2_PATCH__property), &p, urids.map(LV2_PATCH__value), &v, 0);
            if (p && v && reinterpret_cast<const LV2_Atom_URID*>(p)->body == urids.map(lv2uri::kEditorZoom) &&
                v->type == urids.map(LV2_ATOM__Int))
                out.push_back(reinterpret_cast<const LV2_Atom_Int*>(v)->body);
        }
        return out;
    }

    // The last patch:Set the UI wrote on the control port: property and float value.
    bool lastSet(std::string& property, float& value) {
        for (auto it = gWritten.rbegin(); it != gWritten.rend(); ++it) {
            if (it->port != kPortControl || it->format != urids.map(LV2_ATOM__eventTransfer)) continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(it->bytes.data());
            if (object->body.otype != urids.map(LV2_PATCH__Set)) continue;
            const LV2_Atom* p = nullptr;
            const LV2_Atom* v = nullptr;
            lv2_atom_object_get(object, urids.map(LV2_PATCH__property), &p, urids.map(LV2_PATCH__value), &v, 0);
            if (!p || !v || v->type != urids.map(LV2_ATOM__Float)) continue;
            property = urids.unmap(reinterpret_cast<const LV2_Atom_URID*>(p)->body);
            value = reinterpret_cast<const LV2_Atom_Float*>(v)->body;
            return true;
        }
        return false;
    }

    Display* dpy = nullptr;
    std::unique_ptr<Window2> vstWindow, uiWindow;
    void* vstLibrary = nullptr;
    void* uiLibrary = nullptr;
    AEffect* vst = nullptr;
    UridMap urids;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Handle ui = nullptr;
    LV2UI_Widget widget = nullptr;
    int size[2] = {0, 0};
};

TEST_F(Lv2Ui, DrawsTheVst2EditorClicksAsItDoesAndFollowsPortsAndTheStep) {
    // The UI asks the plug-in for its parameters when it opens.
    ASSERT_FALSE(gWritten.empty());
    // ...and nothing else: opening is no edit.
    EXPECT_EQ(gWritten.size(), 1u);
    const auto* get = reinterpret_cast<const LV2_Atom_Object*>(gWritten.front().bytes.data());
    EXPECT_EQ(gWritten.front().port, kPortControl);
    EXPECT_EQ(get->body.otype, urids.map(LV2_PATCH__Get));

    // The same settings, as a host tells them to the UI.
    const std::pair<const char*, float> settings[] = {{"mix", 37}, {"length", 3}, {"shuffle", 20}, {"cutoff", 60},
                                                      {"resonance", 45}, {"mode", 2}, {"filter", 1}, {"pattern", 4}};
    idleBoth();
    const std::vector<uint32_t> defaults = vstWindow->pixels();
    for (const auto& [symbol, value] : settings) setBoth(symbol, value);
    idleBoth();
    EXPECT_GT(differing(defaults, vstWindow->pixels()), 0u) << "the settings do not show";
    const std::vector<uint32_t> first = vstWindow->pixels();
    ASSERT_EQ(first.size(), static_cast<size_t>(kWidth * kHeight));
    EXPECT_GT(std::set<uint32_t>(first.begin(), first.end()).size(), 16u) << "no editor drawn";
    EXPECT_EQ(differingFromVst2(first, uiWindow->pixels()), 0u) << "the LV2 UI does not draw the VST 2 editor's picture";

    // One program per instance: no arrows where the VST 2 editor has them, and a click there is no edit.
    const std::vector<uint32_t> shown = uiWindow->pixels();
    std::set<uint32_t> arrowColours, arrowColoursVst2;
    for (int y = kStripRowTop; y < kStripRowTop + kStripRowHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (inProgramArrows(x, y)) {
                arrowColours.insert(shown[static_cast<size_t>(y * kWidth + x)]);
                arrowColoursVst2.insert(first[static_cast<size_t>(y * kWidth + x)]);
            }
    EXPECT_GT(arrowColoursVst2.size(), 1u) << "the VST 2 editor draws no arrows";
    EXPECT_EQ(arrowColours.size(), 1u) << "the LV2 UI draws something where the arrows would be";
    gWritten.clear();
    clickUi(56, kStripRowTop + 5);
    clickUi(192, kStripRowTop + 5);
    EXPECT_TRUE(gWritten.empty()) << "a click where the arrows would be wrote to the plug-in";

    // A click on volume step 6: the same edit, as a patch:Set of that step.
    gAutomated = {};
    gWritten.clear();
    clickBoth(60 + 19 * 5 + 8, 30 + 12);
    ASSERT_EQ(gAutomated.index, kEditStep0 + 5);
    std::string property;
    float value = -1.0f;
    ASSERT_TRUE(lastSet(property, value));
    EXPECT_EQ(property, lv2uri::stepParameter(5));
    EXPECT_EQ(value, gAutomated.value);
    EXPECT_EQ(differingFromVst2(vstWindow->pixels(), uiWindow->pixels()), 0u);

    // A click on pattern button 7: the pattern port.
    gWritten.clear();
    clickBoth(398 + 12 * 2 + 4, 37 + 18 + 4);
    bool wrote = false;
    for (const Written& w : gWritten)
        if (w.port == kPortFirstControl + kNumControlPorts - 1 && w.format == 0) {
            float v;
            std::memcpy(&v, w.bytes.data(), sizeof v);
            EXPECT_EQ(v, 7.0f);
            wrote = true;
        }
    EXPECT_TRUE(wrote) << "no write of the pattern port";

    // A port event moves its control as the VST 2 parameter moves the editor's.
    const std::vector<uint32_t> before = uiWindow->pixels();
    setBoth("mix", 90);
    setBoth("mode", 4);
    idleBoth();
    const std::vector<uint32_t> moved = uiWindow->pixels();
    EXPECT_GT(differing(before, moved), 0u);
    EXPECT_EQ(differingFromVst2(vstWindow->pixels(), moved), 0u);

    // The step output moves the marker: step 7 on both, the VST 2 effect by playing it.
    const float step = 7.0f;
    descriptor->port_event(ui, kPortStep, sizeof step, 0, &step);
    gTime = {};
    gTime.sampleRate = 44100.0;
    gTime.tempo = 120.0;
    gTime.ppqPos = (6.0 + 0.5) * 3.0 / kNumSteps;  // inside step 6 (0 to 15) of a three-beat pattern
    gTime.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid;
    std::vector<float> in(16, 0.0f), outL(16), outR(16);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {outL.data(), outR.data()};
    vst->processReplacing(vst, ins, outs, 16);
    idleBoth();
    const std::vector<uint32_t> marked = uiWindow->pixels();
    EXPECT_GT(differing(moved, marked), 0u);
    EXPECT_EQ(differingFromVst2(vstWindow->pixels(), marked), 0u);
}

TEST_F(Lv2Ui, TheZoomThePlugInReportsSizesTheWindowAndTheHostsWithNoEcho) {
    idleBoth(100);
    EXPECT_EQ(widgetHints(), fixedHints(kWidth, kHeight));
    gWritten.clear();
    reportZoom(150);
    idleBoth();
    EXPECT_EQ(widgetSize(), std::make_pair(900, 333));
    EXPECT_EQ(widgetHints(), fixedHints(900, 333));
    EXPECT_EQ(size[0], 900);
    EXPECT_EQ(size[1], 333);
    EXPECT_TRUE(gWritten.empty()) << "the plug-in's own zoom went back to it";
}

TEST_F(Lv2Ui, TheZoomButtonTellsThePlugInOnceAndSizesTheHostsWindow) {
    idleBoth(100);
    gWritten.clear();
    // The 200 button, the last of the three at the strip row's right.
    clickUi(570 + 13, kStripRowTop + 5);
    EXPECT_EQ(zoomsSent(), std::vector<int32_t>{200});
    EXPECT_EQ(gWritten.size(), 1u) << "the zoom is the one message";
    EXPECT_EQ(size[0], 1200);
    EXPECT_EQ(size[1], 444);
    EXPECT_EQ(widgetSize(), std::make_pair(1200, 444));
    EXPECT_EQ(widgetHints(), fixedHints(1200, 444));
}

}  // namespace
