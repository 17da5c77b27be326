// Pictures for builds without cairo (Windows): the same layout as the Linux
// picture, drawn into a plain pixel buffer without captions (there is no
// font rasteriser here), written as PNG through zlib or as BMP.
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

class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 3) {}

    int width() const { return width_; }
    int height() const { return height_; }

    // Fills [x, x + w) x [y, y + h), rounded to whole pixels, blending by alpha.
    void rect(double x, double y, double w, double h, Colour c, double alpha = -1.0) {
        const double a = alpha < 0 ? c.a : alpha;
        const int x0 = std::clamp(static_cast<int>(std::lround(x)), 0, width_);
        const int x1 = std::clamp(static_cast<int>(std::lround(x + w)), 0, width_);
        const int y0 = std::clamp(static_cast<int>(std::lround(y)), 0, height_);
        const int y1 = std::clamp(static_cast<int>(std::lround(y + h)), 0, height_);
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px) blend(px, py, c, a);
    }
    void vline(double x, double y0, double y1, Colour c) { rect(std::floor(x), y0, 1, y1 - y0, c); }
    void hline(double x0, double x1, double y, Colour c) { rect(x0, std::floor(y), x1 - x0, 1, c); }

    const std::vector<float>& pixels() const { return pixels_; }
    void set(int x, int y, uint32_t rgb) {
        float* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
        p[0] = static_cast<float>((rgb >> 16) & 0xff) / 255.0f;
        p[1] = static_cast<float>((rgb >> 8) & 0xff) / 255.0f;
        p[2] = static_cast<float>(rgb & 0xff) / 255.0f;
    }

private:
    void blend(int x, int y, Colour c, double a) {
        float* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
        p[0] = static_cast<float>(p[0] * (1 - a) + c.r * a);
        p[1] = static_cast<float>(p[1] * (1 - a) + c.g * a);
        p[2] = static_cast<float>(p[2] * (1 - a) + c.b * a);
    }

    int width_, height_;
    std::vector<float> pixels_;  // RGB, 0..1, rows top to bottom
};

