// The X11 back-end: a child window of the host's window on an XCB connection
// of the plug-in's own, never the host's. Xlib is not used: its error
// handlers are one per process (ours would replace the host's, and the
// default one ends the process on the first error), while XCB hands every
// error back with the request or as an event, which we drop. Editors opened
// on one thread share one connection, since X servers take only a few
// hundred clients. Events are read in pumpEvents (the editor's idle), never
// waited for.
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "kit/cview.h"
#include "kit/platform_window.h"

namespace {

// One server connection and the events of its windows, sorted by window.
class Connection {
public:
    // The calling thread's connection, opened by the first of its windows;
    // null when the server cannot be reached or refuses another client.
    static std::shared_ptr<Connection> forThisThread();

    ~Connection() { xcb_disconnect(c_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    xcb_connection_t* get() const noexcept { return c_; }
    bool broken() const noexcept { return xcb_connection_has_error(c_) != 0; }
    xcb_screen_t* screen() const noexcept { return screen_; }
    xcb_visualid_t visual() const noexcept { return visual_; }
    bool swapBytes() const noexcept { return swap_; }
    // Largest request in bytes.
    size_t maxRequest() const noexcept { return maxRequest_; }

    // Events of `window` or of its parent wait for that window's pump.
    void add(xcb_window_t window, xcb_window_t parent);
    void remove(xcb_window_t window);
    // Reads what the server sent and returns the oldest event for `window`;
    // false when none waits.
    bool next(xcb_window_t window, xcb_generic_event_t& event);

private:
    explicit Connection(xcb_connection_t* c) : c_(c) {}
    bool setUp();
    void route(const xcb_generic_event_t& event);

    struct Route {
        xcb_window_t window;
        xcb_window_t parent;
        std::deque<xcb_generic_event_t> events;
    };

    xcb_connection_t* c_;
    xcb_screen_t* screen_ = nullptr;
    xcb_visualid_t visual_ = 0;
    bool swap_ = false;
    size_t maxRequest_ = 0;
    std::mutex lock_;  // routes_: a host may idle editors of one thread from another
    std::vector<Route> routes_;
};

std::mutex gConnectionsLock;
std::vector<std::pair<std::thread::id, std::weak_ptr<Connection>>> gConnections;

std::shared_ptr<Connection> Connection::forThisThread() {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> hold(gConnectionsLock);
    std::erase_if(gConnections, [](const auto& entry) { return entry.second.expired(); });
    for (const auto& [thread, weak] : gConnections)
        if (thread == self)
            if (std::shared_ptr<Connection> shared = weak.lock(); shared && !shared->broken()) return shared;

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c) return nullptr;
    std::shared_ptr<Connection> made(new Connection(c));  // disconnects on every path
    if (made->broken() || !made->setUp()) return nullptr;
    gConnections.emplace_back(self, made);
    return made;
}

bool Connection::setUp() {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    screen_ = xcb_setup_roots_iterator(setup).data;
    if (!screen_) return false;

    // Our pixels are 24-bit true colour in 32-bit words, 0x00RRGGBB.
    bool thirtyTwoBitPixels = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == 24) thirtyTwoBitPixels = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    if (!thirtyTwoBitPixels) return false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem && !visual_; xcb_depth_next(&d)) {
        if (d.data->depth != 24) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000u &&
                v.data->green_mask == 0x00FF00u && v.data->blue_mask == 0x0000FFu) {
                visual_ = v.data->visual_id;
                break;
            }
    }
    if (!visual_) return false;

    const uint32_t probe = 1;
    const bool littleEndian = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    swap_ = littleEndian != (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST);
    maxRequest_ = static_cast<size_t>(xcb_get_maximum_request_length(c_)) * 4;
    return maxRequest_ > 0;
}

void Connection::add(xcb_window_t window, xcb_window_t parent) {
    std::lock_guard<std::mutex> hold(lock_);
    routes_.push_back(Route{window, parent, {}});
}

void Connection::remove(xcb_window_t window) {
    std::lock_guard<std::mutex> hold(lock_);
    std::erase_if(routes_, [window](const Route& r) { return r.window == window; });
}

