/*
 * Paints the views into one pixel buffer and copies the changed areas to the platform window.
 * Drawing adds to a list of pending areas, which flush presents right after an unbatched draw or
 * when the outermost batch ends. Mouse events open a batch and go to the tracked view, the modal
 * view or the topmost view hit. Disposal during a batch only marks the frame; the end of the
 * outermost batch deletes it, so nothing may touch the frame after that.
 */
#include "kit/cframe.h"

#include "kit/aeffguieditor.h"
#include "kit/cbitmap.h"

CFrame::CFrame(const CRect& size, void* parentWindow, AEffGUIEditor* editor)
    : size_(0, 0, size.width(), size.height()),
      editor_(editor),
      buffer_(size.width(), size.height()),
      context_(buffer_) {
    // The window comes last because it gets this object as its event sink, and the size and buffer
    // must exist before an event arrives. Without a factory window_ stays null, yet drawing still
    // fills the buffer.
    if (PlatformWindowFactory factory = getPlatformWindowFactory()) window_ = factory(parentWindow, size_, *this);
}

void CFrame::dispose(CFrame* frame) {
    if (!frame || frame->closing_) return;
    frame->closing_ = true;
    // The editor may go away with the frame still waiting to be deleted.
    frame->editor_ = nullptr;
    if (frame->batchDepth_ == 0) delete frame;
}

void CFrame::endOfBatch() {
    if (closing_) {
        delete this;
        return;
    }
    flush();
}

CFrame::~CFrame() {
    removeAllViews();
    if (background_) background_->forget();
    // Reset by hand, because the members declared after window_ would otherwise be destroyed
    // before it, and an event sent while it closes would reach a pending list that is gone.
    window_.reset();
}

void CFrame::setBackground(CBitmap* bitmap) {
    if (bitmap == background_) return;
    if (bitmap) bitmap->remember();
    if (background_) background_->forget();
    background_ = bitmap;
    fullDrawPending_ = true;
}

bool CFrame::addView(CView* view) {
    if (!view) return false;
    views_.push_back(view);
    view->attached(this);
    fullDrawPending_ = true;
    return true;
}

void CFrame::removeAllViews() {
    // Both pointers are cleared before the deletions, so neither can lead to a deleted view.
    modal_ = nullptr;
    tracked_ = nullptr;
    for (auto it = views_.rbegin(); it != views_.rend(); ++it) delete *it;
    views_.clear();
    fullDrawPending_ = true;
}

void CFrame::setSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    size_ = CRect(0, 0, width, height);
    buffer_ = PixelBuffer(width, height);
    context_.setClipRect(size_);
    // These areas were measured in the old picture; the full draw now due covers the new one.
    pending_.clear();
    fullDrawPending_ = true;
    if (window_) window_->resize(width, height);
}

CView* CFrame::getView(int32_t index) const noexcept {
    if (index < 0 || index >= getNbViews()) return nullptr;
    return views_[static_cast<size_t>(index)];
}

void CFrame::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
    if (!background_) {
        context->fillRect(rect, CColor{0, 0, 0, 0});
        return;
    }
    // The background lies at (0, 0), so the source point equals the target's corner and a patch
    // lines up with its surroundings.
    context->drawBitmap(*background_, rect, CPoint(rect.left, rect.top), false);
}

void CFrame::draw() {
    if (!drawing()) return;
    // Must be cleared before the flush below, which calls draw again as long as it is set.
    fullDrawPending_ = false;
    context_.setClipRect(size_);
    drawBackgroundRect(&context_, size_);
    for (CView* view : views_) {
        context_.setClipRect(view->getViewSize().intersection(size_));
        view->draw(&context_);
        view->setDirty(false);
    }
    if (modal_) {
        context_.setClipRect(modal_->getViewSize().intersection(size_));
        modal_->draw(&context_);
    }
    context_.setClipRect(size_);
    invalidate(size_);
    if (batchDepth_ == 0) flush();
}

void CFrame::drawView(CView* view) {
    if (!view || !drawing()) return;
    // A lone view would sit on an unpainted picture, so the full draw replaces this one: now if
    // unbatched, otherwise when the batch ends.
    if (fullDrawPending_) {
        // The whole picture is painted before anything is shown.
        if (batchDepth_ == 0) flush();
        return;
    }
    const CRect area = view->getViewSize().intersection(size_);
    context_.setClipRect(area);
    // A transparent view leaves some pixels untouched, and its previous image would show through
    // them.
    if (view->getTransparency()) drawBackgroundRect(&context_, area);
    view->draw(&context_);
    view->setDirty(false);
    // A modal view stays on top of whatever is drawn under it.
    if (modal_ && modal_ != view) {
        const CRect overlap = area.intersection(modal_->getViewSize());
        if (!overlap.isEmpty()) {
            // Repaints only the covered part: with a view spanning x 0 to 50 and a modal view from
            // 40 to 200, that is 40 to 50.
            context_.setClipRect(overlap);
            modal_->draw(&context_);
        }
    }
    context_.setClipRect(size_);
    invalidate(area);
    if (batchDepth_ == 0) flush();
}

