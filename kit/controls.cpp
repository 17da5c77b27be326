/*
 * Turns mouse gestures into control values and values into pictures or text. Knob, slider and kick
 * button open an edit on the press and close it on the release, with a flag that makes stray moves
 * and releases harmless. The on/off button and the splash screen finish their work in the press
 * itself. Drawing reads the current value, so handlers that set it directly redraw before they
 * report. The splash screen also changes its own rectangle and the frame's modal view.
 */
#include "kit/controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "kit/aeffguieditor.h"
#include "kit/cbitmap.h"
#include "kit/cframe.h"

// ---------------------------------------------------------------- CAnimKnob

CAnimKnob::CAnimKnob(const CRect& rect, CControlListener* aListener, int32_t aTag, int32_t images,
                     int32_t imageHeight, CBitmap* strip, const CPoint& stripOffset)
    : CControl(rect, aListener, aTag, strip),
      subPixmaps(images),
      heightOfOneImage(imageHeight),
      offset(stripOffset) {}

// Only a full fraction selects the last image. With 31 images of 40 pixels the span is 1200 rows:
// a fraction of 0.5 gives row 600 and image 15, 0.99 gives image 29, and 1.0 gives image 30. A
// strip with one image or no height yields 0.
int32_t CAnimKnob::imageIndex() const noexcept {
    if (subPixmaps <= 1 || heightOfOneImage <= 0) return 0;
    // The pixel row of the image's top, then the image that row lies in.
    const float span = static_cast<float>(heightOfOneImage * (subPixmaps - 1));
    const int32_t row = static_cast<int32_t>(drawFraction() * span);
    const int32_t index = row / heightOfOneImage;
    // Keeps the source inside the strip if the fraction lies outside 0 to 1.
    return index < 0 ? 0 : (index >= subPixmaps ? subPixmaps - 1 : index);
}

void CAnimKnob::draw(CDrawContext* context) {
    if (!background || !context) return;
    const CPoint source(offset.h, offset.v + imageIndex() * heightOfOneImage);
    context->drawBitmap(*background, size, source, transparent);
}

float CAnimKnob::valueAt(const CPoint& where, int32_t mode) const noexcept {
    const float range = vmax - vmin;
    if (mode == kLinearMode) {
        // Right and up both raise the value. From 0.5 in a range of 0 to 1, moving 30 pixels right
        // and 20 up gives 50 / 200, so 0.75. Measuring from the press rather than from the last
        // move ties each pointer position to one value, even after overshooting an end.
        const int32_t moved = (where.h - dragStart.h) + (dragStart.v - where.v);
        return clampToRange(dragStartValue + static_cast<float>(moved) * range / kLinearRange);
    }
    // Circular: the pointer's angle around the centre, clockwise from straight
    // up; the range spans 270 degrees from lower left to lower right.
    const double dx = where.h - (size.left + size.right) / 2.0;
    const double dy = where.v - (size.top + size.bottom) / 2.0;
    // The exact centre has no direction, so the value stays.
    if (dx == 0.0 && dy == 0.0) return value;
    // Swapping the arguments puts zero straight up and makes clockwise positive. Up gives (0 +
    // 135) / 270 = 0.5 and right gives (90 + 135) / 270 = 0.83. In the 90-degree gap at the bottom
    // the fraction leaves 0 to 1, and clamping picks the end on the pointer's side.
    const double angle = std::atan2(dx, -dy);
    const double sweep = 1.5 * std::numbers::pi;
    const double fraction = (angle + sweep / 2.0) / sweep;
    return clampToRange(vmin + static_cast<float>(fraction) * range);
}

void CAnimKnob::mouseDown(const CPoint& where, int32_t buttons) {
    if (!(buttons & kLButton)) return;
    // A click that resets starts no drag, so the moves and release that follow do nothing.
    if (resetOnClick(buttons)) return;
    dragging = true;
    // Read once per drag, because the mode is shared by the module and could change before the
    // release.
    dragMode = AEffGUIEditor::getKnobMode();
    dragStart = where;
    dragStartValue = value;
    beginEdit();
    // Modes other than linear jump to the pointer at once; in linear mode the distance is still
    // zero.
    if (dragMode != kLinearMode) moveTo(valueAt(where, dragMode));
}

void CAnimKnob::mouseMoved(const CPoint& where, int32_t /*buttons*/) {
    if (dragging) moveTo(valueAt(where, dragMode));
}

void CAnimKnob::mouseUp(const CPoint& /*where*/, int32_t /*buttons*/) {
    // Without this check a release after an ignored press would end an edit that was never begun.
    if (!dragging) return;
    dragging = false;
    endEdit();
}

// ---------------------------------------------------------------- CSlider

