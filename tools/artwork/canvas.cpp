/*
 * Keeps an opaque cairo image that can be drawn on with cairo or changed pixel by pixel, and saves
 * it as BMP or PNG. Direct access goes through get and set, which flush cairo's pending drawing
 * first; set also marks the surface dirty, so both ways of drawing can be mixed. Rectangles and
 * keyed copies are built on set and share its clipping. Drawing and measuring text select the font
 * through the same helper, so their widths agree. Both writers throw if the file cannot be
 * written.
 */
#include "tools/artwork/canvas.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

constexpr const char* kFontFamily = "Liberation Sans";

void putLe16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void putLe32(std::vector<uint8_t>& out, uint32_t v)
{
    putLe16(out, v & 0xFFFF);
    putLe16(out, v >> 16);
}

} // namespace

Rgb mix(Rgb a, Rgb b, double t)
{
    // The difference is taken as int, so it may be negative: 62 to 40 at 0.5 gives 51. t has to
    // stay within 0 to 1, or the cast to a byte can wrap.
    auto m = [t](uint8_t p, uint8_t q) { return uint8_t(std::lround(p + (q - p) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

void setSource(cairo_t* cr, Rgb c, double alpha)
{
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

// cr_ is created from surface_, so surface_ has to be declared before it in the class, whatever
// the order written here.
Canvas::Canvas(int width, int height, Rgb fill)
    : width_(width), height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
      cr_(cairo_create(surface_))
{
    fillRect(0, 0, width, height, fill);
}

Canvas::~Canvas()
{
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

// Does no bounds check, unlike set; callers have to keep x and y inside the canvas, as blitKeyed
// does.
Rgb Canvas::get(int x, int y)
{
    cairo_surface_flush(surface_);
    const uint8_t* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
}

void Canvas::set(int x, int y, Rgb c)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    cairo_surface_flush(surface_);
    uint8_t* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    reinterpret_cast<uint32_t*>(row)[x] = 0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    cairo_surface_mark_dirty(surface_);
}

void Canvas::fillRect(int left, int top, int right, int bottom, Rgb c)
{
    // Clamping the loops to the canvas lets callers pass edges that overhang it; an empty or
    // inverted rectangle draws nothing.
    for (int y = std::max(top, 0); y < std::min(bottom, height_); ++y)
        for (int x = std::max(left, 0); x < std::min(right, width_); ++x)
            set(x, y, c);
}

void Canvas::frameRect(int left, int top, int right, int bottom, Rgb c, int thickness)
{
    fillRect(left, top, right, top + thickness, c);
    fillRect(left, bottom - thickness, right, bottom, c);
    fillRect(left, top, left + thickness, bottom, c);
    fillRect(right - thickness, top, right, bottom, c);
}

void Canvas::blitKeyed(Canvas& src, int srcX, int srcY, int w, int h, int x, int y)
{
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            if (srcX + i < 0 || srcY + j < 0 || srcX + i >= src.width() || srcY + j >= src.height())
                continue;
            Rgb p = src.get(srcX + i, srcY + j);
            // Pure white is the transparent key and leaves the target as it was, which is why
            // drawKnobStrip turns drawn white into 254.
            if (!(p == Rgb{255, 255, 255}))
                set(x + i, y + j, p);
        }
}

void selectTextFont(cairo_t* cr, double size, bool bold, bool smooth)
{
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    // Full hinting keeps stems on whole pixels, which is what makes small captions legible.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

double Canvas::text(const std::string& s, double x, double baseline, double size, bool bold, Rgb c)
{
    selectTextFont(cr_, size, bold);
    setSource(cr_, c);
    cairo_move_to(cr_, x, baseline);
    cairo_show_text(cr_, s.c_str());
    cairo_text_extents_t e;
    cairo_text_extents(cr_, s.c_str(), &e);
    return e.x_advance;
}

double Canvas::textWidth(const std::string& s, double size, bool bold)
{
    selectTextFont(cr_, size, bold);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, s.c_str(), &e);
    // The advance rather than the inked width, so leading and trailing spaces count and another
    // string can follow directly.
    return e.x_advance;
}

void Canvas::writeBmp(const std::string& path)
{
    // 24-bit, uncompressed, bottom-up; rows padded to four bytes.
    const uint32_t rowBytes = (uint32_t(width_) * 3 + 3) & ~3u;
    // Includes the row padding: a width of 31 needs 93 bytes, rounded up to 96, so 3 zero bytes
    // end each row.
    const uint32_t imageBytes = rowBytes * uint32_t(height_);
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    putLe32(out, 14 + 40 + imageBytes);
    putLe32(out, 0);
    putLe32(out, 14 + 40);
    putLe32(out, 40);
    putLe32(out, uint32_t(width_));
    // A positive height declares the rows bottom-up, so the pixel loop has to start at the last
    // row.
    putLe32(out, uint32_t(height_));
    putLe16(out, 1);
    putLe16(out, 24);
    putLe32(out, 0);
    putLe32(out, imageBytes);
    putLe32(out, 2835); // 72 dpi
    putLe32(out, 2835);
    putLe32(out, 0);
    putLe32(out, 0);
    for (int y = height_ - 1; y >= 0; --y) {
        for (int x = 0; x < width_; ++x) {
            Rgb p = get(x, y);
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        for (uint32_t pad = uint32_t(width_) * 3; pad < rowBytes; ++pad)
            out.push_back(0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    size_t written = std::fwrite(out.data(), 1, out.size(), f);
    // fclose comes first so the file is closed even after a short write, and its result counts
    // because buffered data may fail to reach the disk until then.
    if (std::fclose(f) != 0 || written != out.size())
        throw std::runtime_error("cannot write " + path);
}

void Canvas::writePng(const std::string& path)
{
    cairo_surface_flush(surface_);
    if (cairo_surface_write_to_png(surface_, path.c_str()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + path);
}
