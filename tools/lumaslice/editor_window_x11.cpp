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
        XSync(display_, False);
    }
    ~X11Window() override {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    void* parent() const override { return reinterpret_cast<void*>(static_cast<uintptr_t>(window_)); }
    void resize(int width, int height) override {
        if (width > 0 && height > 0) XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display_, False);
    }
    void pump() override {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }

private:
    Display* display_;
    Window window_;
};

}  // namespace

std::unique_ptr<EditorWindow> EditorWindow::create(int width, int height) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    Display* display = XOpenDisplay(name);
    if (!display) return nullptr;
    return std::make_unique<X11Window>(display, width, height);
}
