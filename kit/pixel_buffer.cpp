/*
 * Allocates pixel images and decodes .bmp files into them. decodeBmp checks the headers, the side
 * lengths and the room for the pixel data before it allocates or reads a row, and returns an empty
 * buffer as soon as a check fails. Fields are assembled byte by byte, so the host's byte order and
 * the data's alignment do not matter.
 */
#include "kit/pixel_buffer.h"

#include <cstring>

PixelBuffer::PixelBuffer(int32_t width, int32_t height, uint32_t fill) {
    // A width or height of zero or less leaves the buffer at 0 x 0 with no pixels.
    if (width <= 0 || height <= 0) return;
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
}

namespace {

uint32_t readU32(const unsigned char* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t readU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int32_t readI32(const unsigned char* p) {
    const uint32_t u = readU32(p);
    int32_t s;
    // Copies the bits unchanged, so a top-down file's height comes out negative.
    std::memcpy(&s, &u, sizeof s);
    return s;
}

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kCompressionNone = 0;
constexpr int32_t kMaxSide = 16384;  // far above any panel; keeps the arithmetic small

}  // namespace

PixelBuffer decodeBmp(const unsigned char* data, size_t size) {
    if (!data || size < kFileHeaderSize + kInfoHeaderSize) return {};
    if (data[0] != 'B' || data[1] != 'M') return {};
    const uint32_t pixelOffset = readU32(data + 10);
    const unsigned char* info = data + kFileHeaderSize;
    // Longer info headers pass as well; only their first 40 bytes are read.
    if (readU32(info) < kInfoHeaderSize) return {};
    const int32_t width = readI32(info + 4);
    const int32_t rawHeight = readI32(info + 8);
    const uint16_t bitsPerPixel = readU16(info + 14);
    const uint32_t compression = readU32(info + 16);
    if (compression != kCompressionNone || (bitsPerPixel != 24 && bitsPerPixel != 32)) return {};
    // This value has no positive counterpart, so negating it below would overflow.
    if (rawHeight == INT32_MIN) return {};
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return {};

    const size_t bytesPerPixel = bitsPerPixel / 8;
    // File rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and a
    // stride of 16.
    const size_t stride = (static_cast<size_t>(width) * bitsPerPixel + 31) / 32 * 4;
    // The offset is tested first so that the subtraction cannot wrap around.
    if (pixelOffset > size || stride * static_cast<size_t>(height) > size - pixelOffset) return {};

    PixelBuffer image(width, height);
    for (int32_t y = 0; y < height; ++y) {
        // Bottom-up files store the lowest row first, so y = 0 reads file row height - 1.
        const int32_t fileRow = topDown ? y : height - 1 - y;
        const unsigned char* src = data + pixelOffset + stride * static_cast<size_t>(fileRow);
        uint32_t* dst = image.row(y);
        // Each pixel is stored as blue, green, red; at 32 bits the fourth byte is skipped.
        for (int32_t x = 0; x < width; ++x, src += bytesPerPixel)
            dst[x] = (uint32_t{src[2]} << 16) | (uint32_t{src[1]} << 8) | uint32_t{src[0]};
    }
    return image;
}
