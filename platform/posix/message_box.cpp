// Load errors on Linux: a line on standard error always, and a small modal
// X11 box when a display can be reached. The box has an XCB connection of its
// own and no Xlib: Xlib's default handlers would end the host's process when
// the server goes away, while XCB just stops delivering events. The kit's
// software drawing paints it.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/draw_context.h"
#include "platform/message_box.h"
#include "platform/posix/xcb_pixels.h"

namespace {

constexpr int32_t kMargin = 16;
constexpr int32_t kButtonWidth = 80;
constexpr int32_t kButtonHeight = 26;
constexpr int32_t kMinWidth = 300;
constexpr int32_t kIconSize = 32;  // the error icon, left of the text
constexpr int32_t kLineGap = 2;

constexpr CColor kPaperColor{255, 255, 255, 0};
constexpr CColor kInkColor{0, 0, 0, 0};
constexpr CColor kIconColor{205, 0, 0, 0};

// Keysyms of the keys that close the box.
constexpr xcb_keysym_t kReturnKey = 0xff0d;
constexpr xcb_keysym_t kKeypadEnterKey = 0xff8d;
constexpr xcb_keysym_t kEscapeKey = 0xff1b;

// WM_NORMAL_HINTS flags, and the property's length in 32-bit words.
constexpr uint32_t kProgramPosition = 1u << 2;
constexpr uint32_t kProgramMinSize = 1u << 4;
constexpr uint32_t kProgramMaxSize = 1u << 5;
constexpr uint32_t kSizeHintsWords = 18;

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

// Squared distance from (x, y) to the segment from (ax, ay) to (bx, by).
double squaredDistanceToSegment(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    const double ex = x - (ax + t * dx), ey = y - (ay + t * dy);
    return ex * ex + ey * ey;
}

// A red disc with a white cross of two round-ended strokes.
void drawErrorIcon(PixelBuffer& pixels, int32_t left, int32_t top) {
    constexpr double kRadius = kIconSize / 2.0;
    constexpr double kStrokeHalfWidth = 1.5;
    constexpr double kCrossInset = 10.0;
    constexpr double a = kCrossInset, b = kIconSize - kCrossInset;
    for (int32_t y = 0; y < kIconSize; ++y)
        for (int32_t x = 0; x < kIconSize; ++x) {
            const double px = x + 0.5, py = y + 0.5;  // pixel centres
            if ((px - kRadius) * (px - kRadius) + (py - kRadius) * (py - kRadius) > kRadius * kRadius) continue;
            const double nearest =
                std::min(squaredDistanceToSegment(px, py, a, a, b, b), squaredDistanceToSegment(px, py, a, b, b, a));
            const bool cross = nearest <= kStrokeHalfWidth * kStrokeHalfWidth;
            pixels.setPixel(left + x, top + y, toPixel(cross ? kPaperColor : kIconColor));
        }
}

class MessageBox {
public:
    MessageBox(xcb_connection_t* c, xcb_screen_t* screen, xcb_visualid_t visual, const char* text)
        : c_(c), screen_(screen), visual_(visual), lines_(splitLines(text)) {}

    void run() {
        layOut();
        paint();
        if (createWindow()) loop();
        // Requests on what was never made or is gone fail harmlessly: their
        // errors come back to this connection, which ends here.
        if (window_) xcb_destroy_window(c_, window_);
        xcb_free_gc(c_, gc_);
        xcb_free_colormap(c_, colormap_);
        xcb_flush(c_);
    }

private:
    const FontFace& face() const { return kSmallSansFace; }
    int32_t lineHeight() const { return face().ascent + face().descent + kLineGap; }

    void layOut() {
        int32_t textWidth = 0;
        for (const std::string& line : lines_) textWidth = std::max(textWidth, face().textWidth(line.c_str()));
        width_ = std::max(kMinWidth, textWidth + 3 * kMargin + kIconSize);
        const int32_t textHeight = std::max(kIconSize, static_cast<int32_t>(lines_.size()) * lineHeight());
        height_ = kMargin + textHeight + kMargin + kButtonHeight + kMargin;
        button_ = CRect((width_ - kButtonWidth) / 2, height_ - kMargin - kButtonHeight,
                        (width_ - kButtonWidth) / 2 + kButtonWidth, height_ - kMargin);
    }

    void paint() {
        pixels_ = PixelBuffer(width_, height_, toPixel(kPaperColor));
        drawErrorIcon(pixels_, kMargin, kMargin);
        CDrawContext context(pixels_);
        const int32_t textLeft = 2 * kMargin + kIconSize;
        int32_t top = kMargin;
        for (const std::string& line : lines_) {
            context.drawString(line.c_str(), CRect(textLeft, top, width_ - kMargin, top + lineHeight()), kLeftText,
                               face(), kInkColor);
            top += lineHeight();
        }
        context.frameRect(button_, kInkColor);
        context.drawString("OK", button_, kCenterText, face(), kInkColor);
    }

    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }

