// A window that exists only in memory: for tests and screenshots. Mouse
// events are queued by the caller and delivered by pumpEvents, as a real
// window system delivers them in the editor's idle.
#pragma once

#include <deque>

#include "kit/platform_window.h"

class OffscreenWindow : public PlatformWindow {
public:
    explicit OffscreenWindow(WindowEventSink& sink) noexcept : sink_(sink) {}

    void present(const PixelBuffer& pixels, const CRect& area) override;
    void pumpEvents() override;
    void* nativeHandle() const noexcept override { return nullptr; }

    void mouseDown(const CPoint& where, int32_t buttons = kLeftButtonOnly);
    void mouseMoved(const CPoint& where, int32_t buttons = kLeftButtonOnly);
    void mouseUp(const CPoint& where, int32_t buttons = kLeftButtonOnly);
    // Press and release at one point.
    void click(const CPoint& where, int32_t buttons = kLeftButtonOnly);
    // Press at `from`, move in `steps` even steps to `to`, release there.
    void drag(const CPoint& from, const CPoint& to, int32_t steps = 4, int32_t buttons = kLeftButtonOnly);

    // The window system destroys the window (with the host's parent).
    void destroy() { sink_.onWindowGone(); }

    // What the window shows: the frame's pixels as last presented.
    const PixelBuffer& shown() const noexcept { return shown_; }
    int32_t presentCount() const noexcept { return presentCount_; }

    static constexpr int32_t kLeftButtonOnly = 1;

private:
    enum class Kind { down, moved, up };
    struct Event {
        Kind kind;
        CPoint where;
        int32_t buttons;
    };

    WindowEventSink& sink_;
    std::deque<Event> queue_;
    PixelBuffer shown_;
    int32_t presentCount_ = 0;
};

// A factory for setPlatformWindowFactory: every frame gets an offscreen window.
std::unique_ptr<PlatformWindow> createOffscreenWindow(void* parent, const CRect& size, WindowEventSink& sink);
