// Pictures for builds without cairo (Windows): the shared layout painted
// into a plain pixel buffer without captions (there is no font rasteriser
// here), written as PNG through zlib or as BMP.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/picture.h"
#include "tools/lumaslice/picture_palette.h"

namespace {

using namespace palette;

class Canvas final : public Painter {
public:
    // The buffer starts zeroed, so an unpainted pixel is black. Widening width to size_t first
    // keeps the product from overflowing int; both sizes must be positive, which the two writers
    // below check beforehand.
    Canvas(int width, int height) : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 3) {}

    int width() const { return width_; }
    int height() const { return height_; }

    // Fills [x, x + w) x [y, y + h), rounded to whole pixels, blending by alpha.
    void rect(double x, double y, double w, double h, Colour c, double alpha = -1.0) override {
        // A negative alpha means "use the colour's own"; an explicit 0 therefore paints nothing
        // visible.
        const double a = alpha < 0 ? c.a : alpha;
        // Both edges are rounded, not the width, so rectangles that share an edge meet without gap
        // or overlap: x = 1.4, w = 1.2 fills columns 1 and 2, and a neighbour starting at 2.6
        // begins at column 3. The clamps keep blend inside the buffer, and a negative size leaves
        // the loops empty.
        const int x0 = std::clamp(static_cast<int>(std::lround(x)), 0, width_);
        const int x1 = std::clamp(static_cast<int>(std::lround(x + w)), 0, width_);
        const int y0 = std::clamp(static_cast<int>(std::lround(y)), 0, height_);
        const int y1 = std::clamp(static_cast<int>(std::lround(y + h)), 0, height_);
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px) blend(px, py, c, a);
    }
    // Flooring before rect makes the line cover the column that contains x, so 3.7 paints column 3
    // where plain rounding would pick 4. The last argument is ignored: lines here are one pixel
    // wide.
    void vline(double x, double y0, double y1, Colour c, double) override { rect(std::floor(x), y0, 1, y1 - y0, c); }
    void hline(double x0, double x1, double y, Colour c) override { rect(x0, std::floor(y), x1 - x0, 1, c); }
    // No font here: captions are left out, but their room is kept.
    void text(double, double, const std::string&, double, Colour, bool, double) override {}
    // An estimate of 0.6 of the size per byte, so five ASCII letters at size 10 take 30; a
    // multi-byte UTF-8 character counts once for each of its bytes.
    double textWidth(const std::string& s, double size, bool) override { return 0.6 * size * static_cast<double>(s.size()); }

    const std::vector<float>& pixels() const { return pixels_; }
    // Overwrites one pixel from 0xRRGGBB, ignoring the top byte. There is no bounds check, so x
    // and y must lie inside the canvas.
    void set(int x, int y, uint32_t rgb) {
        float* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
        p[0] = static_cast<float>((rgb >> 16) & 0xff) / 255.0f;
        p[1] = static_cast<float>((rgb >> 8) & 0xff) / 255.0f;
        p[2] = static_cast<float>(rgb & 0xff) / 255.0f;
    }

private:
    // Mixes over what is already there, so painting order matters: white at alpha 0.25 over black
    // leaves 0.25 in each channel. No alpha is stored.
    void blend(int x, int y, Colour c, double a) {
        float* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
        p[0] = static_cast<float>(p[0] * (1 - a) + c.r * a);
        p[1] = static_cast<float>(p[1] * (1 - a) + c.g * a);
        p[2] = static_cast<float>(p[2] * (1 - a) + c.b * a);
    }

    int width_, height_;
    std::vector<float> pixels_;  // RGB, 0..1, rows top to bottom
};

// Rounds to nearest, so 0.5 becomes 128 (127.5 rounded away from zero).
unsigned char byteOf(float v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Returns the suffix with its dot, in lower case, so "A.PNG" gives ".png". A dot before the last
// separator belongs to a folder: "a.b/c" has no extension.
std::string extensionOf(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return lowerCase(path.substr(dot));
}

void putBigEndian(std::vector<unsigned char>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}
void putLittleEndian(std::vector<unsigned char>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// The length field counts the data alone, while the checksum covers type and data but not the
// length; start marks where that range begins. The type must have four characters.
void pngChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
    putBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, &out[start], static_cast<uInt>(out.size() - start));
    putBigEndian(out, static_cast<uint32_t>(crc));
}

