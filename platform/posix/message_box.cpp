// Load errors on Linux: a line on standard error always, and a small modal
// X11 box when a display can be opened.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace {

constexpr int kMargin = 16;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kMinWidth = 300;
constexpr int kIconSize = 32;  // the error icon, left of the text

std::vector<std::string> splitLines(const char* text) {
    std::vector<std::string> lines;
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p == '\n' || *p == 0) {
            lines.emplace_back(start, p);
            if (*p == 0) break;
            start = p + 1;
        }
    }
    return lines;
}

class MessageBox {
public:
    MessageBox(Display* display, const char* text) : display_(display), lines_(splitLines(text)) {}

    void run() {
        const int screen = DefaultScreen(display_);
        font_ = XLoadQueryFont(display_, "fixed");
        lineHeight_ = font_ ? font_->ascent + font_->descent + 2 : 14;
        int textWidth = 0;
        for (const std::string& line : lines_) textWidth = std::max(textWidth, measure(line));
        width_ = std::max(kMinWidth, textWidth + 3 * kMargin + kIconSize);
        const int textHeight = std::max(kIconSize, static_cast<int>(lines_.size()) * lineHeight_);
        height_ = kMargin + textHeight + kMargin + kButtonHeight + kMargin;

        const unsigned long white = WhitePixel(display_, screen);
        const unsigned long black = BlackPixel(display_, screen);
        window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, width_, height_, 1, black,
                                      white);
        XStoreName(display_, window_, kLoadErrorCaption);
        setDialogHints(screen);
        XSelectInput(display_, window_, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                                            StructureNotifyMask);
        Atom deleteWindow = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display_, window_, &deleteWindow, 1);
        gc_ = XCreateGC(display_, window_, 0, nullptr);
        XSetForeground(display_, gc_, black);
        if (font_) XSetFont(display_, gc_, font_->fid);
        black_ = black;
        white_ = white;
        XColor exact, red;
        red_ = XAllocNamedColor(display_, DefaultColormap(display_, screen), "red3", &red, &exact) ? red.pixel
                                                                                                   : black;
        XMapRaised(display_, window_);

        bool open = true;
        bool pressedOnButton = false;
        while (open) {
            XEvent event;
            XNextEvent(display_, &event);
            switch (event.type) {
                case Expose:
                    if (event.xexpose.count == 0) draw();
                    break;
                case MapNotify:
                    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
                    break;
                case KeyPress: {
                    const KeySym key = XLookupKeysym(&event.xkey, 0);
                    if (key == XK_Return || key == XK_KP_Enter || key == XK_Escape) open = false;
                    break;
                }
                case ButtonPress:
                    pressedOnButton = onButton(event.xbutton.x, event.xbutton.y);
                    break;
                case ButtonRelease:
                    if (pressedOnButton && onButton(event.xbutton.x, event.xbutton.y)) open = false;
                    pressedOnButton = false;
                    break;
                case ClientMessage:
                    if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) open = false;
                    break;
                case DestroyNotify:
                    open = false;
                    window_ = 0;
                    break;
                default: break;
            }
        }
        XFreeGC(display_, gc_);
        if (window_) XDestroyWindow(display_, window_);
        if (font_) XFreeFont(display_, font_);
        XFlush(display_);
    }

private:
    int measure(const std::string& line) const {
        return font_ ? XTextWidth(font_, line.c_str(), static_cast<int>(line.size()))
                     : static_cast<int>(line.size()) * 7;
    }

    int buttonX() const { return (width_ - kButtonWidth) / 2; }
    int buttonY() const { return height_ - kMargin - kButtonHeight; }
    bool onButton(int x, int y) const {
        return x >= buttonX() && x < buttonX() + kButtonWidth && y >= buttonY() && y < buttonY() + kButtonHeight;
    }

    void setDialogHints(int screen) {
        Atom type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
        Atom dialog = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        XChangeProperty(display_, window_, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&dialog), 1);
        Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
        Atom modal = XInternAtom(display_, "_NET_WM_STATE_MODAL", False);
        XChangeProperty(display_, window_, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&modal), 1);
        // A fixed size, centred on the screen.
        XSizeHints* hints = XAllocSizeHints();
        if (hints) {
            hints->flags = PPosition | PMinSize | PMaxSize;
            hints->x = (DisplayWidth(display_, screen) - width_) / 2;
            hints->y = (DisplayHeight(display_, screen) - height_) / 2;
            hints->min_width = hints->max_width = width_;
            hints->min_height = hints->max_height = height_;
            XSetWMNormalHints(display_, window_, hints);
            XMoveWindow(display_, window_, hints->x, hints->y);
            XFree(hints);
        }
    }

    void draw() {
        XClearWindow(display_, window_);
        XSetForeground(display_, gc_, red_);
        XFillArc(display_, window_, gc_, kMargin, kMargin, kIconSize, kIconSize, 0, 360 * 64);
        XSetForeground(display_, gc_, white_);
        XSetLineAttributes(display_, gc_, 3, LineSolid, CapRound, JoinRound);
        const int a = kMargin + 10, b = kMargin + kIconSize - 10;
        XDrawLine(display_, window_, gc_, a, a, b, b);
        XDrawLine(display_, window_, gc_, a, b, b, a);
        XSetLineAttributes(display_, gc_, 0, LineSolid, CapButt, JoinMiter);
        XSetForeground(display_, gc_, black_);

        const int ascent = font_ ? font_->ascent : 11;
        const int textX = 2 * kMargin + kIconSize;
        int y = kMargin + ascent;
        for (const std::string& line : lines_) {
            XDrawString(display_, window_, gc_, textX, y, line.c_str(), static_cast<int>(line.size()));
            y += lineHeight_;
        }
        XDrawRectangle(display_, window_, gc_, buttonX(), buttonY(), kButtonWidth - 1, kButtonHeight - 1);
        const char label[] = "OK";
        const int labelWidth = measure(label);
        XDrawString(display_, window_, gc_, buttonX() + (kButtonWidth - labelWidth) / 2,
                    buttonY() + (kButtonHeight + ascent) / 2 - 1, label, 2);
        XFlush(display_);
    }

    Display* display_;
    std::vector<std::string> lines_;
    XFontStruct* font_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
    unsigned long black_ = 0, white_ = 0, red_ = 0;
    int lineHeight_ = 14;
    int width_ = kMinWidth;
    int height_ = 100;
};

}  // namespace

void showPlatformLoadError(const char* text) {
    std::fprintf(stderr, "%s: %s\n", kLoadErrorCaption, text);
    std::fflush(stderr);
    if (dialogsDisabled()) return;
    // XOpenDisplay fails at once without $DISPLAY, so a headless host never waits.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    MessageBox(display, text).run();
    XCloseDisplay(display);
}
