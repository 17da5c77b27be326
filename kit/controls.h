// The kit's controls: knob, slider, two kinds of button, text display and
// splash screen.
#pragma once

#include <cstdint>

#include "kit/cview.h"
#include "vst/aeffect.h"

// Slider styles.
constexpr int32_t kHorizontal = 1 << 0;
constexpr int32_t kVertical = 1 << 1;
constexpr int32_t kLeft = 1 << 3;
constexpr int32_t kRight = 1 << 4;
constexpr int32_t kTop = 1 << 5;
constexpr int32_t kBottom = 1 << 6;

// Knob modes (kCircularMode, kRelativCircularMode, kLinearMode come with the
// plug-in interface), held once for the whole module (AEffGUIEditor::setKnobMode).

// A knob drawn from a vertical strip of equally high images.
class CAnimKnob : public CControl {
public:
    CAnimKnob(const CRect& size, CControlListener* listener, int32_t tag, int32_t subPixmaps, int32_t heightOfOneImage,
              CBitmap* background, const CPoint& offset);

    void draw(CDrawContext* context) override;
    void mouseDown(const CPoint& where, int32_t buttons) override;
    void mouseMoved(const CPoint& where, int32_t buttons) override;
    void mouseUp(const CPoint& where, int32_t buttons) override;

    // The strip image that the current value shows.
    int32_t imageIndex() const noexcept;

    // Pixels of straight-line movement that sweep the whole range in linear mode.
    static constexpr int32_t kLinearRange = 200;

private:
    float valueAt(const CPoint& where, int32_t mode) const noexcept;

    int32_t subPixmaps;
    int32_t heightOfOneImage;
    CPoint offset;
    bool dragging = false;
    int32_t dragMode = kLinearMode;
    CPoint dragStart;
    float dragStartValue = 0.0f;
};

// A slider whose handle moves between two positions given in frame
// coordinates; a click or drag places the handle's middle at the pointer.
class CSlider : public CControl {
public:
    CSlider(const CRect& size, CControlListener* listener, int32_t tag, int32_t iMinPos, int32_t iMaxPos,
            CBitmap* handle, CBitmap* background, const CPoint& offset, int32_t style);
    ~CSlider() override;

    void draw(CDrawContext* context) override;
    void mouseDown(const CPoint& where, int32_t buttons) override;
    void mouseMoved(const CPoint& where, int32_t buttons) override;
    void mouseUp(const CPoint& where, int32_t buttons) override;

    // The handle is drawn with pure white transparent.
    void setHandle(CBitmap* handle);
    CBitmap* getHandle() const noexcept { return handle; }
    void setOffsetHandle(const CPoint& point) noexcept { offsetHandle = point; }
    // The row (column) of the handle that the pointer holds; by default the
    // one before the handle's middle. A handle drawn larger holds the place
    // its 1x row scales to, so that a point means the same value at any size.
    void setGrabRow(int32_t row) noexcept { grabRow = row; }
    // Kept for the interface: our slider places the handle at the pointer
    // whether the click lands on the handle or not.
    void setFreeClick(bool state) noexcept { freeClick = state; }
    bool getFreeClick() const noexcept { return freeClick; }
    int32_t getStyle() const noexcept { return style; }

    // Frame coordinate (y, or x for horizontal sliders) of the handle's leading edge.
    int32_t handlePosition() const noexcept;

protected:
    // The value a click at `where` sets.
    float valueAt(const CPoint& where) const noexcept;

private:

    int32_t minPos;
    int32_t maxPos;
    CBitmap* handle;
    CPoint offset;
    int32_t style;
    CPoint offsetHandle;
    int32_t grabRow = -1;  // the default
    bool freeClick = false;
    bool dragging = false;
};

class CVerticalSlider : public CSlider {
public:
    CVerticalSlider(const CRect& rect, CControlListener* aListener, int32_t aTag, int32_t iMinPos, int32_t iMaxPos,
                    CBitmap* aHandle, CBitmap* aBackground, const CPoint& aOffset, int32_t aStyle = kBottom)
        : CSlider(rect, aListener, aTag, iMinPos, iMaxPos, aHandle, aBackground, aOffset, aStyle | kVertical) {}
};

// Two images one above the other: the upper one at the minimum value, the
// lower one otherwise. A click flips the value and reports once.
class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background, int32_t style = 0);

    void draw(CDrawContext* context) override;
    void mouseDown(const CPoint& where, int32_t buttons) override;
};

// Pressed (maximum value, lower image) while the left button is held over
// it; reports the press, every change while the pointer leaves or returns,
// and the release (minimum value).
class CKickButton : public CControl {
public:
    CKickButton(const CRect& size, CControlListener* listener, int32_t tag, int32_t heightOfOneImage,
                CBitmap* background, const CPoint& offset);

    void draw(CDrawContext* context) override;
    void mouseDown(const CPoint& where, int32_t buttons) override;
    void mouseMoved(const CPoint& where, int32_t buttons) override;
    void mouseUp(const CPoint& where, int32_t buttons) override;

private:
    int32_t heightOfOneImage;
    CPoint offset;
    bool pressed = false;
};

// Standard font numbers; the kit holds one built-in face, used for all.
enum CFont {
    kSystemFont = 0,
    kNormalFontVeryBig,
    kNormalFontBig,
    kNormalFont,
    kNormalFontSmall,
    kNormalFontSmaller,
    kNormalFontVerySmall,
    kSymbolFont,
};

constexpr int32_t kNoTextStyle = 1 << 1;
constexpr int32_t kNoFrame = 1 << 3;

// Prints its value as text, through a string converter when one is given.
class CParamDisplay : public CControl {
public:
    using StringConvert = void (*)(float value, char* text);
    static constexpr int32_t kTextSize = 256;

    CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);

    void draw(CDrawContext* context) override;

    void setFont(int32_t fontId) noexcept { font = fontId; }
    // The face the text is drawn in (the kit's small face unless set).
    void setFontFace(const FontFace& face) noexcept { fontFace = &face; }
    int32_t getFont() const noexcept { return font; }
    void setFontColor(const CColor& c) noexcept { fontColor = c; }
    CColor getFontColor() const noexcept { return fontColor; }
    void setBackColor(const CColor& c) noexcept { backColor = c; }
    CColor getBackColor() const noexcept { return backColor; }
    void setFrameColor(const CColor& c) noexcept { frameColor = c; }
    CColor getFrameColor() const noexcept { return frameColor; }
    void setHoriAlign(CHoriTxtAlign align) noexcept { horiAlign = align; }
    void setBackOffset(const CPoint& point) noexcept { backOffset = point; }
    void setStringConvert(StringConvert convert) noexcept { stringConvert = convert; }

    // The text that draw() prints for the current value.
    void getText(char* text) const;

private:
    int32_t style;
    int32_t font = kNormalFontSmall;
    CColor fontColor{255, 255, 255, 0};
    CColor backColor{0, 0, 0, 0};
    CColor frameColor{0, 0, 0, 0};
    CHoriTxtAlign horiAlign = kCenterText;
    CPoint backOffset;
    StringConvert stringConvert = nullptr;
    const FontFace* fontFace = &kSmallSansFace;
};

// Shows nothing at the minimum value; a click shows the picture over
// displayRect as the frame's modal view, and a click on the picture hides it.
class CSplashScreen : public CControl {
public:
    CSplashScreen(const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background,
                  const CRect& displayRect, const CPoint& offset);

    void draw(CDrawContext* context) override;
    void mouseDown(const CPoint& where, int32_t buttons) override;

private:
    CRect keepSize;
    CRect displayRect;
    CPoint offset;
};
