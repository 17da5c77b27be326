/*
 * Gives the tool a plain X11 window for a plug-in editor and plays mouse input into it. create()
 * opens the display and hands it to X11Window, which owns both connection and window until its
 * destructor. The editor is expected to make its own window as a child of parent(); sendMouse
 * looks that child up afresh on each call, so it works only once the editor is open.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>

#include "tools/lumaslice/editor_window.h"

namespace {

class X11Window final : public EditorWindow {
public:
    X11Window(Display* display, int width, int height) : display_(display) {
        int screen = DefaultScreen(display_);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, BlackPixel(display_, screen),
                                      BlackPixel(display_, screen));
        XStoreName(display_, window_, "lumaslice validate");
        XMapWindow(display_, window_);
        // Waits until the server has made the window, so that its id is already valid for a client
        // on another connection.
        XSync(display_, False);
    }
    ~X11Window() override {
        // The window goes first, since destroying it needs the open connection.
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    // The pointer carries the X window id itself, not an address, and must not be dereferenced.
    void* parent() const override { return reinterpret_cast<void*>(static_cast<uintptr_t>(window_)); }
    void resize(int width, int height) override {
        if (width > 0 && height > 0) XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display_, False);
    }
    void pump() override {
        // Events are taken off the queue and dropped; testing XPending first keeps XNextEvent from
        // blocking.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

    bool sendMouse(Mouse action, int x, int y) override {
        // The editor's window: the topmost child of ours.
        Window root = 0, parentOfOurs = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display_, window_, &root, &parentOfOurs, &children, &count)) return false;
        // XQueryTree lists children from bottom to top, so the last is the topmost. With no child
        // yet, target stays 0 and the call fails below.
        const Window target = count > 0 ? children[count - 1] : 0;
        if (children) XFree(children);
        if (!target) return false;
        int tx = x, ty = y;
        Window child = 0;
        // Event coordinates are relative to the receiving window: with the child at (10, 20), a
        // click at (50, 50) becomes (40, 30).
        XTranslateCoordinates(display_, window_, target, x, y, &tx, &ty, &child);
        XEvent e{};
        long mask = 0;
        if (action == Mouse::move) {
            e.xmotion.type = MotionNotify;
            e.xmotion.state = Button1Mask;
            e.xmotion.x = tx;
            e.xmotion.y = ty;
            mask = PointerMotionMask | ButtonMotionMask | Button1MotionMask;
        } else {
            e.xbutton.type = action == Mouse::press ? ButtonPress : ButtonRelease;
            e.xbutton.button = Button1;
            // X reports the buttons as they were just before the event, so a press carries none
            // and a release carries button 1.
            e.xbutton.state = action == Mouse::press ? 0 : Button1Mask;
            e.xbutton.x = tx;
            e.xbutton.y = ty;
            e.xbutton.same_screen = True;
            mask = action == Mouse::press ? ButtonPressMask : ButtonReleaseMask;
        }
        e.xany.display = display_;
        e.xany.window = target;
        // Motion and button events share the layout of these fields, so writing through xbutton
        // serves both.
        e.xbutton.root = root;
        e.xbutton.subwindow = 0;
        e.xbutton.time = CurrentTime;
        e.xbutton.x_root = x;
        e.xbutton.y_root = y;
        // With propagation on, the event passes up to an ancestor if no client selected it on the
        // target. A nonzero result means it was sent, not that the editor acted on it.
        const Status sent = XSendEvent(display_, target, True, mask, &e);
        XSync(display_, False);
        return sent != 0;
    }

private:
    Display* display_;
    Window window_;
};

}  // namespace

std::unique_ptr<EditorWindow> EditorWindow::create(int width, int height) {
    const char* name = std::getenv("DISPLAY");
    // An unset or empty DISPLAY counts as having no display, and the caller gets null.
    if (!name || !*name) return nullptr;
    Display* display = XOpenDisplay(name);
    if (!display) return nullptr;
    return std::make_unique<X11Window>(display, width, height);
}
