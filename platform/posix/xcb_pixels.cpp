/*
 * Finds a visual whose pixels match the kit's 32-bit words and sends rectangles of such words to
 * the X server. findPixelVisual checks the layout that putPixels then takes for granted, since
 * that one sends depth 24 with four bytes a pixel without looking again. Both read the
 * connection's setup data and keep nothing between calls.
 */
#include "platform/posix/xcb_pixels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

xcb_visualid_t findPixelVisual(xcb_connection_t* c, xcb_screen_t* screen) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    bool wordPixels = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == 24) wordPixels = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    // A server may pack depth 24 in another pixel size or row padding; rows of width * 4 bytes
    // would then not fit it.
    if (!wordPixels || !screen) return 0;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != 24) continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000u &&
                v.data->green_mask == 0x00FF00u && v.data->blue_mask == 0x0000FFu)
                return v.data->visual_id;
    }
    return 0;
}

void putPixels(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc, const PixelBuffer& pixels,
               const CRect& area) {
    const CRect r = area.intersection(pixels.bounds());
    if (r.isEmpty()) return;
    const uint32_t probe = 1;
    const bool littleEndian = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    // The words are in this machine's byte order, so bytes are swapped just when the server's
    // order differs.
    const bool swap = littleEndian != (xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST);
    constexpr size_t kRequestHeaderBytes = 24;
    const size_t maxRequestBytes = static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4;
    const size_t rowBytes = static_cast<size_t>(r.width()) * 4;
    // Past this check the division below gives at least one row, so the loop moves on; otherwise
    // nothing is drawn.
    if (maxRequestBytes <= kRequestHeaderBytes + rowBytes) return;
    // With a limit of 262140 bytes and 600 pixels a row, (262140 - 24) / 2400 gives 109 rows, so
    // 198 rows go out as 109 and 89.
    const size_t rowsPerRequest = (maxRequestBytes - kRequestHeaderBytes) / rowBytes;

    std::vector<uint32_t> rows;
    for (int32_t top = r.top; top < r.bottom;) {
        const auto count = static_cast<int32_t>(std::min(rowsPerRequest, static_cast<size_t>(r.bottom - top)));
        rows.resize(static_cast<size_t>(r.width()) * static_cast<size_t>(count));
        for (int32_t y = 0; y < count; ++y) {
            const uint32_t* from = pixels.row(top + y) + r.left;
            uint32_t* to = rows.data() + static_cast<size_t>(y) * static_cast<size_t>(r.width());
            if (!swap) {
                std::memcpy(to, from, rowBytes);
                continue;
            }
            for (int32_t x = 0; x < r.width(); ++x) {
                const uint32_t p = from[x];
                // Reverses the four bytes: 0x00112233 becomes 0x33221100.
                to[x] = (p >> 24) | ((p >> 8) & 0xFF00u) | ((p << 8) & 0xFF0000u) | (p << 24);
            }
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc, static_cast<uint16_t>(r.width()),
                      static_cast<uint16_t>(count), static_cast<int16_t>(r.left), static_cast<int16_t>(top), 0, 24,
                      static_cast<uint32_t>(rows.size() * 4), reinterpret_cast<const uint8_t*>(rows.data()));
        top += count;
    }
}