CSlider::CSlider(const CRect& rect, CControlListener* aListener, int32_t aTag, int32_t iMinPos, int32_t iMaxPos,
                 CBitmap* aHandle, CBitmap* aBackground, const CPoint& aOffset, int32_t aStyle)
    : CControl(rect, aListener, aTag, aBackground),
      minPos(iMinPos),
      maxPos(iMaxPos),
      handle(aHandle),
      offset(aOffset),
      style(aStyle) {
    if (handle) handle->remember();
}

CSlider::~CSlider() {
    if (handle) handle->forget();
}

void CSlider::setHandle(CBitmap* newHandle) {
    if (newHandle == handle) return;
    if (newHandle) newHandle->remember();
    if (handle) handle->forget();
    handle = newHandle;
    // Only marks the change; the frame's next drawDirtyViews paints it.
    dirty = true;
}

// With minPos 10, maxPos 110, no handle offset and a fraction of 0.25, a kBottom slider moves 100
// * 0.75 = 75 and returns 85. Without kBottom or kRight it moves 25 and returns 35.
int32_t CSlider::handlePosition() const noexcept {
    const float range = static_cast<float>(maxPos - minPos);
    const float fraction = drawFraction();
    const bool fromFar = (style & kBottom) || (style & kRight);
    const int32_t moved = static_cast<int32_t>(range * (fromFar ? 1.0f - fraction : fraction));
    const bool horizontal = style & kHorizontal;
    return minPos + (horizontal ? offsetHandle.h : offsetHandle.v) + moved;
}

void CSlider::draw(CDrawContext* context) {
    if (!context) return;
    if (background) context->drawBitmap(*background, size, offset, false);
    if (!handle || !handle->isLoaded()) return;
    const bool horizontal = style & kHorizontal;
    const int32_t pos = handlePosition();
    CRect place = horizontal ? CRect(pos, size.top + offsetHandle.v, pos + handle->getWidth(),
                                     size.top + offsetHandle.v + handle->getHeight())
                             : CRect(size.left + offsetHandle.h, pos, size.left + offsetHandle.h + handle->getWidth(),
                                     pos + handle->getHeight());
    const CRect saved = context->getClipRect();
    // Cuts off a handle that sticks out of the slider, and stays within the caller's clip, which
    // may be just the strip under a modal view.
    context->setClipRect(saved.intersection(size));
    context->drawBitmap(*handle, place, CPoint(0, 0), true);
    context->setClipRect(saved);
}

// Inverse of handlePosition, apart from its rounding. A handle 20 pixels high is held at row 9, so
// with minPos 10 and maxPos 110 a pointer at 94 gives (94 - 19) / 100 = 0.75, which kBottom turns
// into 0.25.
float CSlider::valueAt(const CPoint& where) const noexcept {
    const bool horizontal = style & kHorizontal;
    const int32_t handleExtent = handle ? (horizontal ? handle->getWidth() : handle->getHeight()) : 0;
    // The pointer holds the handle's middle row; the leading edge of the
    // handle then lies half a handle (less one pixel) before it.
    const int32_t grab = grabRow >= 0 ? grabRow : std::max(handleExtent / 2 - 1, 0);
    const int32_t reference = minPos + (horizontal ? offsetHandle.h : offsetHandle.v) + grab;
    const int32_t range = maxPos - minPos;
    // Equal positions would divide by zero, so such a slider keeps its value.
    if (range <= 0) return value;
    const float moved = static_cast<float>((horizontal ? where.h : where.v) - reference) / static_cast<float>(range);
    const bool fromFar = (style & kBottom) || (style & kRight);
    const float fraction = fromFar ? 1.0f - moved : moved;
    return clampToRange(vmin + fraction * (vmax - vmin));
}

void CSlider::mouseDown(const CPoint& where, int32_t buttons) {
    if (!(buttons & kLButton)) return;
    if (resetOnClick(buttons)) return;
    dragging = true;
    beginEdit();
    moveTo(valueAt(where));
}

void CSlider::mouseMoved(const CPoint& where, int32_t /*buttons*/) {
    if (dragging) moveTo(valueAt(where));
}

void CSlider::mouseUp(const CPoint& /*where*/, int32_t /*buttons*/) {
    if (!dragging) return;
    dragging = false;
    endEdit();
}

// ---------------------------------------------------------------- COnOffButton

COnOffButton::COnOffButton(const CRect& rect, CControlListener* aListener, int32_t aTag, CBitmap* aBackground,
                           int32_t /*style*/)
    : CControl(rect, aListener, aTag, aBackground) {}

void COnOffButton::draw(CDrawContext* context) {
    if (!background || !context) return;
    const int32_t imageHeight = background->getHeight() / 2;
    const CPoint source(0, value != vmin ? imageHeight : 0);
    context->drawBitmap(*background, size, source, transparent);
}

