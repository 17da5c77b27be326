// Points, rectangles and colours of the widget kit. A rectangle's right and
// bottom edges are exclusive: width = right - left.
#pragma once

#include <algorithm>
#include <cstdint>

struct CPoint {
    int32_t h = 0;  // x
    int32_t v = 0;  // y

    constexpr CPoint() = default;
    constexpr CPoint(int32_t x, int32_t y) : h(x), v(y) {}
    constexpr bool operator==(const CPoint&) const = default;
};

// Because the right and bottom edges are exclusive, rectangles 0 to 10 and 10 to 20 touch without
// sharing a pixel.
struct CRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr CRect() = default;
    constexpr CRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    constexpr bool operator==(const CRect&) const = default;

    constexpr int32_t width() const { return right - left; }
    constexpr int32_t height() const { return bottom - top; }
    // Inverted edges count as empty too, so width() or height() may be negative here.
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    constexpr bool pointInside(const CPoint& p) const {
        return p.h >= left && p.h < right && p.v >= top && p.v < bottom;
    }
    // Without overlap the result is the all-zero rectangle, not an inverted one: 0 to 10 against
    // 20 to 30 would otherwise give left 20 and right 10.
    constexpr CRect intersection(const CRect& o) const {
        CRect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom));
        if (r.isEmpty()) return CRect();
        return r;
    }
    constexpr CRect unionWith(const CRect& o) const {
        // An empty rectangle adds nothing. Without this test, joining CRect() with (5, 5, 9, 9)
        // would stretch the result to the origin.
        if (isEmpty()) return o;
        if (o.isEmpty()) return *this;
        return CRect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom));
    }
    // Moves this rectangle in place, keeping its size, and returns it for chaining.
    constexpr CRect& offset(int32_t dx, int32_t dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
};

// Red, green, blue; the fourth byte is unused and kept 0.
struct CColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t unused = 0;

    constexpr bool operator==(const CColor&) const = default;
};

// Pixels are 0x00RRGGBB words.
constexpr uint32_t toPixel(const CColor& c) {
    // Red 0x12, green 0x34 and blue 0x56 give 0x00123456; the unused byte is dropped.
    return (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | uint32_t{c.blue};
}
constexpr CColor fromPixel(uint32_t p) {
    return CColor{static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p), 0};
}
// Also serves as the mask that strips a pixel's top byte before it is compared with white.
constexpr uint32_t kWhitePixel = 0x00FFFFFFu;