// The window an event is about, for the kinds our windows select.
xcb_window_t windowOf(const xcb_generic_event_t& e) {
    switch (e.response_type & 0x7f) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_MOTION_NOTIFY:
        case XCB_KEY_PRESS: return reinterpret_cast<const xcb_button_press_event_t&>(e).event;
        case XCB_EXPOSE: return reinterpret_cast<const xcb_expose_event_t&>(e).window;
        case XCB_DESTROY_NOTIFY: return reinterpret_cast<const xcb_destroy_notify_event_t&>(e).window;
        default: return 0;
    }
}

void Connection::route(const xcb_generic_event_t& e) {
    const xcb_window_t about = windowOf(e);
    if (about == 0) return;  // errors of requests to windows already gone, and events we did not ask for
    const bool destroyed = (e.response_type & 0x7f) == XCB_DESTROY_NOTIFY;
    for (Route& r : routes_)
        if (r.window == about || (destroyed && r.parent == about)) r.events.push_back(e);
}

bool Connection::next(xcb_window_t window, xcb_generic_event_t& event) {
    std::lock_guard<std::mutex> hold(lock_);
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        route(*e);
        std::free(e);
    }
    for (Route& r : routes_) {
        if (r.window != window) continue;
        if (r.events.empty()) return false;
        event = r.events.front();
        r.events.pop_front();
        return true;
    }
    return false;
}

int32_t buttonsFrom(uint16_t state, xcb_button_t pressedButton) {
    int32_t buttons = 0;
    if ((state & XCB_BUTTON_MASK_1) || pressedButton == XCB_BUTTON_INDEX_1) buttons |= kLButton;
    if ((state & XCB_BUTTON_MASK_2) || pressedButton == XCB_BUTTON_INDEX_2) buttons |= kMButton;
    if ((state & XCB_BUTTON_MASK_3) || pressedButton == XCB_BUTTON_INDEX_3) buttons |= kRButton;
    if (state & XCB_MOD_MASK_SHIFT) buttons |= kShift;
    if (state & XCB_MOD_MASK_CONTROL) buttons |= kControl;
    if (state & XCB_MOD_MASK_1) buttons |= kAlt;
    return buttons;
}

// The window's size as its WM_NORMAL_HINTS, fixed: a host that embeds it
// (suil's GTK wrappers) reads its natural and its smallest and largest size
// there, and without them takes the size the window first had. Waits until
// the server has them: the host reads them on a connection of its own,
// which the server may serve first, as soon as it hears of the new size.
void setSizeHints(xcb_connection_t* c, xcb_window_t window, int32_t width, int32_t height) {
    constexpr uint32_t kMinSize = 1u << 4, kMaxSize = 1u << 5, kBaseSize = 1u << 8;
    const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    // flags, four obsolete fields, min, max, increments, aspects, base, gravity
    const uint32_t hints[18] = {kMinSize | kMaxSize | kBaseSize, 0, 0, 0, 0, w, h, w, h, 0, 0, 0, 0, 0, 0, w, h, 0};
    const xcb_void_cookie_t set = xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, window,
                                                              XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                                                              hints);
    std::free(xcb_request_check(c, set));
}

class X11Window : public PlatformWindow {
public:
    X11Window(std::shared_ptr<Connection> connection, xcb_window_t window, xcb_colormap_t colormap, xcb_gcontext_t gc,
              WindowEventSink& sink)
        : connection_(std::move(connection)), window_(window), colormap_(colormap), gc_(gc), sink_(sink) {}

    ~X11Window() override {
        connection_->remove(window_);
        xcb_connection_t* c = connection_->get();
        // Requests on a window that is already gone fail harmlessly: their
        // errors come back to this connection, which drops them.
        if (!gone_) xcb_destroy_window(c, window_);
        xcb_free_gc(c, gc_);
        xcb_free_colormap(c, colormap_);
        xcb_flush(c);
    }

