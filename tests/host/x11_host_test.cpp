// A demanding host in real X11 windows: the plug-in loaded from its .so, its
// editor opened in a window of ours, and that window destroyed first, the
// editor closed from inside the editor's own calls, editors on several
// threads, many editors at once, the library unloaded before the host's next
// X error. Needs a display; scripts/ci.d/37-host-x11.sh runs it under Xvfb.
#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Bool) that its headers use as names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "vst/aeffect.h"

namespace {

// Before any other Xlib call: the host's windows live on several threads.
const Status kThreadsReady = XInitThreads();

constexpr int kWidth = 600;
constexpr int kHeight = 198;

// The host's own X error handler: every error of the host's connections must
// reach it, also after the plug-in is gone.
std::atomic<int> gHostErrors{0};
int hostErrorHandler(Display*, XErrorEvent*) {
    gHostErrors.fetch_add(1);
    return 0;
}

enum class Reaction { none, close, closeAndReopen, idleThenClose };

// What the host does when the editor calls it; the one effect it reacts for.
struct Reacting {
    AEffect* effect = nullptr;
    void* parent = nullptr;
    int32_t opcode = -1;
    Reaction reaction = Reaction::none;
    bool reacted = false;
};
Reacting gReact;

intptr_t VSTCALLBACK hostCallback(AEffect* effect, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (!effect || effect != gReact.effect || opcode != gReact.opcode || gReact.reacted) return 0;
    gReact.reacted = true;
    auto call = [effect](int32_t op, void* ptr = nullptr) { effect->dispatcher(effect, op, 0, 0, ptr, 0.0f); };
    switch (gReact.reaction) {
        case Reaction::none: break;
        case Reaction::close: call(effEditClose); break;
        case Reaction::closeAndReopen:
            call(effEditClose);
            call(effEditOpen, gReact.parent);
            break;
        case Reaction::idleThenClose:
            call(effEditIdle);
            call(effEditClose);
            break;
    }
    return 1;
}

using Entry = AEffect* (*)(audioMasterCallback);

// The host's side of one X connection and one top-level window.
struct HostWindow {
    Display* dpy = XOpenDisplay(nullptr);
    Window window = 0;

    explicit HostWindow(int height = kHeight) {
        if (!dpy) return;
        window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, kWidth, static_cast<unsigned>(height), 0, 0, 0);
        XMapRaised(dpy, window);
        XSync(dpy, False);
    }
    ~HostWindow() {
        if (!dpy) return;
        if (window) XDestroyWindow(dpy, window);
        XCloseDisplay(dpy);
    }
    void* parent() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window)); }
    void destroy() {
        XDestroyWindow(dpy, window);
        XSync(dpy, False);
        window = 0;
    }
};

class X11Host : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (scripts/ci.d/37-host-x11.sh runs this under Xvfb)";
        ASSERT_NE(kThreadsReady, 0);
        XSetErrorHandler(hostErrorHandler);
        gHostErrors = 0;
        gReact = Reacting{};
        library = dlopen(LUMASLICE_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        entry = reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain"));
        ASSERT_NE(entry, nullptr);
    }
    void TearDown() override {
        gReact = Reacting{};
        if (library) dlclose(library);
        // Nothing the plug-in did may have reached the host's handler.
        EXPECT_EQ(gHostErrors.load(), 0);
    }

    static intptr_t call(AEffect* e, int32_t opcode, void* ptr = nullptr) {
        return e->dispatcher(e, opcode, 0, 0, ptr, 0.0f);
    }
    static void idleFor(AEffect* e, int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            call(e, effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
    }

    void* library = nullptr;
    Entry entry = nullptr;
};

