#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kit/cbitmap.h"
#include "kit/draw_context.h"
#include "kit/font.h"
#include "kit/pixel_buffer.h"
#include "kit/zoom.h"

namespace {

// A .bmp file of `bits` (24 or 32) per pixel; pixel (x, y) of the picture is
// colour(x, y). Rows are stored bottom-up unless topDown.
std::vector<unsigned char> makeBmp(int width, int height, int bits, bool topDown, uint32_t (*colour)(int, int)) {
    const int stride = (width * bits + 31) / 32 * 4;
    const int dataSize = stride * height;
    std::vector<unsigned char> f(54 + static_cast<size_t>(dataSize), 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<uint32_t>(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(topDown ? -height : height));
    f[26] = 1;
    f[28] = static_cast<unsigned char>(bits);
    for (int y = 0; y < height; ++y) {
        const int fileRow = topDown ? y : height - 1 - y;
        unsigned char* p = f.data() + 54 + fileRow * stride;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            p[0] = static_cast<unsigned char>(c);
            p[1] = static_cast<unsigned char>(c >> 8);
            p[2] = static_cast<unsigned char>(c >> 16);
            p += bits / 8;
        }
    }
    return f;
}

uint32_t gradient(int x, int y) { return 0x102030u + static_cast<uint32_t>(x * 0x010000 + y * 0x000100); }

TEST(Bmp, DecodesBothRowOrdersAndDepthsWithRowPadding) {
    for (int bits : {24, 32})
        for (bool topDown : {false, true}) {
            // Width 3 at 24 bits leaves 3 bytes of padding per row.
            const auto file = makeBmp(3, 5, bits, topDown, gradient);
            const PixelBuffer image = decodeBmp(file.data(), file.size());
            ASSERT_EQ(image.width(), 3);
            ASSERT_EQ(image.height(), 5);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 3; ++x) EXPECT_EQ(image.pixel(x, y), gradient(x, y)) << bits << topDown << x << y;
        }
}

TEST(Bmp, RejectsWhatItCannotRead) {
    auto good = makeBmp(4, 4, 24, false, gradient);
    EXPECT_TRUE(decodeBmp(nullptr, 0).isEmpty());
    EXPECT_TRUE(decodeBmp(good.data(), good.size() - 1).isEmpty());  // truncated pixels
    EXPECT_TRUE(decodeBmp(good.data(), 30).isEmpty());               // truncated header
    auto paletted = good;
    paletted[28] = 8;
    EXPECT_TRUE(decodeBmp(paletted.data(), paletted.size()).isEmpty());
    auto compressed = good;
    compressed[30] = 1;
    EXPECT_TRUE(decodeBmp(compressed.data(), compressed.size()).isEmpty());
    auto notBmp = good;
    notBmp[0] = 'X';
    EXPECT_TRUE(decodeBmp(notBmp.data(), notBmp.size()).isEmpty());
    auto huge = good;
    huge[21] = 0x7F;  // width far beyond the data
    EXPECT_TRUE(decodeBmp(huge.data(), huge.size()).isEmpty());
    auto badOffset = good;
    badOffset[13] = 0x7F;
    EXPECT_TRUE(decodeBmp(badOffset.data(), badOffset.size()).isEmpty());
}

TEST(Bitmap, LoadsTheZoomedResourcesByTheirFourDigitNumbers) {
    for (int32_t zoom : {100, 150, 200}) {
        CBitmap* background = new CBitmap(zoomedResource(118, zoom));
        EXPECT_EQ(background->getWidth(), zoomed(600, zoom)) << zoom;
        EXPECT_EQ(background->getHeight(), zoomed(198, zoom)) << zoom;
        background->forget();
        CBitmap* digit = new CBitmap(zoomedResource(159, zoom));
        EXPECT_EQ(digit->getHeight(), 2 * zoomed(9, zoom)) << zoom;
        digit->forget();
    }
}

TEST(Bitmap, ReferencesAndTheEmptyBitmap) {
    CBitmap* missing = new CBitmap(424242);
    EXPECT_EQ(missing->getWidth(), 0);
    EXPECT_EQ(missing->getHeight(), 0);
    EXPECT_FALSE(missing->isLoaded());
    missing->remember();
    EXPECT_EQ(missing->getNbReference(), 2);
    missing->forget();
    EXPECT_EQ(missing->getNbReference(), 1);
    missing->forget();  // deletes; ASan reports a leak or a double free otherwise

    PixelBuffer target(4, 4, 0x123456);
    CDrawContext context(target);
    CBitmap* empty = new CBitmap(PixelBuffer());
    context.drawBitmap(*empty, CRect(0, 0, 4, 4), CPoint(0, 0), false);
    EXPECT_EQ(target.pixel(0, 0), 0x123456u);
    empty->forget();
}