    void present(const PixelBuffer& pixels, const CRect& area) override {
        if (gone_ || connection_->broken()) return;
        const CRect r = area.intersection(pixels.bounds());
        if (r.isEmpty()) return;
        const size_t rowBytes = static_cast<size_t>(r.width()) * 4;
        constexpr size_t kRequestHeader = 24;
        const size_t rowsPerRequest = std::max<size_t>((connection_->maxRequest() - kRequestHeader) / rowBytes, 1);
        const bool swap = connection_->swapBytes();
        for (int32_t top = r.top; top < r.bottom;) {
            const int32_t rows =
                static_cast<int32_t>(std::min<size_t>(rowsPerRequest, static_cast<size_t>(r.bottom - top)));
            scratch_.resize(static_cast<size_t>(r.width()) * static_cast<size_t>(rows));
            for (int32_t y = 0; y < rows; ++y) {
                const uint32_t* from = pixels.data() + static_cast<size_t>(top + y) * pixels.width() + r.left;
                uint32_t* to = scratch_.data() + static_cast<size_t>(y) * r.width();
                if (!swap) {
                    std::memcpy(to, from, rowBytes);
                } else {
                    for (int32_t x = 0; x < r.width(); ++x) {
                        const uint32_t p = from[x];
                        to[x] = (p >> 24) | ((p >> 8) & 0xFF00u) | ((p << 8) & 0xFF0000u) | (p << 24);
                    }
                }
            }
            xcb_put_image(connection_->get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<uint16_t>(r.width()),
                          static_cast<uint16_t>(rows), static_cast<int16_t>(r.left), static_cast<int16_t>(top), 0, 24,
                          static_cast<uint32_t>(scratch_.size() * 4),
                          reinterpret_cast<const uint8_t*>(scratch_.data()));
            top += rows;
        }
        xcb_flush(connection_->get());
    }

    void pumpEvents() override {
        if (!gone_ && connection_->broken()) lose();
        xcb_generic_event_t e;
        // One event at a time: a handler may pump again from inside (a host
        // running its own loop), and the order stays the server's.
        while (!gone_ && connection_->next(window_, e)) {
            switch (e.response_type & 0x7f) {
                case XCB_BUTTON_PRESS: {
                    const auto& b = reinterpret_cast<const xcb_button_press_event_t&>(e);
                    if (b.detail <= XCB_BUTTON_INDEX_3 && sink_.wantsKeyboard())
                        xcb_set_input_focus(connection_->get(), XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
                    if (b.detail <= XCB_BUTTON_INDEX_3)
                        sink_.onMouseDown(CPoint(b.event_x, b.event_y), buttonsFrom(b.state, b.detail));
                    else if (b.detail == XCB_BUTTON_INDEX_4 || b.detail == XCB_BUTTON_INDEX_5)
                        sink_.onMouseWheel(CPoint(b.event_x, b.event_y), b.detail == XCB_BUTTON_INDEX_4 ? 1 : -1,
                                           buttonsFrom(b.state, 0));
                    break;
                }
                case XCB_BUTTON_RELEASE: {
                    const auto& b = reinterpret_cast<const xcb_button_release_event_t&>(e);
                    if (b.detail <= XCB_BUTTON_INDEX_3) sink_.onMouseUp(CPoint(b.event_x, b.event_y), buttonsFrom(b.state, 0));
                    break;
                }
                case XCB_KEY_PRESS: {
                    const auto& k = reinterpret_cast<const xcb_key_press_event_t&>(e);
                    if (const char key = keyOf(k.detail)) sink_.onKeyDown(key, buttonsFrom(k.state, 0));
                    break;
                }
                case XCB_MOTION_NOTIFY: {
                    const auto& m = reinterpret_cast<const xcb_motion_notify_event_t&>(e);
                    sink_.onMouseMoved(CPoint(m.event_x, m.event_y), buttonsFrom(m.state, 0));
                    break;
                }
                case XCB_EXPOSE: {
                    const auto& x = reinterpret_cast<const xcb_expose_event_t&>(e);
                    sink_.onExpose(CRect(x.x, x.y, x.x + x.width, x.y + x.height));
                    break;
                }
                case XCB_DESTROY_NOTIFY: lose(); break;
                default: break;
            }
        }
    }

    // The key's first keysym as a lower-case letter or digit; 0 for others.
    char keyOf(xcb_keycode_t code) {
        xcb_connection_t* c = connection_->get();
        xcb_get_keyboard_mapping_reply_t* map =
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, code, 1), nullptr);
        if (!map) return 0;
        const xcb_keysym_t sym = map->keysyms_per_keycode ? xcb_get_keyboard_mapping_keysyms(map)[0] : 0;
        std::free(map);
        if (sym >= 'a' && sym <= 'z') return static_cast<char>(sym);
        if (sym >= 'A' && sym <= 'Z') return static_cast<char>(sym - 'A' + 'a');
        if (sym >= '0' && sym <= '9') return static_cast<char>(sym);
        return 0;
    }

    void* nativeHandle() const noexcept override { return reinterpret_cast<void*>(static_cast<uintptr_t>(window_)); }

    void resize(int32_t width, int32_t height) override {
        if (gone_ || connection_->broken() || width <= 0 || height <= 0 || width > UINT16_MAX || height > UINT16_MAX)
            return;
        setSizeHints(connection_->get(), window_, width, height);
        const uint32_t values[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
        xcb_configure_window(connection_->get(), window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(connection_->get());
    }

private:
    void lose() {
        gone_ = true;
        sink_.onWindowGone();
    }

    std::shared_ptr<Connection> connection_;
    xcb_window_t window_;
    xcb_colormap_t colormap_;
    xcb_gcontext_t gc_;
    WindowEventSink& sink_;
    bool gone_ = false;
    std::vector<uint32_t> scratch_;
};

}  // namespace

