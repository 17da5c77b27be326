// Load errors on Linux: the standard error line, and the X11 box, which must
// close on its OK button, Enter and Escape, and return (not end the process)
// when its connection to the server is lost. The box tests need an X server
// (scripts/ci.d runs them under Xvfb) and are skipped without one.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "platform/message_box.h"

namespace {

const char kText[] = "Lumaslice preset file QHV-Lumaslice-default.fxb could not be opened.\nPlease backup and reinstall.";

struct Environment {
    std::string name;
    std::optional<std::string> old;
    Environment(const char* n, const char* value) : name(n) {
        if (const char* v = std::getenv(n)) old = v;
        if (value) ::setenv(n, value, 1);
        else ::unsetenv(n);
    }
    ~Environment() {
        if (old) ::setenv(name.c_str(), old->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
};

TEST(LoadErrorMessage, StandardErrorLineAndNoWaitWithoutDisplay) {
    Environment display("DISPLAY", nullptr);
    Environment dialogs("LUMASLICE_NO_DIALOGS", nullptr);
    ::testing::internal::CaptureStderr();
    auto shown = std::async(std::launch::async, [] { showPlatformLoadError(kText); });
    const bool returned = shown.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(returned) << "blocked without a display";
    EXPECT_EQ(err, std::string("Lumaslice: Load Error: ") + kText + "\n");
}

TEST(LoadErrorMessage, SinkReplacesTheBox) {
    static std::string caught;
    setLoadErrorSink([](const char* text) { caught = text; });
    showLoadError("first");
    setLoadErrorSink(nullptr);
    EXPECT_EQ(caught, "first");
}

// Finds the box among the top-level windows by its caption.
Window findBox(Display* display) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, kLoadErrorCaption) == 0) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

void sendKey(Display* display, Window box, KeySym key) {
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = display;
    event.xkey.window = box;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.keycode = XKeysymToKeycode(display, key);
    event.xkey.same_screen = True;
    XSendEvent(display, box, True, KeyPressMask, &event);
}

void clickAt(Display* display, Window box, int x, int y) {
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = box;
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.button = Button1;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.same_screen = True;
        XSendEvent(display, box, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
}

class X11Box : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        if (!display) GTEST_SKIP() << "no X display";
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }

    // Shows the box on another thread, lets act close it, and tells whether it closed.
    bool closesOn(const std::function<void(Window, int width, int height)>& act) {
        Environment dialogs("LUMASLICE_NO_DIALOGS", nullptr);
        auto shown = std::async(std::launch::async, [] { showPlatformLoadError(kText); });
        Window box = 0;
        for (int tries = 0; tries < 500 && !box; ++tries) {
            box = findBox(display);
            if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_NE(box, 0u) << "box did not appear";
        XWindowAttributes attributes{};
        if (box) {
            // Let it map and draw before it is used.
            for (int tries = 0; tries < 200 && attributes.map_state != IsViewable; ++tries) {
                XGetWindowAttributes(display, box, &attributes);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            act(box, attributes.width, attributes.height);
            XFlush(display);
        }
        const bool closed = shown.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!closed && box) {  // never leave the box waiting
            XDestroyWindow(display, box);
            XFlush(display);
        }
        shown.wait();
        return closed;
    }

    Display* display = nullptr;
};

TEST_F(X11Box, ClosesOnEnterEscapeAndOk) {
    EXPECT_TRUE(closesOn([&](Window box, int, int) { sendKey(display, box, XK_Return); })) << "Enter";
    EXPECT_TRUE(closesOn([&](Window box, int, int) { sendKey(display, box, XK_KP_Enter); })) << "keypad Enter";
    EXPECT_TRUE(closesOn([&](Window box, int, int) { sendKey(display, box, XK_Escape); })) << "Escape";
    // OK sits centred at the bottom.
    EXPECT_TRUE(closesOn([&](Window box, int w, int h) { clickAt(display, box, w / 2, h - 16 - 13); })) << "OK";
}

TEST_F(X11Box, StaysOpenForOtherKeysAndClicksBesideOk) {
    EXPECT_FALSE(closesOn([&](Window box, int, int) {
        sendKey(display, box, XK_space);
        clickAt(display, box, 5, 5);
    }));
}

TEST_F(X11Box, ReturnsWhenTheServerDropsItsConnection) {
    // Killing the box's client closes its connection, as a server that ends
    // would; the process (this test) must go on.
    EXPECT_TRUE(closesOn([&](Window box, int, int) { XKillClient(display, box); }));
    XSync(display, False);
    // A later box opens a connection of its own and works as before.
    EXPECT_TRUE(closesOn([&](Window box, int, int) { sendKey(display, box, XK_Escape); }));
}

}  // namespace
