#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/picture.h"
#include "tools/lumaslice/picture_palette.h"

namespace {

using namespace palette;
constexpr const char* kLaneNames[3] = {"VOL", "CUT", "RES"};
constexpr const char* kLaneLongNames[3] = {"volume", "cutoff", "resonance"};

void set(cairo_t* cr, Colour c, double alpha = -1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha < 0 ? c.a : alpha); }

void rect(cairo_t* cr, double x, double y, double w, double h, Colour c, double alpha = -1.0) {
    set(cr, c, alpha);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

void text(cairo_t* cr, double x, double y, const std::string& s, double size, Colour c, bool bold = false,
          double align = 0.0) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, s.c_str(), &ext);
    set(cr, c);
    cairo_move_to(cr, x - align * ext.x_advance, y);
    cairo_show_text(cr, s.c_str());
}

void vline(cairo_t* cr, double x, double y0, double y1, Colour c, double width) {
    set(cr, c);
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, std::floor(x) + 0.5, y0);
    cairo_line_to(cr, std::floor(x) + 0.5, y1);
    cairo_stroke(cr);
}

// Peak envelope, min and max per pixel column, as one filled shape.
void envelope(cairo_t* cr, const std::vector<float>& samples, int64_t frames, double x0, double width, double mid,
              double half, Colour c) {
    const int columns = std::max(1, static_cast<int>(width));
    std::vector<float> lo(static_cast<size_t>(columns)), hi(static_cast<size_t>(columns));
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
        lo[static_cast<size_t>(col)] = std::clamp(mn, -1.05f, 1.05f);
        hi[static_cast<size_t>(col)] = std::clamp(mx, -1.05f, 1.05f);
    }
    set(cr, c);
    cairo_move_to(cr, x0, mid - hi[0] * half);
    for (int col = 0; col < columns; ++col) cairo_line_to(cr, x0 + col + 1, mid - hi[static_cast<size_t>(col)] * half);
    for (int col = columns - 1; col >= 0; --col) cairo_line_to(cr, x0 + col + 1, mid - lo[static_cast<size_t>(col)] * half + 0.6);
    cairo_line_to(cr, x0, mid - lo[0] * half + 0.6);
    cairo_close_path(cr);
    cairo_fill(cr);
}

std::string clockText(double seconds) {
    char b[32];
    std::snprintf(b, sizeof b, "%d:%04.1f", static_cast<int>(seconds / 60), std::fmod(seconds, 60.0));
    return b;
}

}  // namespace

bool picturesSupported() { return true; }

void checkPictureExtension(const std::string& path) {
    auto dot = path.rfind('.');
    if (dot == std::string::npos || lowerCase(path.substr(dot)) != ".png")
        throw UsageError("'" + path + "': pictures are written as PNG (use a .png name)");
}

