// The window of an editor and the owner of its views. It keeps the whole
// picture in a pixel buffer and has the platform window show the parts that
// changed.
#pragma once

#include <memory>
#include <vector>

#include "kit/cview.h"
#include "kit/draw_context.h"
#include "kit/pixel_buffer.h"
#include "kit/platform_window.h"

class AEffGUIEditor;
class CBitmap;

class CFrame : private WindowEventSink {
public:
    // Creates the window in `parentWindow`; isOpen() tells whether that worked.
    CFrame(const CRect& size, void* parentWindow, AEffGUIEditor* editor);
    // Ends `frame`: at once, or when the event or idle pass under way returns
    // (a host may close the editor from inside a call that a control makes).
    // From then on the frame draws, shows and reports nothing.
    static void dispose(CFrame* frame);
    bool isClosing() const noexcept { return closing_; }
    // The window system destroyed the window; nothing is shown any more.
    bool isWindowGone() const noexcept { return windowGone_; }
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    bool isOpen() const noexcept { return window_ != nullptr; }
    const CRect& getViewSize() const noexcept { return size_; }
    AEffGUIEditor* getEditor() const noexcept { return editor_; }
    PlatformWindow* getPlatformWindow() const noexcept { return window_.get(); }

    // The frame paints it at (0, 0) before all views; takes a reference.
    void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const noexcept { return background_; }
    // Takes ownership; views are painted in the order added, and a click goes
    // to the last-added view under the pointer.
    bool addView(CView* view);
    int32_t getNbViews() const noexcept { return static_cast<int32_t>(views_.size()); }
    CView* getView(int32_t index) const noexcept;
    // Deletes every view (a gesture in progress ends without its release);
    // not from inside an event (see isHandlingEvent).
    void removeAllViews();
    // A new picture size: the views are placed anew, the window follows, and
    // the whole picture is painted before anything is shown.
    void setSize(int32_t width, int32_t height);
    // True while a window event is being delivered to the views.
    bool isHandlingEvent() const noexcept { return eventDepth_ > 0; }
    // While a modal view is set, only it receives clicks and it stays on top.
    void setModalView(CView* view) noexcept { modal_ = view; }
    CView* getModalView() const noexcept { return modal_; }

    // Paints the whole picture: background, then every view.
    void draw();
    // Paints one view into the picture (see CView::redraw).
    void drawView(CView* view);
    // Copies the background under `rect` (for views that draw nothing there).
    void drawBackgroundRect(CDrawContext* context, const CRect& rect);
    // Redraws the controls marked as changed.
    void drawDirtyViews();
    // Delivers the window's events.
    void pumpEvents();
    // Shows what was drawn since the last call.
    void flush();

    CDrawContext* getDrawContext() noexcept { return &context_; }
    // The whole picture, painted first if it never was.
    const PixelBuffer& getBackBuffer();

    // Groups drawing: nothing is shown until the outermost group ends.
    class Batch {
    public:
        explicit Batch(CFrame& frame) noexcept : frame_(frame) { ++frame_.batchDepth_; }
        ~Batch() {
            if (--frame_.batchDepth_ == 0) frame_.endOfBatch();
        }
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        CFrame& frame_;
    };

private:
    // Deletes every view and closes the window; see dispose.
    ~CFrame() override;
    void endOfBatch();
    void onMouseDown(const CPoint& where, int32_t buttons) override;
    void onMouseMoved(const CPoint& where, int32_t buttons) override;
    void onMouseUp(const CPoint& where, int32_t buttons) override;
    void onMouseWheel(const CPoint& where, int32_t notches, int32_t buttons) override;
    void onKeyDown(char key, int32_t modifiers) override;
    bool wantsKeyboard() const override;
    void onExpose(const CRect& area) override;
    void onWindowGone() override;
    bool drawing() const noexcept { return !closing_ && !windowGone_; }
    void invalidate(const CRect& area);
    struct InEvent {
        explicit InEvent(CFrame& frame) noexcept : frame_(frame) { ++frame_.eventDepth_; }
        ~InEvent() { --frame_.eventDepth_; }
        CFrame& frame_;
    };

    CRect size_;
    AEffGUIEditor* editor_;
    PixelBuffer buffer_;
    CDrawContext context_;
    std::unique_ptr<PlatformWindow> window_;
    CBitmap* background_ = nullptr;
    std::vector<CView*> views_;
    CView* modal_ = nullptr;
    CView* tracked_ = nullptr;
    // Areas drawn but not shown yet; a few separate ones, so that controls far
    // apart do not make the window copy everything between them.
    std::vector<CRect> pending_;
    bool fullDrawPending_ = true;
    int32_t batchDepth_ = 0;
    int32_t eventDepth_ = 0;
    bool closing_ = false;
    bool windowGone_ = false;
};
