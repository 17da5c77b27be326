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