void CFrame::drawDirtyViews() {
    if (!drawing()) return;
    // Without the batch each changed view would be presented separately.
    Batch batch(*this);
    for (CView* view : views_)
        if (view->isDirty()) drawView(view);
}

void CFrame::pumpEvents() {
    if (!window_ || closing_) return;
    Batch batch(*this);
    window_->pumpEvents();
}

namespace {
constexpr size_t kMaxPendingAreas = 16;
}

// Keeps the pending areas free of overlaps. The search restarts after a merge because the bounding
// box can reach an area passed earlier. With (0,20,10,30) and (0,0,30,10) pending, adding
// (20,5,40,40) misses the first, merges with the second into (0,0,40,40), and on the second pass
// swallows the first too. A seventeenth separate area collapses the list into one box.
void CFrame::invalidate(const CRect& area) {
    CRect add = area.intersection(size_);
    if (add.isEmpty()) return;
    // Merge with every area it touches, until it touches none.
    for (size_t i = 0; i < pending_.size();) {
        if (!pending_[i].intersection(add).isEmpty()) {
            add = add.unionWith(pending_[i]);
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;
        } else {
            ++i;
        }
    }
    pending_.push_back(add);
    if (pending_.size() > kMaxPendingAreas) {
        CRect all;
        for (const CRect& r : pending_) all = all.unionWith(r);
        pending_.assign(1, all);
    }
}

void CFrame::flush() {
    if (!drawing()) {
        pending_.clear();
        return;
    }
    if (fullDrawPending_) draw();  // calls flush again with the whole area
    if (pending_.empty() || !window_) return;
    std::vector<CRect> areas;
    // Presents from a local list, so an area added during present goes to pending_ and doesn't
    // disturb this loop.
    areas.swap(pending_);
    for (const CRect& area : areas) window_->present(buffer_, area);
}

const PixelBuffer& CFrame::getBackBuffer() {
    if (fullDrawPending_) draw();
    return buffer_;
}

void CFrame::onMouseDown(const CPoint& where, int32_t buttons) {
    if (!drawing()) return;
    Batch batch(*this);
    // Declared after the batch and so destroyed before it: the event depth is lowered while the
    // frame still exists, since ending the batch may delete it.
    InEvent event(*this);
    if (tracked_) return;  // a second button during a gesture
    CView* target = nullptr;
    if (modal_) {
        if (modal_->hitTest(where)) target = modal_;
    } else {
        // Searches against the painting order, so the view painted last wins where views overlap.
        for (auto it = views_.rbegin(); it != views_.rend(); ++it)
            if ((*it)->hitTest(where)) {
                target = *it;
                break;
            }
    }
    if (!target) return;
    // Set even if the view ignores this button; later moves and the release go to it wherever the
    // pointer is.
    tracked_ = target;
    target->mouseDown(where, buttons);
}

void CFrame::onMouseMoved(const CPoint& where, int32_t buttons) {
    if (!drawing()) return;
    Batch batch(*this);
    InEvent event(*this);
    if (tracked_) tracked_->mouseMoved(where, buttons);
    else if (editor_) editor_->pointerMoved(where);
}

void CFrame::onKeyDown(char key, int32_t modifiers) {
    if (!drawing() || !editor_) return;
    Batch batch(*this);
    InEvent event(*this);
    editor_->keyDown(key, modifiers);
}

bool CFrame::wantsKeyboard() const { return editor_ && editor_->wantsKeyboard(); }

void CFrame::onMouseWheel(const CPoint& where, int32_t notches, int32_t buttons) {
    if (!drawing() || tracked_) return;
    Batch batch(*this);
    InEvent event(*this);
    if (modal_) {
        if (modal_->hitTest(where)) modal_->mouseWheel(where, notches, buttons);
        // A wheel turn outside the modal view is dropped and doesn't reach the views beneath.
        return;
    }
    for (auto it = views_.rbegin(); it != views_.rend(); ++it)
        if ((*it)->hitTest(where)) {
            (*it)->mouseWheel(where, notches, buttons);
            return;
        }
}

void CFrame::onMouseUp(const CPoint& where, int32_t buttons) {
    if (!drawing()) return;
    Batch batch(*this);
    InEvent event(*this);
    CView* view = tracked_;
    // Cleared before the call, so the gesture is already over when the view's handler runs.
    tracked_ = nullptr;
    if (view) view->mouseUp(where, buttons);
}

void CFrame::onExpose(const CRect& area) {
    if (!drawing()) return;
    // The buffer still holds the picture, so an exposed area is only copied again, unless a full
    // draw is due.
    invalidate(area);
    if (batchDepth_ == 0) flush();
}

void CFrame::onWindowGone() {
    // Stops drawing and input from here on; the window object itself stays until the frame is
    // deleted.
    windowGone_ = true;
    pending_.clear();
}