    void setAtomProperty(const char* property, const char* value) {
        const xcb_atom_t a = atom(value);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom(property), XCB_ATOM_ATOM, 32, 1, &a);
    }

    bool createWindow() {
        colormap_ = xcb_generate_id(c_);
        window_ = xcb_generate_id(c_);
        gc_ = xcb_generate_id(c_);
        // Checked: a box whose window was never made would wait for events forever.
        const auto failed = [this](xcb_void_cookie_t cookie) {
            xcb_generic_error_t* error = xcb_request_check(c_, cookie);
            std::free(error);
            return error != nullptr;
        };
        if (failed(xcb_create_colormap_checked(c_, XCB_COLORMAP_ALLOC_NONE, colormap_, screen_->root, visual_)))
            return false;
        // Value order follows the mask bits: back pixel, border pixel, event mask, colormap.
        const uint32_t values[] = {toPixel(kPaperColor), toPixel(kInkColor),
                                   XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                       XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                                   colormap_};
        const int32_t x = (screen_->width_in_pixels - width_) / 2;
        const int32_t y = (screen_->height_in_pixels - height_) / 2;
        if (failed(xcb_create_window_checked(c_, 24, window_, screen_->root, static_cast<int16_t>(x),
                                             static_cast<int16_t>(y), static_cast<uint16_t>(width_),
                                             static_cast<uint16_t>(height_), 1, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_,
                                             XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK |
                                                 XCB_CW_COLORMAP,
                                             values))) {
            window_ = 0;
            return false;
        }
        xcb_create_gc(c_, gc_, window_, 0, nullptr);

        const auto captionLength = static_cast<uint32_t>(std::strlen(kLoadErrorCaption));
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, captionLength,
                            kLoadErrorCaption);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            captionLength, kLoadErrorCaption);
        deleteWindow_ = atom("WM_DELETE_WINDOW");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, 32, 1,
                            &deleteWindow_);
        setAtomProperty("_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG");
        setAtomProperty("_NET_WM_STATE", "_NET_WM_STATE_MODAL");
        // A fixed size, centred on the screen.
        uint32_t hints[kSizeHintsWords] = {};
        hints[0] = kProgramPosition | kProgramMinSize | kProgramMaxSize;
        hints[1] = static_cast<uint32_t>(x);
        hints[2] = static_cast<uint32_t>(y);
        hints[5] = hints[7] = static_cast<uint32_t>(width_);
        hints[6] = hints[8] = static_cast<uint32_t>(height_);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                            kSizeHintsWords, hints);

        xcb_map_window(c_, window_);
        return xcb_flush(c_) > 0;
    }

    // The first keysym of a key, as the box reads keys.
    xcb_keysym_t keysymOf(xcb_keycode_t code) {
        xcb_get_keyboard_mapping_reply_t* map =
            xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, code, 1), nullptr);
        if (!map) return 0;
        const xcb_keysym_t sym = map->keysyms_per_keycode ? xcb_get_keyboard_mapping_keysyms(map)[0] : 0;
        std::free(map);
        return sym;
    }

    bool onButton(int32_t x, int32_t y) const { return button_.pointInside(CPoint(x, y)); }

    // Until the box is closed, or the connection is lost: then no event comes
    // any more and the box just returns.
    void loop() {
        bool pressedOnButton = false;
        for (bool open = true; open;) {
            xcb_generic_event_t* event = xcb_wait_for_event(c_);
            if (!event) return;
            switch (event->response_type & 0x7f) {
                case XCB_EXPOSE: {
                    const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
                    putPixels(c_, window_, gc_, pixels_, CRect(e->x, e->y, e->x + e->width, e->y + e->height));
                    xcb_flush(c_);
                    break;
                }
                case XCB_MAP_NOTIFY:
                    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
                    xcb_flush(c_);
                    break;
                case XCB_KEY_PRESS: {
                    const xcb_keysym_t key = keysymOf(reinterpret_cast<const xcb_key_press_event_t*>(event)->detail);
                    if (key == kReturnKey || key == kKeypadEnterKey || key == kEscapeKey) open = false;
                    break;
                }
                case XCB_BUTTON_PRESS: {
                    const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(event);
                    pressedOnButton = onButton(e->event_x, e->event_y);
                    break;
                }
                case XCB_BUTTON_RELEASE: {
                    const auto* e = reinterpret_cast<const xcb_button_release_event_t*>(event);
                    if (pressedOnButton && onButton(e->event_x, e->event_y)) open = false;
                    pressedOnButton = false;
                    break;
                }
                case XCB_CLIENT_MESSAGE:
                    if (reinterpret_cast<const xcb_client_message_event_t*>(event)->data.data32[0] == deleteWindow_)
                        open = false;
                    break;
                case XCB_DESTROY_NOTIFY:
                    if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window_) {
                        open = false;
                        window_ = 0;
                    }
                    break;
                default: break;  // errors too: the box has nothing to undo
            }
            std::free(event);
        }
    }

    xcb_connection_t* c_;
    xcb_screen_t* screen_;
    xcb_visualid_t visual_;
    std::vector<std::string> lines_;
    PixelBuffer pixels_;
    CRect button_;
    int32_t width_ = kMinWidth;
    int32_t height_ = 0;
    xcb_window_t window_ = 0;
    xcb_colormap_t colormap_ = 0;
    xcb_gcontext_t gc_ = 0;
    xcb_atom_t deleteWindow_ = XCB_ATOM_NONE;
};

xcb_screen_t* screenOf(xcb_connection_t* c, int number) {
    for (auto s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem; xcb_screen_next(&s), --number)
        if (number == 0) return s.data;
    return nullptr;
}

}  // namespace

void showPlatformLoadError(const char* text) {
    std::fprintf(stderr, "%s: %s\n", kLoadErrorCaption, text);
    std::fflush(stderr);
    if (dialogsDisabled()) return;
    // Without $DISPLAY the connection fails at once, so a headless host never waits.
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c) == 0) {
        xcb_screen_t* screen = screenOf(c, screenNumber);
        // A server without our pixel format gets the standard error line alone.
        if (const xcb_visualid_t visual = screen ? findPixelVisual(c, screen) : 0)
            MessageBox(c, screen, visual, text).run();
    }
    xcb_disconnect(c);
}