unsigned char byteOf(float v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Peak envelope, min and max per pixel column.
void envelope(Canvas& c, const std::vector<float>& samples, int64_t frames, double x0, double width, double mid,
              double half, Colour colour) {
    const int columns = std::max(1, static_cast<int>(width));
    for (int col = 0; col < columns; ++col) {
        int64_t a = frames * col / columns;
        int64_t b = std::max(a + 1, frames * (col + 1) / columns);
        float mn = 0.0f, mx = 0.0f;
        for (int64_t i = a; i < b && i < static_cast<int64_t>(samples.size()); ++i) {
            float v = samples[static_cast<size_t>(i)];
            if (!std::isfinite(v)) v = v > 0 ? 1.0f : -1.0f;
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
        mn = std::clamp(mn, -1.05f, 1.05f);
        mx = std::clamp(mx, -1.05f, 1.05f);
        const double top = mid - mx * half, bottom = mid - mn * half + 1.0;
        c.rect(x0 + col, top, 1, std::max(1.0, bottom - top), colour);
    }
}

void draw(Canvas& c, const PictureData& d) {
    const int width = c.width(), height = c.height();
    const int64_t frames = d.input ? static_cast<int64_t>(d.input->size()) : 0;

    c.rect(0, 0, width, height, kBackground);
    const double left = 64, right = d.hasSteps ? 250 : 24, top = 62, bottom = 40;
    const double x0 = left, x1 = width - right, plotW = std::max(10.0, x1 - x0);
    const double innerH = height - top - bottom;
    const double waveH = d.hasSteps ? std::floor(innerH * 0.56) : innerH;
    const double waveY = top;
    auto xAt = [&](double frame) { return x0 + plotW * frame / std::max<double>(1, static_cast<double>(frames)); };

    // The legend's colour keys, where Linux also prints "input" and "output".
    c.rect(width - 190, 18, 12, 12, kInput, 0.9);
    c.rect(width - 110, 18, 12, 12, kOutput);
    c.rect(x0, waveY, plotW, waveH, kPanel);

    const std::vector<StepSpan>& spans = d.steps.spans;
    auto spanEnd = [&](size_t i) { return i + 1 < spans.size() ? spans[i + 1].frame : frames; };
    const double spanWidth = spans.empty() ? 0.0 : plotW / static_cast<double>(spans.size());
    if (d.hasSteps)
        for (size_t i = 0; i < spans.size(); ++i) {
            double a = xAt(static_cast<double>(spans[i].frame)), b = xAt(static_cast<double>(spanEnd(i)));
            float vol = std::clamp(d.lanes[0][static_cast<size_t>(spans[i].step)], 0.0f, 1.0f);
            c.rect(a, waveY, b - a, waveH, kLaneColours[0], 0.03 + 0.09 * vol);
        }

    const double spq = d.samplesPerQuarter;
    if (spq > 0 && frames > 0) {
        const double firstBeat = std::ceil(d.startPosition / spq);
        const double beatPx = plotW * spq / static_cast<double>(frames);
        for (double beat = firstBeat;; beat += 1.0) {
            double frame = beat * spq - d.startPosition;
            if (frame > static_cast<double>(frames)) break;
            const long long b = std::llround(beat);
            const bool bar = d.beatsPerBar > 0 && b % d.beatsPerBar == 0;
            if (!bar && beatPx < 6) continue;
            double x = xAt(frame);
            c.vline(x, waveY, waveY + waveH, bar ? kBarLine : kGrid);
            c.vline(x, height - bottom, height - bottom + (bar ? 8 : 4), bar ? kBarLine : kGrid);
        }
    }

    const double mid = waveY + waveH / 2, half = waveH / 2 * 0.92;
    for (double lvl : {-1.0, 0.0, 1.0}) c.hline(x0, x1, mid - lvl * half, kGrid);
    if (d.input) envelope(c, *d.input, frames, x0, plotW, mid, half, kInput);
    if (d.output) envelope(c, *d.output, frames, x0, plotW, mid, half, kOutput);

    if (!d.hasSteps) return;
    const double stripY = waveY + waveH + 8, stripH = 20;
    for (size_t i = 0; i < spans.size(); ++i) {
        double a = xAt(static_cast<double>(spans[i].frame)), b = xAt(static_cast<double>(spanEnd(i)));
        const int s = spans[i].step;
        Colour cell = s == 0 ? Colour{0.95, 0.80, 0.30} : (s % 4 == 0 ? Colour{0.36, 0.40, 0.48} : Colour{0.24, 0.27, 0.33});
        c.rect(a, stripY, std::max(1.0, b - a - (spanWidth > 4 ? 1.0 : 0.0)), stripH, cell);
    }
    const double lanesY = stripY + stripH + 10;
    const double laneGap = 8;
    const double laneH = std::max(8.0, (height - bottom - 6 - lanesY - 2 * laneGap) / 3);
    for (int lane = 0; lane < 3; ++lane) {
        double y = lanesY + lane * (laneH + laneGap);
        c.rect(x0, y, plotW, laneH, kPanel);
        for (size_t i = 0; i < spans.size(); ++i) {
            double a = xAt(static_cast<double>(spans[i].frame)), b = xAt(static_cast<double>(spanEnd(i)));
            float v = std::clamp(d.lanes[static_cast<size_t>(lane)][static_cast<size_t>(spans[i].step)], 0.0f, 1.0f);
            double h = std::max(1.0, v * (laneH - 2));
            c.rect(a, y + laneH - h, std::max(1.0, b - a - (spanWidth > 4 ? 1.0 : 0.0)), h, kLaneColours[lane], 0.85);
        }
    }
    const double px = x1 + 24, pw = width - px - 18;
    const double cellW = pw / 16.0;
    const double rowH = (waveH - 58) / 3.0;
    for (int lane = 0; lane < 3; ++lane) {
        double barTop = waveY + 40 + lane * rowH + 16, barH = rowH - 22;
        for (int s = 0; s < 16; ++s) {
            double cx = px + s * cellW;
            c.rect(cx + 1, barTop, cellW - 2, barH, kPanel);
            float v = std::clamp(d.lanes[static_cast<size_t>(lane)][static_cast<size_t>(s)], 0.0f, 1.0f);
            c.rect(cx + 1, barTop + barH * (1 - v), cellW - 2, std::max(1.0, barH * v), kLaneColours[lane], 0.9);
        }
    }
}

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
    const size_t stride = (w * 3 + 3) & ~size_t{3};
    const size_t imageBytes = stride * h;
    std::vector<unsigned char> out = {'B', 'M'};
    putLittleEndian(out, static_cast<uint32_t>(14 + 40 + imageBytes), 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 14 + 40, 4);
    putLittleEndian(out, 40, 4);
    putLittleEndian(out, static_cast<uint32_t>(w), 4);
    putLittleEndian(out, static_cast<uint32_t>(h), 4);
    putLittleEndian(out, 1, 2);
    putLittleEndian(out, 24, 2);
    putLittleEndian(out, 0, 4);  // no compression
    putLittleEndian(out, static_cast<uint32_t>(imageBytes), 4);
    putLittleEndian(out, 2835, 4);  // 72 dpi
    putLittleEndian(out, 2835, 4);
    putLittleEndian(out, 0, 4);
    putLittleEndian(out, 0, 4);
    for (size_t row = h; row-- > 0;) {
        const float* p = &c.pixels()[row * w * 3];
        for (size_t x = 0; x < w; ++x) {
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
void writeCanvas(const std::string& path, const std::string& formatFrom, const Canvas& canvas) {
    const std::vector<unsigned char> bytes = extensionOf(formatFrom) == ".bmp" ? encodeBmp(canvas) : encodePng(canvas);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw ToolError("cannot write picture '" + path + "'");
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) throw ToolError("cannot write picture '" + path + "'");
}
}  // namespace

void writePicture(const std::string& path, const std::string& formatFrom, const PictureData& d, int width, int height) {
    checkPictureExtension(formatFrom);
    if (width <= 0 || height <= 0) throw UsageError("the picture needs a positive size");
    Canvas canvas(width, height);
    draw(canvas, d);
    writeCanvas(path, formatFrom, canvas);
}

void writeImage(const std::string& path, const uint32_t* pixels, int width, int height) {
    checkPictureExtension(path);
    if (width <= 0 || height <= 0) throw ToolError("no picture to write to '" + path + "'");
    Canvas canvas(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) canvas.set(x, y, pixels[static_cast<size_t>(y) * width + x]);
    writeCanvas(path, path, canvas);
}