TEST_F(X11Host, HostWindowDestroyedBeforeTheEditorCloses) {
    enum class After { close, idleThenClose, idleAtOnceThenClose, effectClosed };
    for (After after : {After::close, After::idleThenClose, After::idleAtOnceThenClose, After::effectClosed}) {
        HostWindow host;
        ASSERT_NE(host.dpy, nullptr);
        AEffect* e = entry(hostCallback);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(call(e, effEditOpen, host.parent()), 1);
        idleFor(e, 100);
        e->setParameter(e, 0, 0.25f);  // something left to draw
        host.destroy();
        switch (after) {
            case After::close: break;
            case After::idleThenClose: idleFor(e, 100); break;
            case After::idleAtOnceThenClose:
                // Before the server's notice can have arrived: the kick buttons draw.
                for (int i = 0; i < 20; ++i) call(e, effEditIdle);
                break;
            case After::effectClosed: break;
        }
        if (after != After::effectClosed) call(e, effEditClose);
        call(e, effClose);  // closes a still open editor itself
    }
    // The process is still here, and a new editor works.
    HostWindow again;
    AEffect* e = entry(hostCallback);
    ASSERT_EQ(call(e, effEditOpen, again.parent()), 1);
    idleFor(e, 50);
    call(e, effEditClose);
    call(e, effClose);
}

TEST_F(X11Host, TheServerDropsTheEditorsConnection) {
    HostWindow host;
    ASSERT_NE(host.dpy, nullptr);
    AEffect* e = entry(hostCallback);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(call(e, effEditOpen, host.parent()), 1);
    idleFor(e, 50);
    // The editor's window is the only child of ours; killing its client
    // closes the plug-in's connection from the server's side.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(host.dpy, host.window, &root, &parent, &children, &count));
    ASSERT_EQ(count, 1u);
    XKillClient(host.dpy, children[0]);
    XFree(children);
    XSync(host.dpy, False);
    e->setParameter(e, 0, 0.5f);
    idleFor(e, 100);
    call(e, effEditClose);
    // The next editor of this thread gets a new connection.
    ASSERT_EQ(call(e, effEditOpen, host.parent()), 1);
    idleFor(e, 50);
    call(e, effEditClose);
    call(e, effClose);
}

TEST_F(X11Host, EditorClosedFromInsideItsOwnCalls) {
    HostWindow host;
    ASSERT_NE(host.dpy, nullptr);
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(host.dpy, &event, &error, &major, &minor));
    auto moveTo = [&](AEffect* e, int x, int y) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(host.dpy, host.window, DefaultRootWindow(host.dpy), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(host.dpy, -1, rootX, rootY, CurrentTime);
        XFlush(host.dpy);
        idleFor(e, 30);
    };
    auto button = [&](AEffect* e, bool down) {
        XTestFakeButtonEvent(host.dpy, 1, down ? True : False, CurrentTime);
        XFlush(host.dpy);
        idleFor(e, 30);
    };
    struct Gesture {
        const char* what;
        int x1, y1, x2, y2;
    };
    const Gesture gestures[] = {{"step slider drag", 60 + 19 * 3 + 8, 70, 60 + 19 * 3 + 8, 40},
                                {"kick button click", 30, 36, 30, 36},
                                {"pattern button click", 402, 59, 402, 59}};
    for (Reaction reaction : {Reaction::close, Reaction::closeAndReopen, Reaction::idleThenClose})
        for (int32_t opcode : {audioMasterBeginEdit, audioMasterAutomate, audioMasterEndEdit})
            for (const Gesture& g : gestures) {
                AEffect* e = entry(hostCallback);
                ASSERT_NE(e, nullptr);
                ASSERT_EQ(call(e, effEditOpen, host.parent()), 1);
                idleFor(e, 50);
                gReact = Reacting{e, host.parent(), opcode, reaction, false};
                moveTo(e, g.x1, g.y1);
                button(e, true);
                moveTo(e, (g.x1 + g.x2) / 2, (g.y1 + g.y2) / 2);
                moveTo(e, g.x2, g.y2);
                button(e, false);
                idleFor(e, 30);
                gReact = Reacting{};
                call(e, effEditClose);
                call(e, effClose);
            }
}

