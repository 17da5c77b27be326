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
    void resize(int32_t width, int32_t height) override;

    void mouseDown(const CPoint& where, int32_t buttons = kLeftButtonOnly);
    void mouseMoved(const CPoint& where, int32_t buttons = kLeftButtonOnly);
    void mouseUp(const CPoint& where, int32_t buttons = kLeftButtonOnly);
    void mouseWheel(const CPoint& where, int32_t notches, int32_t buttons = 0);
    void keyDown(char key, int32_t modifiers = 0);
    // Press and release at one point.
    void click(const CPoint& where, int32_t buttons = kLeftButtonOnly);
    // Press at `from`, move in `steps` even steps to `to`, release there.
    void drag(const CPoint& from, const CPoint& to, int32_t steps = 4, int32_t buttons = kLeftButtonOnly);

    // The window system destroys the window (with the host's parent).
    void destroy() { sink_.onWindowGone(); }

    // What the window shows: the frame's pixels as last presented.
    const PixelBuffer& shown() const noexcept { return shown_; }
    int32_t presentCount() const noexcept { return presentCount_; }
    // The size the frame last gave the window (0 x 0 before any resize).
    int32_t resizedWidth() const noexcept { return resizedWidth_; }
    int32_t resizedHeight() const noexcept { return resizedHeight_; }

    static constexpr int32_t kLeftButtonOnly = 1;

private:
    enum class Kind { down, moved, up, wheel, key };
    struct Event {
        Kind kind;
        CPoint where;
        int32_t buttons;
        int32_t notches = 0;
        char key = 0;
    };

    WindowEventSink& sink_;
    std::deque<Event> queue_;
    PixelBuffer shown_;
    int32_t presentCount_ = 0;
    int32_t resizedWidth_ = 0;
    int32_t resizedHeight_ = 0;
};

// A factory for setPlatformWindowFactory: every frame gets an offscreen window.
std::unique_ptr<PlatformWindow> createOffscreenWindow(void* parent, const CRect& size, WindowEventSink& sink);
