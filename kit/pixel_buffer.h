// A 32-bit image in memory, 0x00RRGGBB per pixel, rows top to bottom.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/geometry.h"

class PixelBuffer {
public:
    PixelBuffer() = default;
    PixelBuffer(int32_t width, int32_t height, uint32_t fill = 0);

    int32_t width() const noexcept { return width_; }
    int32_t height() const noexcept { return height_; }
    bool isEmpty() const noexcept { return width_ <= 0 || height_ <= 0; }
    CRect bounds() const noexcept { return CRect(0, 0, width_, height_); }

    uint32_t pixel(int32_t x, int32_t y) const noexcept { return pixels_[index(x, y)]; }
    void setPixel(int32_t x, int32_t y, uint32_t p) noexcept { pixels_[index(x, y)] = p; }
    const uint32_t* row(int32_t y) const noexcept { return pixels_.data() + index(0, y); }
    uint32_t* row(int32_t y) noexcept { return pixels_.data() + index(0, y); }
    const uint32_t* data() const noexcept { return pixels_.data(); }
    uint32_t* data() noexcept { return pixels_.data(); }

private:
    size_t index(int32_t x, int32_t y) const noexcept {
        return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    }

    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<uint32_t> pixels_;
};

// Decodes a Windows .bmp file of 24 or 32 bits per pixel (uncompressed, rows
// bottom-up or top-down). Anything else gives an empty buffer.
PixelBuffer decodeBmp(const unsigned char* data, size_t size);
