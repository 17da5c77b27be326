// The editor's bitmaps: the panel and every piece drawn over it.
#pragma once

#include <memory>

#include "kit/zoom.h"
#include "tools/artwork/canvas.h"

// Editor geometry the panel is drawn around (frame pixels, right/bottom exclusive).
namespace layout {
constexpr int kWidth = 600;
constexpr int kHeight = 198;
constexpr int kKnobSize = 31;
constexpr int kKnobFrames = 140;
constexpr int kKnobUpFrame = 69;
constexpr int kKnobX[7] = {498, 498, 498, 498, 546, 546, 546};
constexpr int kKnobY[7] = {17, 61, 105, 149, 61, 105, 149};
constexpr const char* kKnobCaption[7] = {"MIX", "VSMOO", "FSMOO", "FACTOR", "SHUFFLE", "CUTOFF", "RESON"};
constexpr int kModeSlotLeft = 537, kModeSlotTop = 15, kModeSlotRight = 556, kModeSlotBottom = 56;
constexpr int kModeHandleMin = 15, kModeHandleMax = 43;
constexpr int kStepLeft = 60, kStepPitch = 19, kStepWidth = 17, kStepHeight = 41;
constexpr int kLaneTop[3] = {30, 80, 130};
constexpr int kLaneButtonX = 27;
constexpr int kLaneButtonY[3] = {32, 81, 132};
constexpr int kPatternButtonX = 398, kPatternButtonY = 37, kPatternButtonPitchX = 12, kPatternButtonPitchY = 18;
constexpr int kPatternEditY = 72;
constexpr int kStatusX = 430, kStatusY = 102, kStatusPitch = 9, kStatusRowHeight = 7;
constexpr int kStatusBackX = 420, kStatusBackY = 114;
constexpr int kAboutLeft = 454, kAboutTop = 156, kAboutRight = 471, kAboutBottom = 173;
constexpr int kAboutWidth = 463, kAboutHeight = 164;
constexpr int kButtonHeight = 9;
constexpr int kBarWidth = 17, kBarHeight = 79, kBarTop = 38;
} // namespace layout

namespace palette {
constexpr Rgb kInk{83, 92, 87};
constexpr Rgb kLane{154, 174, 164};
constexpr Rgb kPanel{156, 176, 166};
constexpr Rgb kStatusText{91, 101, 96};
constexpr Rgb kBarOdd{134, 150, 142};
constexpr Rgb kBarEven{143, 161, 152};
constexpr Rgb kBarCurrent{153, 173, 163};
constexpr Rgb kKnobArea{164, 168, 166};
constexpr Rgb kWhite{255, 255, 255};
} // namespace palette

// Maps the 1x layout to a zoom in percent: positions and sizes by the rule the
// editor places its controls with, lines a whole number of pixels thick.
struct Zoom {
    int percent;
    int operator()(int v) const { return zoomed(v, percent); }
    // Free geometry (radii, text sizes, baselines).
    double scale() const { return percent / 100.0; }
    // A one-pixel line of the 1x artwork.
    int line() const { return zoomed(1, percent); }
    // A fine bevel or offset: one pixel until the artwork is twice as large.
    int fine() const { return percent / 100; }
};

// Every function draws for a zoom of 100, 150 or 200 percent.
std::unique_ptr<Canvas> drawBackground(int percent);
std::unique_ptr<Canvas> drawFilterHandle(int percent);
std::unique_ptr<Canvas> drawKnobStrip(int percent);
std::unique_ptr<Canvas> drawAbout(int percent);
// A two-state caption button (released over pressed); width at 1x.
std::unique_ptr<Canvas> drawButton(const char* caption, int width, int percent);
// A two-state pattern digit (unlit over lit).
std::unique_ptr<Canvas> drawDigit(int digit, int percent);
std::unique_ptr<Canvas> drawStepBar(Rgb fill, int percent);
