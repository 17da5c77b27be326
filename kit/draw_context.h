// Software drawing into a PixelBuffer, clipped to one rectangle.
#pragma once

#include "kit/font.h"
#include "kit/geometry.h"
#include "kit/pixel_buffer.h"

class CBitmap;

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

class CDrawContext {
public:
    explicit CDrawContext(PixelBuffer& target) noexcept : target_(target), clip_(target.bounds()) {}

    // Drawing is limited to this rectangle (and the target).
    void setClipRect(const CRect& clip) noexcept { clip_ = clip.intersection(target_.bounds()); }
    CRect getClipRect() const noexcept { return clip_; }

    void fillRect(const CRect& rect, const CColor& color);
    // One-pixel outline just inside rect.
    void frameRect(const CRect& rect, const CColor& color);
    // An outline `width` pixels thick, inside rect.
    void frameRect(const CRect& rect, const CColor& color, int32_t width);
    // Copies the part of `bitmap` that starts at `source` into `dest`. When
    // transparent, pure white pixels of the bitmap leave the target as it was.
    void drawBitmap(const CBitmap& bitmap, const CRect& dest, const CPoint& source, bool transparent);
    // One line of text in `rect`, vertically centred; left and right
    // alignment keep one pixel from the edge.
    void drawString(const char* text, const CRect& rect, CHoriTxtAlign align, const FontFace& face,
                    const CColor& color);

    PixelBuffer& target() noexcept { return target_; }

private:
    PixelBuffer& target_;
    CRect clip_;
};