TEST_F(X11Host, StereoEditorClosedFromInsideTheResizeCallOfItsZoom) {
    void* stereo = dlopen(LUMASLICE_STEREO_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(stereo, nullptr) << dlerror();
    const auto stereoEntry = reinterpret_cast<Entry>(dlsym(stereo, "VSTPluginMain"));
    ASSERT_NE(stereoEntry, nullptr);
    HostWindow host(198 + 24);  // the panel and its strip
    ASSERT_NE(host.dpy, nullptr);
    for (Reaction reaction : {Reaction::close, Reaction::closeAndReopen, Reaction::idleThenClose}) {
        AEffect* e = stereoEntry(hostCallback);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(call(e, effEditOpen, host.parent()), 1);
        idleFor(e, 50);
        gReact = Reacting{e, host.parent(), audioMasterSizeWindow, reaction, false};
        // The 200 % button in the strip, clicked as the server delivers it.
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(host.dpy, host.window, DefaultRootWindow(host.dpy), 570 + 13, 198 + 1 + 5, &rootX, &rootY,
                              &child);
        XTestFakeMotionEvent(host.dpy, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(host.dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(host.dpy, 1, False, CurrentTime);
        XFlush(host.dpy);
        idleFor(e, 100);
        EXPECT_TRUE(gReact.reacted) << static_cast<int>(reaction);
        gReact = Reacting{};
        // Whatever the host did, the editor reports the new size and opens at it.
        ERect* rect = nullptr;
        ASSERT_EQ(e->dispatcher(e, effEditGetRect, 0, 0, &rect, 0.0f), 1);
        EXPECT_EQ(rect->right - rect->left, 1200);
        EXPECT_EQ(rect->bottom - rect->top, 444);
        call(e, effEditClose);
        ASSERT_EQ(call(e, effEditOpen, host.parent()), 1);
        idleFor(e, 30);
        call(e, effEditClose);
        call(e, effClose);
    }
    dlclose(stereo);
}

TEST_F(X11Host, EditorsOnTwoThreadsThenTheLibraryIsUnloaded) {
    constexpr int kRounds = 100;
    std::atomic<int> opened{0};
    auto run = [&] {
        HostWindow host;
        ASSERT_NE(host.dpy, nullptr);
        for (int round = 0; round < kRounds; ++round) {
            AEffect* e = entry(hostCallback);
            ASSERT_NE(e, nullptr);
            if (call(e, effEditOpen, host.parent()) == 1) opened.fetch_add(1);
            for (int i = 0; i < 3; ++i) {
                e->setParameter(e, 0, static_cast<float>(i) / 3.0f);
                call(e, effEditIdle);
            }
            call(e, effEditClose);
            call(e, effClose);
        }
    };
    std::thread a(run), b(run);
    a.join();
    b.join();
    EXPECT_EQ(opened.load(), 2 * kRounds);

    dlclose(library);
    library = nullptr;
    // The host's own handler is still the one in charge, and it hears the
    // host's next error.
    EXPECT_EQ(XSetErrorHandler(hostErrorHandler), hostErrorHandler);
    HostWindow host;
    ASSERT_NE(host.dpy, nullptr);
    XDestroyWindow(host.dpy, static_cast<Window>(0x7ffffff0));
    XSync(host.dpy, False);
    EXPECT_EQ(gHostErrors.exchange(0), 1);
}

// How many clients the server takes, when the script set a low limit.
int serverClientLimit() {
    const char* text = std::getenv("LUMASLICE_TEST_MAX_CLIENTS");
    return text && *text ? std::atoi(text) : 0;
}

TEST_F(X11Host, ManyEditorsOnOneThreadShareOneConnection) {
    // More editors than the server takes clients, when it was started with a low limit.
    const int limit = serverClientLimit();
    const int count = limit > 0 ? limit + 8 : 40;
    HostWindow host;
    ASSERT_NE(host.dpy, nullptr);
    std::vector<AEffect*> effects;
    for (int n = 0; n < count; ++n) {
        AEffect* e = entry(hostCallback);
        ASSERT_NE(e, nullptr);
        effects.push_back(e);
        EXPECT_EQ(call(e, effEditOpen, host.parent()), 1) << "editor " << n;
    }
    for (AEffect* e : effects) call(e, effEditIdle);
    for (AEffect* e : effects) {
        call(e, effEditClose);
        call(e, effClose);
    }
}

TEST_F(X11Host, EditorsSharingAConnectionGetTheirOwnEvents) {
    HostWindow first, second;
    ASSERT_NE(first.dpy, nullptr);
    ASSERT_NE(second.dpy, nullptr);
    XMoveWindow(second.dpy, second.window, 0, kHeight + 40);
    XSync(second.dpy, False);
    AEffect* a = entry(hostCallback);
    AEffect* b = entry(hostCallback);
    ASSERT_EQ(call(a, effEditOpen, first.parent()), 1);
    ASSERT_EQ(call(b, effEditOpen, second.parent()), 1);
    auto idleBoth = [&](int times) {
        for (int i = 0; i < times; ++i) {
            call(a, effEditIdle);
            call(b, effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    auto clickIn = [&](HostWindow& w, int x, int y) {
        int rootX = 0, rootY = 0;
        Window child;
        XTranslateCoordinates(w.dpy, w.window, DefaultRootWindow(w.dpy), x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(w.dpy, -1, rootX, rootY, CurrentTime);
        XTestFakeButtonEvent(w.dpy, 1, True, CurrentTime);
        XTestFakeButtonEvent(w.dpy, 1, False, CurrentTime);
        XFlush(w.dpy);
        idleBoth(10);
    };
    idleBoth(10);
    clickIn(second, 398 + 4, 55 + 4);  // pattern 5 of the second editor only
    EXPECT_FLOAT_EQ(b->getParameter(b, 7), 5.0f / 9.0f);
    EXPECT_EQ(a->getParameter(a, 7), 0.0f);
    // The first host window goes; the second editor keeps working.
    first.destroy();
    idleBoth(10);
    clickIn(second, 398 + 12 + 4, 37 + 4);  // pattern 1
    EXPECT_FLOAT_EQ(b->getParameter(b, 7), 1.0f / 9.0f);
    EXPECT_EQ(a->getParameter(a, 7), 0.0f);
    for (AEffect* e : {a, b}) {
        call(e, effEditClose);
        call(e, effClose);
    }
}

TEST_F(X11Host, MoreWindowThreadsThanTheServerTakesFailCleanly) {
    const int limit = serverClientLimit();
    if (limit == 0) GTEST_SKIP() << "needs a server with a known client limit (LUMASLICE_TEST_MAX_CLIENTS)";
    HostWindow host;
    ASSERT_NE(host.dpy, nullptr);
    const int count = limit + 8;
    std::atomic<int> opened{0}, refused{0}, done{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
    for (int n = 0; n < count; ++n)
        threads.emplace_back([&] {
            AEffect* e = entry(hostCallback);
            if (call(e, effEditOpen, host.parent()) == 1) opened.fetch_add(1);
            else refused.fetch_add(1);
            done.fetch_add(1);
            while (!release.load()) {
                call(e, effEditIdle);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            call(e, effEditClose);
            call(e, effClose);
        });
    while (done.load() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    release = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(opened.load() + refused.load(), count);
    EXPECT_GT(refused.load(), 0);
    EXPECT_GT(opened.load(), limit / 2);
    // With the connections closed, a new editor opens.
    AEffect* e = entry(hostCallback);
    EXPECT_EQ(call(e, effEditOpen, host.parent()), 1);
    call(e, effEditClose);
    call(e, effClose);
}

}  // namespace
