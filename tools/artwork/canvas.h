// A small RGB drawing surface over cairo, with exact pixel access for the parts
// of the artwork whose colours must match to the byte.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Mixes a toward b by t (0 = a, 1 = b).
Rgb mix(Rgb a, Rgb b, double t);

class Canvas {
public:
    Canvas(int width, int height, Rgb fill);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    cairo_t* cr() { return cr_; }
    cairo_surface_t* surface() { return surface_; }

    Rgb get(int x, int y);
    void set(int x, int y, Rgb c);
    // Right and bottom exclusive; clipped to the canvas.
    void fillRect(int left, int top, int right, int bottom, Rgb c);
    void hline(int x0, int x1, int y, Rgb c) { fillRect(x0, y, x1, y + 1, c); }
    void vline(int x, int y0, int y1, Rgb c) { fillRect(x, y0, x + 1, y1, c); }
    // A frame `thickness` pixels wide inside the rectangle.
    void frameRect(int left, int top, int right, int bottom, Rgb c, int thickness = 1);
    // Copies another canvas here at (x, y), leaving pure white of the source out.
    void blitKeyed(Canvas& src, int srcX, int srcY, int w, int h, int x, int y);

    // Antialiased text in a free font; (x, baseline) in pixels. Returns the advance.
    double text(const std::string& s, double x, double baseline, double size, bool bold, Rgb c);
    double textWidth(const std::string& s, double size, bool bold);

    void writeBmp(const std::string& path);
    void writePng(const std::string& path);

private:
    int width_;
    int height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

void setSource(cairo_t* cr, Rgb c, double alpha = 1.0);
// The face and rendering options the artwork's text is drawn with; without
// smoothing every pixel is ink or not.
void selectTextFont(cairo_t* cr, double size, bool bold, bool smooth = true);
