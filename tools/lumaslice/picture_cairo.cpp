/*
 * Paints the shared picture layout into a cairo image in memory and saves it as PNG. writePicture
 * checks the format, wraps a cairo context in a Painter, lets drawPicture draw through it and then
 * writes the surface; writeImage skips the painter and copies finished pixels into a surface row
 * by row. Both hold the write status until the cairo objects are destroyed, so that a thrown error
 * leaks none of them.
 */
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/picture.h"
#include "tools/lumaslice/picture_palette.h"

namespace {

using namespace palette;

// Borrows the context without owning it, so the context must outlive the painter. Each call sets
// its own colour, and its line width or font where it uses one, so no call depends on the one
// before.
class CairoPainter final : public Painter {
public:
    explicit CairoPainter(cairo_t* cr) : cr_(cr) {}

    void rect(double x, double y, double w, double h, Colour c, double alpha) override {
        set(c, alpha);
        cairo_rectangle(cr_, x, y, w, h);
        cairo_fill(cr_);
    }
    void vline(double x, double y0, double y1, Colour c, double width) override {
        set(c);
        cairo_set_line_width(cr_, width);
        // Cairo centres a stroke on its path. The half pixel puts a line of width 1 exactly over
        // one pixel column instead of smearing it across two.
        cairo_move_to(cr_, std::floor(x) + 0.5, y0);
        cairo_line_to(cr_, std::floor(x) + 0.5, y1);
        cairo_stroke(cr_);
    }
    void hline(double x0, double x1, double y, Colour c) override {
        set(c);
        cairo_set_line_width(cr_, 1);
        cairo_move_to(cr_, x0, std::floor(y) + 0.5);
        cairo_line_to(cr_, x1, std::floor(y) + 0.5);
        cairo_stroke(cr_);
    }
    void text(double x, double y, const std::string& s, double size, Colour c, bool bold, double align) override {
        // Left-aligned text needs no width, so the measuring is skipped for it.
        const double w = align != 0.0 ? textWidth(s, size, bold) : 0.0;
        font(size, bold);
        set(c);
        cairo_move_to(cr_, x - align * w, y);
        cairo_show_text(cr_, s.c_str());
    }
    double textWidth(const std::string& s, double size, bool bold) override {
        font(size, bold);
        cairo_text_extents_t ext;
        cairo_text_extents(cr_, s.c_str(), &ext);
        // The advance counts spaces at the ends too, which the width of the inked box would leave
        // out.
        return ext.x_advance;
    }

private:
    // A negative alpha stands for the colour's own.
    void set(Colour c, double alpha = -1.0) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, alpha < 0 ? c.a : alpha); }
    void font(double size, bool bold) {
        cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
    }
    cairo_t* cr_;
};

}  // namespace

bool picturesSupported() { return true; }

void checkPictureExtension(const std::string& path) {
    auto dot = path.rfind('.');
    if (dot == std::string::npos || lowerCase(path.substr(dot)) != ".png")
        throw UsageError("'" + path + "': pictures are written as PNG (use a .png name)");
}

void writePicture(const std::string& path, const std::string& formatFrom, const PictureData& d, int width, int height) {
    // The format is judged by formatFrom and not by path, so path may be a temporary name.
    checkPictureExtension(formatFrom);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    CairoPainter painter(cr);
    drawPicture(painter, d, width, height);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    // Cairo keeps the fonts it looked up; one picture per run needs them no more.
    cairo_debug_reset_static_data();
    // Thrown only now, after the clean-up; the status is a plain value that outlives the surface.
    if (status != CAIRO_STATUS_SUCCESS) throw ToolError("cannot write picture '" + path + "': " + cairo_status_to_string(status));
}

void writeImage(const std::string& path, const uint32_t* pixels, int width, int height) {
    // Cairo's RGB24 is this layout: one native 32-bit word per pixel, 0x00RRGGBB.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // The stride is in bytes and may be larger than width * 4, so each row starts at its own
    // offset.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        std::copy(pixels + static_cast<size_t>(y) * width, pixels + static_cast<size_t>(y + 1) * width,
                  reinterpret_cast<uint32_t*>(data + y * stride));
    // Cairo must be told that the pixels were changed behind its back before it reads the surface
    // again.
    cairo_surface_mark_dirty(surface);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) throw ToolError("cannot write " + path + ": " + cairo_status_to_string(status));
}
