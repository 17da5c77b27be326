// The X11 back-end: a child window of the host's window on a Display
// connection of its own, so that the host's connection and ours never share
// state. Events are read in pumpEvents (the editor's idle), never waited for.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>

#include "kit/cview.h"
#include "kit/platform_window.h"

namespace {

// Set while a request that may fail is checked with XSync.
bool gRequestFailed = false;
int recordError(Display*, XErrorEvent*) {
    gRequestFailed = true;
    return 0;
}

int32_t buttonsFrom(unsigned int state, unsigned int pressedButton) {
    int32_t buttons = 0;
    if ((state & Button1Mask) || pressedButton == Button1) buttons |= kLButton;
    if ((state & Button2Mask) || pressedButton == Button2) buttons |= kMButton;
    if ((state & Button3Mask) || pressedButton == Button3) buttons |= kRButton;
    if (state & ShiftMask) buttons |= kShift;
    if (state & ControlMask) buttons |= kControl;
    if (state & Mod1Mask) buttons |= kAlt;
    return buttons;
}

bool littleEndianHost() {
    const uint32_t probe = 1;
    return *reinterpret_cast<const unsigned char*>(&probe) == 1;
}

class X11Window : public PlatformWindow {
public:
    X11Window(Display* display, ::Window window, Colormap colormap, Visual* visual, int depth, WindowEventSink& sink)
        : display_(display), window_(window), colormap_(colormap), visual_(visual), depth_(depth), sink_(sink) {
        gc_ = XCreateGC(display_, window_, 0, nullptr);
    }

    ~X11Window() override {
        XFreeGC(display_, gc_);
        XDestroyWindow(display_, window_);
        XFreeColormap(display_, colormap_);
        XSync(display_, False);
        XCloseDisplay(display_);
    }

    void present(const PixelBuffer& pixels, const CRect& area) override {
        const CRect r = area.intersection(pixels.bounds());
        if (r.isEmpty()) return;
        // The image only borrows the frame's pixels (0x00RRGGBB words).
        XImage* image = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                                     reinterpret_cast<char*>(const_cast<uint32_t*>(pixels.data())),
                                     static_cast<unsigned>(pixels.width()), static_cast<unsigned>(pixels.height()), 32,
                                     pixels.width() * 4);
        if (!image) return;
        image->byte_order = littleEndianHost() ? LSBFirst : MSBFirst;
        XPutImage(display_, window_, gc_, image, r.left, r.top, r.left, r.top, static_cast<unsigned>(r.width()),
                  static_cast<unsigned>(r.height()));
        image->data = nullptr;
        XDestroyImage(image);
        XFlush(display_);
    }

    void pumpEvents() override {
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            switch (e.type) {
                case ButtonPress:
                    if (e.xbutton.button <= Button3)
                        sink_.onMouseDown(CPoint(e.xbutton.x, e.xbutton.y), buttonsFrom(e.xbutton.state, e.xbutton.button));
                    break;
                case ButtonRelease:
                    if (e.xbutton.button <= Button3)
                        sink_.onMouseUp(CPoint(e.xbutton.x, e.xbutton.y), buttonsFrom(e.xbutton.state, 0));
                    break;
                case MotionNotify:
                    sink_.onMouseMoved(CPoint(e.xmotion.x, e.xmotion.y), buttonsFrom(e.xmotion.state, 0));
                    break;
                case Expose:
                    sink_.onExpose(CRect(e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width,
                                         e.xexpose.y + e.xexpose.height));
                    break;
                default: break;
            }
        }
    }

    void* nativeHandle() const noexcept override { return reinterpret_cast<void*>(static_cast<uintptr_t>(window_)); }

private:
    Display* display_;
    ::Window window_;
    Colormap colormap_;
    Visual* visual_;
    int depth_;
    WindowEventSink& sink_;
    GC gc_;
};

}  // namespace

std::unique_ptr<PlatformWindow> createNativeWindow(void* parent, const CRect& size, WindowEventSink& sink) {
    const auto parentWindow = static_cast<::Window>(reinterpret_cast<uintptr_t>(parent));
    if (parentWindow == 0 || size.isEmpty()) return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;

    // Our pixels are 24-bit true colour in 32-bit words.
    const int screen = DefaultScreen(display);
    XVisualInfo wanted{};
    wanted.screen = screen;
    wanted.depth = 24;
    wanted.c_class = TrueColor;
    wanted.red_mask = 0xFF0000;
    wanted.green_mask = 0x00FF00;
    wanted.blue_mask = 0x0000FF;
    int count = 0;
    XVisualInfo* found = XGetVisualInfo(
        display, VisualScreenMask | VisualDepthMask | VisualClassMask | VisualRedMaskMask | VisualGreenMaskMask |
                     VisualBlueMaskMask,
        &wanted, &count);
    if (!found || count == 0) {
        if (found) XFree(found);
        XCloseDisplay(display);
        return nullptr;
    }
    Visual* visual = found[0].visual;
    const int depth = found[0].depth;
    XFree(found);

    // A parent that does not exist must fail here rather than end the host:
    // Xlib's default error handler exits the process.
    XSync(display, False);
    gRequestFailed = false;
    XErrorHandler previous = XSetErrorHandler(recordError);
    XSetWindowAttributes attributes{};
    attributes.colormap = XCreateColormap(display, parentWindow, visual, AllocNone);
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    attributes.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ButtonMotionMask;
    const ::Window window = XCreateWindow(
        display, parentWindow, 0, 0, static_cast<unsigned>(size.width()), static_cast<unsigned>(size.height()), 0, depth,
        InputOutput, visual, CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
    XMapWindow(display, window);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (gRequestFailed) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11Window>(display, window, attributes.colormap, visual, depth, sink);
}
