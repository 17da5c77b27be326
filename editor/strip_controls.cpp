/*
 * Draws the strip's bars, buttons and texts and turns mouse input into edits. A left press on a
 * bar is passed to its stroke listener, which also gets the moves and the release, so one drag can
 * run across several bars. The wheel bypasses that path and makes a complete edit of its own.
 * Setters either mark the view dirty or redraw it, and do nothing when the state is unchanged.
 */
#include "editor/strip_controls.h"

#include <algorithm>

#include "kit/cframe.h"
#include "kit/zoom.h"

StepBar::StepBar(const CRect& rect, CControlListener* aListener, StrokeListener* strokeListener, int32_t aTag,
                 int32_t iMinPos, int32_t iMaxPos, CBitmap* aHandle, CBitmap* aBackground, const CPoint& aOffset)
    : CVerticalSlider(rect, aListener, aTag, iMinPos, iMaxPos, aHandle, aBackground, aOffset, kBottom),
      stroke(strokeListener) {}

void StepBar::draw(CDrawContext* context) {
    if (!context) return;
    CVerticalSlider::draw(context);
    // A bar at zero draws no handle; the outline tells it from a missing bar.
    if (!(value > vmin)) context->frameRect(size, kEmptyBarColor, zoomed(1, zoom));
    // Drawn last, so the marker covers the empty outline when a bar at zero is playing.
    if (playing) context->frameRect(size, kPlayingMarkerColor, zoomed(kPlayingMarkerWidth, zoom));
}

void StepBar::mouseDown(const CPoint& where, int32_t buttons) {
    if (!(buttons & kLButton)) return;
    // A click that resets the value starts no stroke, so the moves and release after it are
    // ignored.
    if (resetOnClick(buttons)) return;
    stroking = true;
    if (stroke) stroke->strokeBegin(this, where, buttons);
}

void StepBar::mouseMoved(const CPoint& where, int32_t buttons) {
    if (stroking && stroke) stroke->strokeMove(where, buttons);
}

void StepBar::mouseUp(const CPoint& /*where*/, int32_t /*buttons*/) {
    if (!stroking) return;
    stroking = false;
    if (stroke) stroke->strokeEnd();
}

namespace {

// The step is a share of the range: one notch over 0 to 2 moves twice as far as over 0 to 1.
// Negative notches go down, and the clamp stops at the ends.
float nudged(float value, float vmin, float vmax, int32_t notches, int32_t buttons) {
    const float step = kWheelNotch * ((buttons & kShift) ? kFineFraction : 1.0f) * (vmax - vmin);
    return std::clamp(value + step * static_cast<float>(notches), vmin, vmax);
}

}  // namespace

bool StepBar::mouseWheel(const CPoint& /*where*/, int32_t notches, int32_t buttons) {
    // The wheel is swallowed during a stroke, so no second edit opens inside it.
    if (stroking) return true;
    beginEdit();
    moveTo(nudged(value, vmin, vmax, notches, buttons));
    endEdit();
    return true;
}

bool WheelKnob::mouseWheel(const CPoint& /*where*/, int32_t notches, int32_t buttons) {
    beginEdit();
    moveTo(nudged(value, vmin, vmax, notches, buttons));
    endEdit();
    return true;
}

void StepBar::setPlaying(bool state) {
    if (state == playing) return;
    playing = state;
    dirty = true;
}

StripButton::StripButton(const CRect& rect, CControlListener* aListener, int32_t aTag, const char* label, int32_t zoom)
    : CControl(rect, aListener, aTag), label_(label), zoom_(zoom) {}

void StripButton::draw(CDrawContext* context) {
    if (!context) return;
    // Lit is kept apart from the value, so releasing the button leaves it lit.
    const bool pressed = value != 0.0f || lit_;
    context->fillRect(size, pressed ? kStripTextColor : kStripColor);
    context->frameRect(size, kStripDimColor, zoomed(1, zoom_));
    context->drawString(label_, size, kCenterText, smallSansFace(zoom_), pressed ? kStripColor : kStripTextColor);
}

void StripButton::setLit(bool state) {
    if (state == lit_) return;
    lit_ = state;
    dirty = true;
}

void StripButton::mouseDown(const CPoint& /*where*/, int32_t buttons) {
    if (!(buttons & kLButton)) return;
    value = 1.0f;
    // Drawn before reporting, because the listener may close the editor.
    redraw();
    report();
}

void StripButton::mouseUp(const CPoint& /*where*/, int32_t /*buttons*/) {
    // The release reports nothing, so a click reaches the listener once, on the press.
    if (value == 0.0f) return;
    value = 0.0f;
    // The press may have closed the editor.
    if (frame && !frame->isClosing()) redraw();
}

StripText::StripText(const CRect& rect, CColor color, int32_t zoom, CHoriTxtAlign align)
    : CView(rect), color_(color), zoom_(zoom), align_(align) {
    mouseEnabled = false;
}

void StripText::draw(CDrawContext* context) {
    if (!context) return;
    context->fillRect(size, kStripColor);
    const CRect saved = context->getClipRect();
    // Long text is cut at the view's edge without widening the caller's clip, which is put back
    // afterwards.
    context->setClipRect(saved.intersection(size));
    context->drawString(text_.c_str(), size, align_, smallSansFace(zoom_), color_);
    context->setClipRect(saved);
}

void StripText::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    // Without a frame the text is just kept for a later draw.
    if (frame) redraw();
}
