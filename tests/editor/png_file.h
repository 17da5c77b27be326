// PNG reading and writing for the picture tests (cairo; Linux only).
#pragma once

#include <cairo.h>

#include <string>

#include "kit/pixel_buffer.h"

// An empty buffer when the file cannot be read.
inline PixelBuffer readPng(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    // On failure cairo still returns a surface object, with the error held in its status, so this
    // path has to destroy it as well before returning the empty buffer.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return {};
    }
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    // The stride is in bytes and may be more than 4 * w, so each row starts at data + y * stride.
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    PixelBuffer p(w, h);
    // The top byte, alpha or unused, is masked off: 0xFF102030 is stored as 0x00102030.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.setPixel(x, y, reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0x00FFFFFFu);
    cairo_surface_destroy(s);
    return p;
}

inline bool writePng(const PixelBuffer& p, const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p.width(), p.height());
    // Cairo wants a flush before its pixels are written directly and a mark_dirty after.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) reinterpret_cast<uint32_t*>(data + y * stride)[x] = p.pixel(x, y);
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

struct PictureDifference {
    int differing = 0;  // pixels with any channel off by more than the tolerance
    int largest = 0;    // largest channel difference seen
};

// The loops run over a's size, so b must be at least as large; the golden tests assert equal sizes
// first.
inline PictureDifference comparePictures(const PixelBuffer& a, const PixelBuffer& b, int tolerance) {
    PictureDifference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const CColor p = fromPixel(a.pixel(x, y));
            const CColor q = fromPixel(b.pixel(x, y));
            const int diff = std::max({std::abs(p.red - q.red), std::abs(p.green - q.green), std::abs(p.blue - q.blue)});
            // Counts differences within the tolerance too, so largest can be 2 while differing is
            // 0.
            d.largest = std::max(d.largest, diff);
            if (diff > tolerance) ++d.differing;
        }
    return d;
}
