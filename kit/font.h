// The kit's built-in text font: 8-bit coverage images of the printable ASCII
// characters, made once from a free font by tools/fontgen and kept as data.
#pragma once

#include <cstdint>

struct FontGlyph {
    int8_t advance;   // pen movement in pixels
    int8_t left;      // image's left edge relative to the pen
    int8_t top;       // image's top row relative to the baseline (negative is above)
    uint8_t width;
    uint8_t height;
    uint32_t offset;  // first coverage byte in FontFace::coverage
};

struct FontFace {
    int32_t ascent;   // pixels above the baseline
    int32_t descent;  // pixels below it
    char firstChar;
    int32_t glyphCount;
    const FontGlyph* glyphs;
    const uint8_t* coverage;  // 0 transparent .. 255 full colour

    // Null for characters the face does not hold.
    const FontGlyph* glyph(char c) const noexcept {
        const int32_t i = static_cast<unsigned char>(c) - static_cast<unsigned char>(firstChar);
        return (i >= 0 && i < glyphCount) ? &glyphs[i] : nullptr;
    }
    int32_t textWidth(const char* text) const noexcept;
};

// Sans-serif with Arial's metrics at 9 pixels per em, drawn without smoothing.
extern const FontFace kSmallSansFace;
// The same font for the editor's larger sizes, 13.5 and 18 pixels per em,
// smoothed: at these sizes coverage reads better than hard steps.
extern const FontFace kSmallSansFace150;
extern const FontFace kSmallSansFace200;

// The small sans face drawn for a zoom in percent: 150 and 200 have their
// own, every other zoom gets the 9-pixel face.
const FontFace& smallSansFace(int32_t zoomPercent) noexcept;