std::unique_ptr<PlatformWindow> createNativeWindow(void* parent, const CRect& size, WindowEventSink& sink) {
    const auto parentWindow = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(parent));
    if (parentWindow == 0 || reinterpret_cast<uintptr_t>(parent) > UINT32_MAX || size.isEmpty() ||
        size.width() > UINT16_MAX || size.height() > UINT16_MAX)
        return nullptr;
    std::shared_ptr<Connection> connection = Connection::forThisThread();
    if (!connection) return nullptr;
    xcb_connection_t* c = connection->get();

    // Checked requests: a parent that does not exist fails here, reported to
    // this call alone.
    const xcb_colormap_t colormap = xcb_generate_id(c);
    const xcb_window_t window = xcb_generate_id(c);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    if (colormap == static_cast<uint32_t>(-1) || window == static_cast<uint32_t>(-1) || gc == static_cast<uint32_t>(-1))
        return nullptr;
    auto failed = [c](xcb_void_cookie_t cookie) {
        xcb_generic_error_t* error = xcb_request_check(c, cookie);
        std::free(error);
        return error != nullptr;
    };
    if (failed(xcb_create_colormap_checked(c, XCB_COLORMAP_ALLOC_NONE, colormap, parentWindow, connection->visual())))
        return nullptr;
    // Value order follows the mask bits: back pixel, border pixel, event mask, colormap.
    // Keys are selected only by a frame that takes them: an unselected key
    // goes on to the host's window.
    const uint32_t values[] = {
        0, 0,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
            XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_MOTION | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
            (sink.wantsKeyboard() ? uint32_t{XCB_EVENT_MASK_KEY_PRESS} : 0u),
        colormap};
    if (failed(xcb_create_window_checked(c, 24, window, parentWindow, 0, 0, static_cast<uint16_t>(size.width()),
                                         static_cast<uint16_t>(size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                                         connection->visual(),
                                         XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                                         values))) {
        xcb_free_colormap(c, colormap);
        xcb_flush(c);
        return nullptr;
    }
    // The parent's own destruction, too: a host may destroy it before it
    // closes the editor. This selection is our client's alone; the host's
    // stays as it is.
    const uint32_t parentEvents[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_change_window_attributes(c, parentWindow, XCB_CW_EVENT_MASK, parentEvents);
    xcb_create_gc(c, gc, window, 0, nullptr);
    setSizeHints(c, window, size.width(), size.height());
    connection->add(window, parentWindow);
    xcb_map_window(c, window);
    xcb_flush(c);
    return std::make_unique<X11Window>(std::move(connection), window, colormap, gc, sink);
}
