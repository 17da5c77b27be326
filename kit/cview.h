// Views and controls of the widget kit. A frame owns its views; a control
// reports the user's changes to its listener.
#pragma once

#include <cstdint>

#include "kit/draw_context.h"
#include "kit/geometry.h"

class CFrame;
class CBitmap;
class CControl;

// Mouse buttons and modifier keys held during an event.
constexpr int32_t kLButton = 1 << 0;
constexpr int32_t kMButton = 1 << 1;
constexpr int32_t kRButton = 1 << 2;
constexpr int32_t kShift = 1 << 3;
constexpr int32_t kControl = 1 << 4;
constexpr int32_t kAlt = 1 << 5;

class CView {
public:
    explicit CView(const CRect& rect) noexcept : size(rect) {}
    virtual ~CView() = default;
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    virtual void draw(CDrawContext* /*context*/) {}
    virtual void mouseDown(const CPoint& /*where*/, int32_t /*buttons*/) {}
    virtual void mouseMoved(const CPoint& /*where*/, int32_t /*buttons*/) {}
    virtual void mouseUp(const CPoint& /*where*/, int32_t /*buttons*/) {}
    // False: the view takes no wheel, and the frame gives it to none.
    virtual bool mouseWheel(const CPoint& /*where*/, int32_t /*notches*/, int32_t /*buttons*/) { return false; }
    virtual bool hitTest(const CPoint& where) const { return mouseEnabled && size.pointInside(where); }

    // Draws the view into its frame now (the frame shows it at once or at the
    // end of the event or idle pass in progress).
    void redraw();
    virtual void setDirty(bool state = true) { dirty = state; }
    virtual bool isDirty() const { return dirty; }

    void setTransparency(bool state) noexcept { transparent = state; }
    bool getTransparency() const noexcept { return transparent; }
    void setMouseEnabled(bool state) noexcept { mouseEnabled = state; }
    bool getMouseEnabled() const noexcept { return mouseEnabled; }
    const CRect& getViewSize() const noexcept { return size; }
    void setViewSize(const CRect& rect) noexcept { size = rect; }

    CFrame* getFrame() const noexcept { return frame; }
    void attached(CFrame* parent) noexcept { frame = parent; }

protected:
    CRect size;
    CFrame* frame = nullptr;
    bool dirty = false;
    bool transparent = false;
    bool mouseEnabled = true;
};

class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr);
    ~CControl() override;

    // Stores the value as given (no clamping); a changed value marks the control changed.
    virtual void setValue(float newValue);
    float getValue() const noexcept { return value; }
    void setMin(float v) noexcept { vmin = v; }
    float getMin() const noexcept { return vmin; }
    void setMax(float v) noexcept { vmax = v; }
    float getMax() const noexcept { return vmax; }
    // The value that the reset gesture (left click with Ctrl) sets.
    void setDefaultValue(float v) noexcept { defaultValue = v; }
    float getDefaultValue() const noexcept { return defaultValue; }
    int32_t getTag() const noexcept { return tag; }
    CControlListener* getListener() const noexcept { return listener; }
    CBitmap* getBackground() const noexcept { return background; }

    // Draws the control if it is marked as changed.
    virtual void update(CDrawContext* context);

protected:
    // The value placed in 0..1 between min and max for drawing; NaN and values
    // outside the range are held at the ends, the stored value is not touched.
    float drawFraction() const noexcept;
    float clampToRange(float v) const noexcept;
    // Reports the current value to the listener.
    void report();
    // A dragged value: drawn and reported when it differs.
    void moveTo(float newValue);
    // The reset gesture (left click with Ctrl) sets the default value and
    // reports it; true when the click was one.
    bool resetOnClick(int32_t buttons);
    void beginEdit();
    void endEdit();

    CControlListener* listener;
    int32_t tag;
    CBitmap* background;
    float value = 0.0f;
    float vmin = 0.0f;
    float vmax = 1.0f;
    float defaultValue = 0.5f;
};