void writePicture(const std::string& path, const std::string& formatFrom, const PictureData& d, int width, int height) {
    checkPictureExtension(formatFrom);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    const int64_t frames = d.input ? static_cast<int64_t>(d.input->size()) : 0;
    const double seconds = static_cast<double>(frames) / d.sampleRate;

    rect(cr, 0, 0, width, height, kBackground);
    const double left = 64, right = d.hasSteps ? 250 : 24, top = 62, bottom = 40;
    const double x0 = left, x1 = width - right, plotW = std::max(10.0, x1 - x0);
    const double innerH = height - top - bottom;
    const double waveH = d.hasSteps ? std::floor(innerH * 0.56) : innerH;
    const double waveY = top;
    auto xAt = [&](double frame) { return x0 + plotW * frame / std::max<double>(1, static_cast<double>(frames)); };

    text(cr, 20, 28, d.title, 17, kText, true);
    text(cr, 20, 48, d.subtitle, 12, kDimText);
    rect(cr, width - 190, 18, 12, 12, kInput, 0.9);
    text(cr, width - 172, 29, "input", 12, kText);
    rect(cr, width - 110, 18, 12, 12, kOutput);
    text(cr, width - 92, 29, "output", 12, kText);

    rect(cr, x0, waveY, plotW, waveH, kPanel);

    // Gate shading: each played step tints the background by its volume value.
    const std::vector<StepSpan>& spans = d.steps.spans;
    auto spanEnd = [&](size_t i) { return i + 1 < spans.size() ? spans[i + 1].frame : frames; };
    const double spanWidth = spans.empty() ? 0.0 : plotW / static_cast<double>(spans.size());
    if (d.hasSteps)
        for (size_t i = 0; i < spans.size(); ++i) {
            double a = xAt(static_cast<double>(spans[i].frame)), b = xAt(static_cast<double>(spanEnd(i)));
            float vol = std::clamp(d.lanes[0][static_cast<size_t>(spans[i].step)], 0.0f, 1.0f);
            rect(cr, a, waveY, b - a, waveH, kLaneColours[0], 0.03 + 0.09 * vol);
        }

    // Beats and bars of the song position.
    const double spq = d.samplesPerQuarter;
    if (spq > 0) {
        const double firstBeat = std::ceil(d.startPosition / spq);
        const double beatPx = plotW * spq / std::max<double>(1, static_cast<double>(frames));
        for (double beat = firstBeat;; beat += 1.0) {
            double frame = beat * spq - d.startPosition;
            if (frame > static_cast<double>(frames)) break;
            const long long b = std::llround(beat);
            const bool bar = d.beatsPerBar > 0 && b % d.beatsPerBar == 0;
            if (!bar && beatPx < 6) continue;
            double x = xAt(frame);
            vline(cr, x, waveY, waveY + waveH, bar ? kBarLine : kGrid, bar ? 1.2 : 1.0);
            vline(cr, x, height - bottom, height - bottom + (bar ? 8 : 4), bar ? kBarLine : kGrid, 1.0);
            const double barPx = beatPx * d.beatsPerBar;
            if (bar && x < x1 - 40 && (barPx > 28 || (b / d.beatsPerBar) % 4 == 0))
                text(cr, x + 3, height - bottom + 18, "bar " + std::to_string(b / d.beatsPerBar + 1), 11, kDimText);
        }
    }
    text(cr, x1, height - bottom + 18, clockText(seconds), 11, kDimText, false, 1.0);

    const double mid = waveY + waveH / 2, half = waveH / 2 * 0.92;
    set(cr, kGrid);
    cairo_set_line_width(cr, 1);
    for (double lvl : {-1.0, 0.0, 1.0}) {
        cairo_move_to(cr, x0, std::floor(mid - lvl * half) + 0.5);
        cairo_line_to(cr, x1, std::floor(mid - lvl * half) + 0.5);
    }
    cairo_stroke(cr);
    text(cr, x0 - 8, mid - half + 4, "+1", 10, kDimText, false, 1.0);
    text(cr, x0 - 8, mid + 4, "0", 10, kDimText, false, 1.0);
    text(cr, x0 - 8, mid + half + 4, "-1", 10, kDimText, false, 1.0);
    if (d.input) envelope(cr, *d.input, frames, x0, plotW, mid, half, kInput);
    if (d.output) envelope(cr, *d.output, frames, x0, plotW, mid, half, kOutput);

    if (d.hasSteps) {
        // The step being played, one cell per span.
        const double stripY = waveY + waveH + 8, stripH = 20;
        text(cr, x0 - 8, stripY + 14, "STEP", 10, kDimText, true, 1.0);
        for (size_t i = 0; i < spans.size(); ++i) {
            double a = xAt(static_cast<double>(spans[i].frame)), b = xAt(static_cast<double>(spanEnd(i)));
            const int s = spans[i].step;
            Colour cell = s == 0 ? Colour{0.95, 0.80, 0.30} : (s % 4 == 0 ? Colour{0.36, 0.40, 0.48} : Colour{0.24, 0.27, 0.33});
            rect(cr, a, stripY, std::max(1.0, b - a - (spanWidth > 4 ? 1.0 : 0.0)), stripH, cell);
            if (b - a >= 16) text(cr, (a + b) / 2, stripY + 14, std::to_string(s + 1), 10, s == 0 ? kBackground : kText, s == 0, 0.5);
        }
        // The lanes, unrolled along time: what each played step asked for.
        const double lanesY = stripY + stripH + 10;
        const double laneGap = 8;
        const double laneH = std::max(8.0, (height - bottom - 6 - lanesY - 2 * laneGap) / 3);
        for (int lane = 0; lane < 3; ++lane) {
            double y = lanesY + lane * (laneH + laneGap);
            rect(cr, x0, y, plotW, laneH, kPanel);
            text(cr, x0 - 8, y + laneH / 2 + 4, kLaneNames[lane], 10, kLaneColours[lane], true, 1.0);
            for (size_t i = 0; i < spans.size(); ++i) {
                double a = xAt(static_cast<double>(spans[i].frame)), b = xAt(static_cast<double>(spanEnd(i)));
                float v = std::clamp(d.lanes[static_cast<size_t>(lane)][static_cast<size_t>(spans[i].step)], 0.0f, 1.0f);
                double h = std::max(1.0, v * (laneH - 2));
                rect(cr, a, y + laneH - h, std::max(1.0, b - a - (spanWidth > 4 ? 1.0 : 0.0)), h, kLaneColours[lane], 0.85);
            }
        }
        // The pattern itself, as the editor shows its 48 sliders.
        const double px = x1 + 24, pw = width - px - 18;
        text(cr, px, waveY + 12, "PATTERN", 12, kText, true);
        char sub[96];
        std::snprintf(sub, sizeof sub, "16 steps = %d beat%s", d.steps.factorIndex, d.steps.factorIndex == 1 ? "" : "s");
        text(cr, px, waveY + 28, sub, 11, kDimText);
        const double cellW = pw / 16.0;
        const double rowH = (waveH - 58) / 3.0;
        for (int lane = 0; lane < 3; ++lane) {
            double y = waveY + 40 + lane * rowH;
            text(cr, px, y + 11, kLaneLongNames[lane], 10, kLaneColours[lane], true);
            double barTop = y + 16, barH = rowH - 22;
            for (int s = 0; s < 16; ++s) {
                double cx = px + s * cellW;
                rect(cr, cx + 1, barTop, cellW - 2, barH, kPanel);
                float v = std::clamp(d.lanes[static_cast<size_t>(lane)][static_cast<size_t>(s)], 0.0f, 1.0f);
                rect(cr, cx + 1, barTop + barH * (1 - v), cellW - 2, std::max(1.0, barH * v), kLaneColours[lane], 0.9);
            }
        }
        for (int s = 0; s < 16; s += 4)
            text(cr, px + s * cellW + cellW / 2, waveY + waveH - 4, std::to_string(s + 1), 10, kDimText, false, 0.5);
    }

    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw ToolError("cannot write picture '" + path + "': " + cairo_status_to_string(status));
}

void writeImage(const std::string& path, const uint32_t* pixels, int width, int height) {
    // Cairo's RGB24 is this layout: one native 32-bit word per pixel, 0x00RRGGBB.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        std::copy(pixels + static_cast<size_t>(y) * width, pixels + static_cast<size_t>(y + 1) * width,
                  reinterpret_cast<uint32_t*>(data + y * stride));
    cairo_surface_mark_dirty(surface);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw ToolError("cannot write " + path + ": " + cairo_status_to_string(status));
}