// A 2 x 4 bitmap of two states: rows 0-1 red and white, rows 2-3 green and white.
CBitmap* twoStateBitmap() {
    PixelBuffer p(2, 4);
    for (int y = 0; y < 4; ++y) {
        p.setPixel(0, y, y < 2 ? 0xFF0000u : 0x00FF00u);
        p.setPixel(1, y, kWhitePixel);
    }
    return new CBitmap(std::move(p));
}

TEST(DrawContext, OpaqueTransparentSubImageAndClippedBlits) {
    CBitmap* bitmap = twoStateBitmap();
    PixelBuffer target(6, 6, 0x000011);
    CDrawContext context(target);

    context.drawBitmap(*bitmap, CRect(0, 0, 2, 2), CPoint(0, 0), false);
    EXPECT_EQ(target.pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(target.pixel(1, 0), kWhitePixel);

    // Lower image, white left out.
    context.drawBitmap(*bitmap, CRect(2, 0, 4, 2), CPoint(0, 2), true);
    EXPECT_EQ(target.pixel(2, 1), 0x00FF00u);
    EXPECT_EQ(target.pixel(3, 1), 0x000011u);

    // A destination larger than the source draws only where source pixels are.
    context.drawBitmap(*bitmap, CRect(0, 3, 6, 6), CPoint(1, 1), false);
    EXPECT_EQ(target.pixel(0, 3), kWhitePixel);
    EXPECT_EQ(target.pixel(0, 5), kWhitePixel);
    EXPECT_EQ(target.pixel(1, 3), 0x000011u);

    // Clipping, including destinations partly outside the target.
    context.setClipRect(CRect(4, 0, 5, 6));
    context.drawBitmap(*bitmap, CRect(3, 0, 5, 2), CPoint(0, 0), false);
    EXPECT_EQ(target.pixel(3, 0), 0x000011u);
    EXPECT_EQ(target.pixel(4, 0), kWhitePixel);
    context.setClipRect(target.bounds());
    context.drawBitmap(*bitmap, CRect(-1, -1, 1, 1), CPoint(0, 0), false);
    EXPECT_EQ(target.pixel(0, 0), kWhitePixel);
    context.drawBitmap(*bitmap, CRect(5, 5, 9, 9), CPoint(0, 0), false);
    EXPECT_EQ(target.pixel(5, 5), 0xFF0000u);
    bitmap->forget();
}

TEST(DrawContext, FillAndFrame) {
    PixelBuffer target(5, 5, 0);
    CDrawContext context(target);
    context.fillRect(CRect(1, 1, 4, 4), CColor{1, 2, 3, 0});
    EXPECT_EQ(target.pixel(0, 0), 0u);
    EXPECT_EQ(target.pixel(1, 1), 0x010203u);
    EXPECT_EQ(target.pixel(3, 3), 0x010203u);
    EXPECT_EQ(target.pixel(4, 4), 0u);
    context.frameRect(CRect(0, 0, 5, 5), CColor{9, 9, 9, 0});
    EXPECT_EQ(target.pixel(4, 2), 0x090909u);
    EXPECT_EQ(target.pixel(2, 2), 0x010203u);
    context.fillRect(CRect(-10, -10, 100, 100), CColor{7, 7, 7, 0});  // clipped to the target
    EXPECT_EQ(target.pixel(4, 4), 0x070707u);
}

// The box of pixels that differ from the backdrop.
CRect inkBox(const PixelBuffer& p, uint32_t backdrop) {
    CRect box(p.width(), p.height(), -1, -1);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            if (p.pixel(x, y) != backdrop) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

TEST(Text, FontHoldsPrintableAsciiWithArialLikeMetrics) {
    const FontFace& f = kSmallSansFace;
    // 9 pixels per em: Arial's cell is about 10 pixels high.
    EXPECT_GE(f.ascent + f.descent, 10);
    EXPECT_LE(f.ascent + f.descent, 11);
    for (char c = ' '; c <= '~'; ++c) ASSERT_NE(f.glyph(c), nullptr) << c;
    EXPECT_EQ(f.glyph('\x7f'), nullptr);
    EXPECT_EQ(f.glyph('\n'), nullptr);
    // Arial's digits share one advance, so numbers line up.
    for (char c = '1'; c <= '9'; ++c) EXPECT_EQ(f.glyph(c)->advance, f.glyph('0')->advance);
    EXPECT_GT(f.glyph('M')->advance, f.glyph('i')->advance);
    EXPECT_EQ(f.textWidth("100:0"), 4 * f.glyph('0')->advance + f.glyph(':')->advance);
}

TEST(Text, EveryZoomHasItsFaceScaledFromTheSmallOne) {
    EXPECT_EQ(&smallSansFace(100), &kSmallSansFace);
    EXPECT_EQ(&smallSansFace(150), &kSmallSansFace150);
    EXPECT_EQ(&smallSansFace(200), &kSmallSansFace200);
    for (int32_t other : {0, -100, 125, 300}) EXPECT_EQ(&smallSansFace(other), &kSmallSansFace) << other;

    const FontFace& small = kSmallSansFace;
    for (int32_t zoom : {150, 200}) {
        SCOPED_TRACE(zoom);
        const FontFace& f = smallSansFace(zoom);
        for (char c = ' '; c <= '~'; ++c) {
            const FontGlyph* g = f.glyph(c);
            ASSERT_NE(g, nullptr) << c;
            // A glyph with an image at 9 pixels has one here, and only blanks have none.
            EXPECT_EQ(g->width > 0, small.glyph(c)->width > 0) << c;
        }
        EXPECT_EQ(f.glyph('\x7f'), nullptr);
        EXPECT_NEAR(f.ascent + f.descent, zoomed(small.ascent + small.descent, zoom), 1);
        EXPECT_NEAR(f.ascent, zoomed(small.ascent, zoom), 1);
        for (char c = '1'; c <= '9'; ++c) EXPECT_EQ(f.glyph(c)->advance, f.glyph('0')->advance);
        // Text runs as long as the 9-pixel text would, zoomed, within the rounding of each advance.
        for (const char* text : {"100:0", "350 ms", "RESONANCE", "Lumaslice"}) {
            const double expected = small.textWidth(text) * zoom / 100.0;
            EXPECT_NEAR(f.textWidth(text), expected, 0.1 * expected) << text;
        }
    }
}

TEST(Text, SmoothedFacesBlendTheirEdgesAndFitTheZoomedStatusLine) {
    const uint32_t back = 0x9CB0A6;
    const CColor ink{91, 101, 96, 0};
    const CColor backColour = fromPixel(back);
    for (int32_t zoom : {100, 150, 200}) {
        SCOPED_TRACE(zoom);
        PixelBuffer target(zoomed(60, zoom), zoomed(20, zoom), back);
        CDrawContext context(target);
        // A status line: 7 rows at 1x, at the place the editor puts it.
        const CRect rect(zoomed(10, zoom), zoomed(5, zoom), zoomed(50, zoom), zoomed(5, zoom) + zoomed(7, zoom));
        context.drawString("50%", rect, kLeftText, smallSansFace(zoom), ink);
        const CRect box = inkBox(target, back);
        EXPECT_GE(box.top, rect.top);
        EXPECT_LE(box.bottom, rect.bottom);
        EXPECT_GE(box.height(), zoomed(5, zoom));
        int full = 0, partial = 0;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                const uint32_t p = target.pixel(x, y);
                if (p == back) continue;
                const CColor c = fromPixel(p);
                if (p == toPixel(ink)) {
                    ++full;
                    continue;
                }
                ++partial;
                // A partly covered pixel lies between the backdrop and the ink in every channel.
                EXPECT_TRUE(c.red <= backColour.red && c.red >= ink.red && c.green <= backColour.green &&
                            c.green >= ink.green && c.blue <= backColour.blue && c.blue >= ink.blue)
                    << x << ", " << y;
            }
        EXPECT_GT(full, 0);
        // The 9-pixel face is drawn in two colours only; the larger ones are smoothed.
        if (zoom == 100) EXPECT_EQ(partial, 0);
        else EXPECT_GT(partial, full / 4);
    }
}

TEST(Text, AlignmentVerticalCentringAndClipping) {
    const uint32_t back = 0x9CB0A6;
    const CColor ink{91, 101, 96, 0};
    const int width = kSmallSansFace.textWidth("50%");
    struct Case {
        CHoriTxtAlign align;
        int expectedLeft;  // ink starts here, give or take a glyph's side bearing
    } cases[] = {{kLeftText, 11}, {kCenterText, 10 + (40 - width) / 2}, {kRightText, 50 - 1 - width}};
    for (const Case& c : cases) {
        PixelBuffer target(60, 20, back);
        CDrawContext context(target);
        const CRect rect(10, 5, 50, 12);
        context.drawString("50%", rect, c.align, kSmallSansFace, ink);
        const CRect box = inkBox(target, back);
        EXPECT_NEAR(box.left, c.expectedLeft, 1) << c.align;
        EXPECT_LE(box.right, c.expectedLeft + width + 1);
        // The digits of the centred cell fit the 7 rows of a status line.
        EXPECT_GE(box.top, rect.top);
        EXPECT_LE(box.bottom, rect.bottom);
        EXPECT_GE(box.height(), 5);
        // Stems come out close to the text colour (green channel 174 -> 101).
        int darkest = 255;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 60; ++x) darkest = std::min(darkest, static_cast<int>(fromPixel(target.pixel(x, y)).green));
        EXPECT_LE(darkest, 120);
    }
    PixelBuffer target(60, 20, back);
    CDrawContext context(target);
    context.drawString("WWWWWWWWWWWWWW", CRect(0, 0, 20, 10), kLeftText, kSmallSansFace, ink);
    EXPECT_LE(inkBox(target, back).right, 20);
}

}  // namespace
