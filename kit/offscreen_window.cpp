/*
 * Plays the part of a native window in memory. The input methods only queue events, and the sink
 * hears of them, in order, when pumpEvents runs. Drawing comes the other way: present copies the
 * changed area into shown_ and counts the call. click and drag are built from the single-event
 * methods.
 */
#include "kit/offscreen_window.h"

void OffscreenWindow::present(const PixelBuffer& pixels, const CRect& area) {
    // A new size starts from a zero-filled buffer, so pixels outside the area stay black until
    // they are presented.
    if (shown_.width() != pixels.width() || shown_.height() != pixels.height())
        shown_ = PixelBuffer(pixels.width(), pixels.height());
    // pixel() and setPixel() do not check their coordinates, so the area is cut to the picture
    // first.
    const CRect r = area.intersection(pixels.bounds());
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) shown_.setPixel(x, y, pixels.pixel(x, y));
    ++presentCount_;
}

void OffscreenWindow::resize(int32_t width, int32_t height) {
    resizedWidth_ = width;
    resizedHeight_ = height;
    // What the window shows is the new picture once the frame presents it.
    shown_ = PixelBuffer(width, height);
}

void OffscreenWindow::pumpEvents() {
    // Events that handlers queue meanwhile wait for the next pump.
    std::deque<Event> events;
    // Swapping also keeps the loop's iterators valid, since a handler that queues an event would
    // otherwise grow the deque being walked.
    events.swap(queue_);
    for (const Event& e : events) {
        switch (e.kind) {
            case Kind::down: sink_.onMouseDown(e.where, e.buttons); break;
            case Kind::moved: sink_.onMouseMoved(e.where, e.buttons); break;
            case Kind::up: sink_.onMouseUp(e.where, e.buttons); break;
            case Kind::wheel: sink_.onMouseWheel(e.where, e.notches, e.buttons); break;
            case Kind::key: sink_.onKeyDown(e.key, e.buttons); break;
        }
    }
}

void OffscreenWindow::mouseDown(const CPoint& where, int32_t buttons) { queue_.push_back({Kind::down, where, buttons}); }
void OffscreenWindow::mouseMoved(const CPoint& where, int32_t buttons) {
    queue_.push_back({Kind::moved, where, buttons});
}
void OffscreenWindow::mouseUp(const CPoint& where, int32_t buttons) { queue_.push_back({Kind::up, where, buttons}); }

void OffscreenWindow::mouseWheel(const CPoint& where, int32_t notches, int32_t buttons) {
    queue_.push_back({Kind::wheel, where, buttons, notches});
}

// Key events carry no position; the point is left at 0, 0.
void OffscreenWindow::keyDown(char key, int32_t modifiers) { queue_.push_back({Kind::key, CPoint(), modifiers, 0, key}); }

void OffscreenWindow::click(const CPoint& where, int32_t buttons) {
    mouseDown(where, buttons);
    mouseUp(where, buttons);
}

void OffscreenWindow::drag(const CPoint& from, const CPoint& to, int32_t steps, int32_t buttons) {
    // The loop divides by steps, so at least one is needed.
    if (steps < 1) steps = 1;
    mouseDown(from, buttons);
    // Multiplying before dividing makes the last move land exactly on the end point: 0 to 10 in 4
    // steps visits 2, 5, 7 and 10.
    for (int32_t i = 1; i <= steps; ++i)
        mouseMoved(CPoint(from.h + (to.h - from.h) * i / steps, from.v + (to.v - from.v) * i / steps), buttons);
    mouseUp(to, buttons);
}

std::unique_ptr<PlatformWindow> createOffscreenWindow(void* /*parent*/, const CRect& /*size*/,
                                                      WindowEventSink& sink) {
    return std::make_unique<OffscreenWindow>(sink);
}
