// A 5-pixel-high capital font for the captions that must stay sharp at one
// pixel per stroke (button faces, digits, small labels).
#pragma once

#include <string>

#include "tools/artwork/canvas.h"

constexpr int kPixelFontHeight = 5;

int pixelTextWidth(const std::string& s);
// (x, top) is the top-left corner of the first glyph.
void pixelText(Canvas& canvas, const std::string& s, int x, int top, Rgb c);
void pixelTextCentred(Canvas& canvas, const std::string& s, int centreX, int top, Rgb c);

// A caption in the 5-pixel font at 100 %. At a larger zoom the pixel font
// would only be blown up, so the caption is set in the bold TrueType face with
// a cap height of the zoomed 5 pixels, in the box the zoomed 5-pixel text
// fills: (left, top) is that box's corner, its width the zoomed text width.
// With a maxWidth the caption is narrowed to fit that many pixels.
void captionText(Canvas& canvas, int percent, const std::string& s, int left, int top, Rgb c, bool centred = true,
                 int maxWidth = 0);