void COnOffButton::mouseDown(const CPoint& /*where*/, int32_t buttons) {
    if (!(buttons & kLButton)) return;
    // Any value other than the minimum counts as on: in a range of 0 to 1, a click at 0.3 gives 0,
    // not 1.
    value = (value != vmin) ? vmin : vmax;
    redraw();
    report();
}

// ---------------------------------------------------------------- CKickButton

CKickButton::CKickButton(const CRect& rect, CControlListener* aListener, int32_t aTag, int32_t imageHeight,
                         CBitmap* aBackground, const CPoint& aOffset)
    : CControl(rect, aListener, aTag, aBackground), heightOfOneImage(imageHeight), offset(aOffset) {}

void CKickButton::draw(CDrawContext* context) {
    if (!background || !context) return;
    const CPoint source(offset.h, offset.v + (value != vmin ? heightOfOneImage : 0));
    context->drawBitmap(*background, size, source, transparent);
}

void CKickButton::mouseDown(const CPoint& /*where*/, int32_t buttons) {
    if (!(buttons & kLButton)) return;
    pressed = true;
    // The edit stays open until the release, so leaving and returning with the button held belong
    // to one gesture.
    beginEdit();
    value = vmax;
    redraw();
    report();
}

void CKickButton::mouseMoved(const CPoint& where, int32_t /*buttons*/) {
    if (!pressed) return;
    const float now = size.pointInside(where) ? vmax : vmin;
    // Moves that don't cross the button's edge change nothing and aren't reported.
    if (now == value) return;
    value = now;
    redraw();
    report();
}

void CKickButton::mouseUp(const CPoint& /*where*/, int32_t /*buttons*/) {
    if (!pressed) return;
    pressed = false;
    // Reported even if the pointer had already left: press, leave and release outside report
    // maximum, minimum and minimum again.
    value = vmin;
    redraw();
    report();
    endEdit();
}

// ---------------------------------------------------------------- CParamDisplay

CParamDisplay::CParamDisplay(const CRect& rect, CBitmap* aBackground, int32_t aStyle)
    : CControl(rect, nullptr, 0, aBackground), style(aStyle) {
    mouseEnabled = false;
}

void CParamDisplay::getText(char* text) const {
    // Clears the full 256 bytes, so the caller's buffer must be that large; a converter that
    // writes nothing leaves an empty text.
    std::memset(text, 0, kTextSize);
    if (stringConvert) {
        stringConvert(value, text);
        // Ends a text that fills the buffer completely; a converter must still keep within
        // kTextSize itself.
        text[kTextSize - 1] = 0;
    } else {
        std::snprintf(text, kTextSize, "%2.2f", static_cast<double>(value));
    }
}

void CParamDisplay::draw(CDrawContext* context) {
    if (!context) return;
    if (background) {
        context->drawBitmap(*background, size, backOffset, false);
    } else {
        context->fillRect(size, backColor);
        // The frame line belongs to the plain fill, so kNoFrame has no effect when there is a
        // background bitmap.
        if (!(style & kNoFrame)) context->frameRect(size, frameColor);
    }
    if (style & kNoTextStyle) return;
    char text[kTextSize];
    getText(text);
    context->drawString(text, size, horiAlign, *fontFace, fontColor);
}

// ---------------------------------------------------------------- CSplashScreen

CSplashScreen::CSplashScreen(const CRect& rect, CControlListener* aListener, int32_t aTag, CBitmap* picture,
                             const CRect& pictureRect, const CPoint& pictureOffset)
    : CControl(rect, aListener, aTag, picture), keepSize(rect), displayRect(pictureRect), offset(pictureOffset) {}

void CSplashScreen::draw(CDrawContext* context) {
    if (!context) return;
    if (value != vmin && background) {
        context->drawBitmap(*background, size, offset, false);
    } else if (frame) {
        // While hidden, the control restores the frame's background in its own area.
        frame->drawBackgroundRect(context, size);
    }
}

void CSplashScreen::mouseDown(const CPoint& /*where*/, int32_t buttons) {
    if (!(buttons & kLButton)) return;
    if (value == vmin) {
        value = vmax;
        // The control takes on the picture's rectangle before the redraw, because the frame clips
        // a view to its current size.
        size = displayRect;
        if (frame) frame->setModalView(this);
        redraw();
    } else {
        value = vmin;
        size = keepSize;
        if (frame) {
            // The modal view is cleared first, or the full draw would paint this control on top
            // again. Redrawing this control alone wouldn't bring back the views that the picture
            // had covered.
            frame->setModalView(nullptr);
            frame->draw();
        }
    }
    report();
}
