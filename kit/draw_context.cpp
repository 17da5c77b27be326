/*
 * Draws fills, outlines, bitmaps and text straight into the target's pixel rows. Each drawing path
 * first cuts its area down to clip_, which lies within the target, because the row pointers
 * themselves are not bounds-checked. Outlines are built from fillRect, and text goes through
 * blend, which mixes the ink into the pixels already there.
 */
#include "kit/draw_context.h"

#include "kit/cbitmap.h"

void CDrawContext::fillRect(const CRect& rect, const CColor& color) {
    // When nothing overlaps, the intersection is the all-zero rectangle and the loops do not run.
    const CRect r = rect.intersection(clip_);
    const uint32_t p = toPixel(color);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint32_t* row = target_.row(y);
        for (int32_t x = r.left; x < r.right; ++x) row[x] = p;
    }
}

void CDrawContext::frameRect(const CRect& rect, const CColor& color) {
    if (rect.isEmpty()) return;
    fillRect(CRect(rect.left, rect.top, rect.right, rect.top + 1), color);
    fillRect(CRect(rect.left, rect.bottom - 1, rect.right, rect.bottom), color);
    fillRect(CRect(rect.left, rect.top, rect.left + 1, rect.bottom), color);
    fillRect(CRect(rect.right - 1, rect.top, rect.right, rect.bottom), color);
}

void CDrawContext::frameRect(const CRect& rect, const CColor& color, int32_t width) {
    CRect edge = rect;
    // Each pass draws one ring and shrinks the rectangle by a pixel per side. A 4 x 4 rectangle is
    // used up after two rings, however large the width.
    for (int32_t i = 0; i < width && !edge.isEmpty(); ++i) {
        frameRect(edge, color);
        edge = CRect(edge.left + 1, edge.top + 1, edge.right - 1, edge.bottom - 1);
    }
}

void CDrawContext::drawBitmap(const CBitmap& bitmap, const CRect& dest, const CPoint& source, bool transparent) {
    const PixelBuffer& src = bitmap.pixels();
    if (src.isEmpty()) return;
    // The destination rectangle that has source pixels behind it.
    CRect covered(dest.left - source.h, dest.top - source.v, dest.left - source.h + src.width(),
                  dest.top - source.v + src.height());
    // With dest.left 10, source.h 3 and a bitmap 8 wide, covered spans 7 to 15, so columns 10 to
    // 14 read source columns 3 to 7. A negative source leaves the first pixels of dest untouched.
    const CRect r = dest.intersection(clip_).intersection(covered);
    const int32_t dx = source.h - dest.left;
    const int32_t dy = source.v - dest.top;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        // Shifted by dx so that source and target share the index x.
        const uint32_t* s = src.row(y + dy) + dx;
        uint32_t* d = target_.row(y);
        if (transparent) {
            for (int32_t x = r.left; x < r.right; ++x)
                if ((s[x] & kWhitePixel) != kWhitePixel) d[x] = s[x];
        } else {
            for (int32_t x = r.left; x < r.right; ++x) d[x] = s[x];
        }
    }
}

int32_t FontFace::textWidth(const char* text) const noexcept {
    int32_t width = 0;
    for (; *text; ++text)
        if (const FontGlyph* g = glyph(*text)) width += g->advance;
    return width;
}

namespace {

// Mixes each colour channel by coverage. Adding 127 rounds to nearest: under 100, over 200 and
// coverage 51 give (20400 + 10200 + 127) / 255 = 120. Coverage 0 returns under's colour and 255
// returns over's.
uint32_t blend(uint32_t under, uint32_t over, uint32_t coverage) {
    const uint32_t keep = 255 - coverage;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t a = (under >> shift) & 0xFF;
        const uint32_t b = (over >> shift) & 0xFF;
        out |= ((a * keep + b * coverage + 127) / 255) << shift;
    }
    return out;
}

}  // namespace

void CDrawContext::drawString(const char* text, const CRect& rect, CHoriTxtAlign align, const FontFace& face,
                              const CColor& color) {
    if (!text || !*text) return;
    const int32_t textWidth = face.textWidth(text);
    int32_t x = rect.left + 1;
    // Text 24 wide in a rectangle 40 wide starts 8 pixels in.
    if (align == kCenterText) x = rect.left + (rect.width() - textWidth) / 2;
    else if (align == kRightText) x = rect.right - 1 - textWidth;
    // Centre the font's cell; a cell taller than the rectangle overhangs both edges equally.
    const int32_t cell = face.ascent + face.descent;
    // A height of 20 with ascent 9 and descent 3 puts the baseline 4 + 9 = 13 pixels below the
    // top.
    const int32_t baseline = rect.top + (rect.height() - cell) / 2 + face.ascent;

    const CRect clip = rect.intersection(clip_);
    const uint32_t ink = toPixel(color);
    for (; *text; ++text) {
        const FontGlyph* g = face.glyph(*text);
        // A character without a glyph takes no room, just as textWidth counts it, so alignment
        // stays right.
        if (!g) continue;
        const uint8_t* coverage = face.coverage + g->offset;
        for (int32_t gy = 0; gy < g->height; ++gy) {
            const int32_t y = baseline + g->top + gy;
            // Tested before row() is called, since y may lie outside the target.
            if (y < clip.top || y >= clip.bottom) continue;
            uint32_t* row = target_.row(y);
            for (int32_t gx = 0; gx < g->width; ++gx) {
                const int32_t px = x + g->left + gx;
                const uint32_t c = coverage[gy * g->width + gx];
                if (c == 0 || px < clip.left || px >= clip.right) continue;
                row[px] = blend(row[px], ink, c);
            }
        }
        x += g->advance;
    }
}