std::vector<unsigned char> encodePng(const Canvas& c) {
    const size_t w = static_cast<size_t>(c.width()), h = static_cast<size_t>(c.height());
    std::vector<unsigned char> raw;
    raw.reserve(h * (1 + w * 3));
    for (size_t y = 0; y < h; ++y) {
        raw.push_back(0);  // no row filter
        for (size_t x = 0; x < w * 3; ++x) raw.push_back(byteOf(c.pixels()[y * w * 3 + x]));
    }
    // compressBound gives the worst-case size to allocate; compress2 then replaces packedSize with
    // the length really used, and the buffer is cut to it.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        throw ToolError("cannot compress the picture");
    packed.resize(packedSize);

    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> header;
    putBigEndian(header, static_cast<uint32_t>(w));
    putBigEndian(header, static_cast<uint32_t>(h));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    pngChunk(out, "IHDR", header);
    pngChunk(out, "IDAT", packed);
    pngChunk(out, "IEND", {});
    return out;
}

// 24-bit BMP, rows bottom to top, each padded to four bytes.
std::vector<unsigned char> encodeBmp(const Canvas& c) {
    const size_t w = static_cast<size_t>(c.width()), h = static_cast<size_t>(c.height());
    // Rounds the row up to a multiple of four: a width of 5 needs 15 bytes, (15 + 3) with the low
    // two bits cleared is 16, so one padding byte follows each row.
    const size_t stride = (w * 3 + 3) & ~size_t{3};
    const size_t imageBytes = stride * h;
    std::vector<unsigned char> out = {'B', 'M'};
    putLittleEndian(out, static_cast<uint32_t>(14 + 40 + imageBytes), 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 14 + 40, 4);
    putLittleEndian(out, 40, 4);
    putLittleEndian(out, static_cast<uint32_t>(w), 4);
    // A positive height declares the rows bottom-up, which the loop below must match.
    putLittleEndian(out, static_cast<uint32_t>(h), 4);
    putLittleEndian(out, 1, 2);
    putLittleEndian(out, 24, 2);
    putLittleEndian(out, 0, 4);  // no compression
    putLittleEndian(out, static_cast<uint32_t>(imageBytes), 4);
    putLittleEndian(out, 2835, 4);  // 72 dpi
    putLittleEndian(out, 2835, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 0, 4);
    // Testing before the decrement lets the unsigned counter reach row 0 and stop: h = 2 visits 1,
    // then 0.
    for (size_t row = h; row-- > 0;) {
        const float* p = &c.pixels()[row * w * 3];
        for (size_t x = 0; x < w; ++x) {
            // BMP stores blue first, the reverse of the canvas order.
            out.push_back(byteOf(p[x * 3 + 2]));
            out.push_back(byteOf(p[x * 3 + 1]));
            out.push_back(byteOf(p[x * 3 + 0]));
        }
        out.insert(out.end(), stride - w * 3, 0);
    }
    return out;
}

}  // namespace

bool picturesSupported() { return true; }

void checkPictureExtension(const std::string& path) {
    const std::string ext = extensionOf(path);
    if (ext != ".png" && ext != ".bmp") throw UsageError("'" + path + "': pictures are written as PNG or BMP (use a .png or .bmp name)");
}

namespace {
// The format comes from formatFrom, not from path, so the two names may end differently. Whatever
// is not ".bmp" becomes PNG; both callers have already rejected other extensions.
void writeCanvas(const std::string& path, const std::string& formatFrom, const Canvas& canvas) {
    // Encoding finishes before the file is opened, so a failed compression leaves an existing file
    // untouched.
    const std::vector<unsigned char> bytes = extensionOf(formatFrom) == ".bmp" ? encodeBmp(canvas) : encodePng(canvas);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw ToolError("cannot write picture '" + path + "'");
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write; it also
    // reports buffered data that could not be flushed.
    if (std::fclose(f) != 0 || !ok) throw ToolError("cannot write picture '" + path + "'");
}
}  // namespace

void writePicture(const std::string& path, const std::string& formatFrom, const PictureData& d, int width, int height) {
    checkPictureExtension(formatFrom);
    if (width <= 0 || height <= 0) throw UsageError("the picture needs a positive size");
    Canvas canvas(width, height);
    drawPicture(canvas, d, width, height);
    writeCanvas(path, formatFrom, canvas);
}

// Expects width * height packed pixels, row by row from the top, without gaps between rows.
void writeImage(const std::string& path, const uint32_t* pixels, int width, int height) {
    checkPictureExtension(path);
    if (width <= 0 || height <= 0) throw ToolError("no picture to write to '" + path + "'");
    Canvas canvas(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) canvas.set(x, y, pixels[static_cast<size_t>(y) * width + x]);
    writeCanvas(path, path, canvas);
}
