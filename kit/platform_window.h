// The seam between the kit and a window system. A back-end only shows the
// frame's pixels and delivers mouse events; everything else is the kit's.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/geometry.h"
#include "kit/pixel_buffer.h"

// Receives the window's events; the frame implements it.
class WindowEventSink {
public:
    virtual ~WindowEventSink() = default;
    virtual void onMouseDown(const CPoint& where, int32_t buttons) = 0;
    virtual void onMouseMoved(const CPoint& where, int32_t buttons) = 0;
    virtual void onMouseUp(const CPoint& where, int32_t buttons) = 0;
    // Wheel notches: positive away from the user.
    virtual void onMouseWheel(const CPoint& /*where*/, int32_t /*notches*/, int32_t /*buttons*/) {}
    // A key pressed while the window has the keyboard: its character in
    // lower case (letters and digits), with the modifier flags of the buttons.
    virtual void onKeyDown(char /*key*/, int32_t /*modifiers*/) {}
    // True: a click in the window takes the keyboard for it.
    virtual bool wantsKeyboard() const { return false; }
    // The window system lost this part of the picture.
    virtual void onExpose(const CRect& area) = 0;
    // The window no longer exists (the host destroyed it or its parent):
    // nothing is shown any more.
    virtual void onWindowGone() = 0;
};

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;
    // Shows `area` of `pixels` (the frame's whole picture) in the window.
    virtual void present(const PixelBuffer& pixels, const CRect& area) = 0;
    // Delivers the events that arrived since the last call; never blocks.
    virtual void pumpEvents() = 0;
    // The window system's handle of the window (null offscreen).
    virtual void* nativeHandle() const noexcept = 0;
    // The frame's picture changed size; the window follows it (the host
    // resizes its own parent window).
    virtual void resize(int32_t width, int32_t height) = 0;
};

// Makes the window of a frame of `size` inside `parent`; null on failure.
using PlatformWindowFactory = std::unique_ptr<PlatformWindow> (*)(void* parent, const CRect& size,
                                                                  WindowEventSink& sink);

// The factory frames use; null restores the native one. Set it from the
// user-interface thread while no editor opens.
void setPlatformWindowFactory(PlatformWindowFactory factory) noexcept;
PlatformWindowFactory getPlatformWindowFactory() noexcept;

// The platform's own window: a child window of `parent` (X11 or Win32).
std::unique_ptr<PlatformWindow> createNativeWindow(void* parent, const CRect& size, WindowEventSink& sink);
