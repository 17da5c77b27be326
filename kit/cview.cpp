/*
 * Lets a control's value change in two ways. setValue only stores it and marks the control dirty,
 * so nothing is drawn until update runs, while moveTo and resetOnClick draw and then report to the
 * listener at once. beginEdit and endEdit pass the tag to the frame's editor and do nothing
 * without one.
 */
#include "kit/cview.h"

#include <cmath>

#include "kit/aeffguieditor.h"
#include "kit/cbitmap.h"
#include "kit/cframe.h"

void CView::redraw() {
    if (frame) frame->drawView(this);
}

CControl::CControl(const CRect& rect, CControlListener* aListener, int32_t aTag, CBitmap* aBackground)
    : CView(rect), listener(aListener), tag(aTag), background(aBackground) {
    // One reference is held for the control's lifetime and given back in the destructor.
    if (background) background->remember();
}

CControl::~CControl() {
    if (background) background->forget();
}

void CControl::setValue(float newValue) {
    // NaN on either side counts as a change.
    if (!(newValue == value)) dirty = true;
    value = newValue;
}

void CControl::update(CDrawContext* /*context*/) {
    if (isDirty()) redraw();
}

float CControl::drawFraction() const noexcept {
    const float range = vmax - vmin;
    // Equal ends would divide by zero. A NaN range gets past this test and is caught below as a
    // NaN fraction.
    if (!(range != 0.0f)) return 0.0f;
    // A reversed range works too: vmin 10, vmax 0 and value 5 give -5 / -10 = 0.5.
    const float f = (value - vmin) / range;
    if (!(f >= 0.0f)) return 0.0f;  // NaN and below
    if (f > 1.0f) return 1.0f;
    return f;
}

float CControl::clampToRange(float v) const noexcept {
    // Negated so that NaN fails the comparison and becomes vmin.
    if (!(v >= vmin)) return vmin;
    if (v > vmax) return vmax;
    return v;
}

void CControl::report() {
    // A closed editor hears nothing more from the controls it left behind.
    if (frame && frame->isClosing()) return;
    if (listener) listener->valueChanged(frame ? frame->getDrawContext() : nullptr, this);
}

void CControl::moveTo(float newValue) {
    if (newValue == value) return;
    value = newValue;
    redraw();
    report();
}

bool CControl::resetOnClick(int32_t buttons) {
    if (!(buttons & kLButton) || !(buttons & kControl)) return false;
    value = defaultValue;
    redraw();
    report();
    return true;
}

void CControl::beginEdit() {
    if (frame && frame->getEditor()) frame->getEditor()->beginEdit(tag);
}

void CControl::endEdit() {
    if (frame && frame->getEditor()) frame->getEditor()->endEdit(tag);
}
