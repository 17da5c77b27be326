// Controls of the editions that have the strip below the panel: step bars
// that paint strokes and mark the playing step, text buttons and text lines.
#pragma once

#include <cstdint>
#include <string>

#include "kit/controls.h"
#include "kit/font.h"

class StepBar;

// Receives the gestures of a step bar; a stroke may cross many bars.
class StrokeListener {
public:
    virtual ~StrokeListener() = default;
    virtual void strokeBegin(StepBar* bar, const CPoint& where, int32_t buttons) = 0;
    virtual void strokeMove(const CPoint& where, int32_t buttons) = 0;
    virtual void strokeEnd() = 0;
};

// The playing step's frame: dark indigo, far from the bars' grey-green tints.
constexpr CColor kPlayingMarkerColor{24, 22, 104, 0};
constexpr int32_t kPlayingMarkerWidth = 2;
// The outline of a bar at zero.
constexpr CColor kEmptyBarColor{83, 92, 87, 0};

class StepBar : public CVerticalSlider {
public:
    StepBar(const CRect& rect, CControlListener* aListener, StrokeListener* strokeListener, int32_t aTag,
            int32_t iMinPos, int32_t iMaxPos, CBitmap* aHandle, CBitmap* aBackground, const CPoint& aOffset);
    void draw(CDrawContext* context) override;
    void mouseDown(const CPoint& where, int32_t buttons) override;
    void mouseMoved(const CPoint& where, int32_t buttons) override;
    void mouseUp(const CPoint& where, int32_t buttons) override;
    bool mouseWheel(const CPoint& where, int32_t notches, int32_t buttons) override;
    void setPlaying(bool state);
    bool isPlaying() const noexcept { return playing; }
    // The marker and the outline at the editor's zoom.
    void setZoom(int32_t percent) noexcept { zoom = percent; }
    // The value a press at this height sets; every bar of a lane has the same height.
    float valueAtPoint(const CPoint& where) const noexcept { return valueAt(where); }

private:
    StrokeListener* stroke;
    int32_t zoom = 100;
    bool playing = false;
    bool stroking = false;
};

// A knob that the wheel nudges.
class WheelKnob : public CAnimKnob {
public:
    using CAnimKnob::CAnimKnob;
    bool mouseWheel(const CPoint& where, int32_t notches, int32_t buttons) override;
};

// How far one wheel notch moves a value over its range; Shift moves a tenth of it.
constexpr float kWheelNotch = 1.0f / 32.0f;
constexpr float kFineFraction = 0.1f;

constexpr CColor kStripColor{58, 66, 62, 0};
constexpr CColor kStripTextColor{226, 232, 229, 0};
constexpr CColor kStripDimColor{130, 146, 138, 0};

// A framed text button that reports once per press (value 1), and draws
// pressed while held, or while lit for a choice it stands for.
class StripButton : public CControl {
public:
    StripButton(const CRect& rect, CControlListener* aListener, int32_t aTag, const char* label, int32_t zoom = 100);
    void draw(CDrawContext* context) override;
    void mouseDown(const CPoint& where, int32_t buttons) override;
    void mouseUp(const CPoint& where, int32_t buttons) override;
    const char* label() const noexcept { return label_; }
    void setLit(bool state);
    bool isLit() const noexcept { return lit_; }

private:
    const char* label_;
    int32_t zoom_;
    bool lit_ = false;
};

// A line of text on the strip's colour; drawn again only when it changes.
class StripText : public CView {
public:
    StripText(const CRect& rect, CColor color, int32_t zoom = 100, CHoriTxtAlign align = kLeftText);
    void draw(CDrawContext* context) override;
    void setText(const std::string& text);
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
    CColor color_;
    int32_t zoom_;
    CHoriTxtAlign align_;
};
