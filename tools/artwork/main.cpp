// Draws every editor bitmap and writes it as a BMP under its resource number.
// Usage: lumaslice_artwork <output folder> [--preview <png folder>]
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>

#include "tools/artwork/artwork.h"

using namespace layout;

namespace {

constexpr int kDigitIds[10] = {147, 148, 149, 152, 153, 154, 156, 157, 158, 159};

std::string bmpName(const std::string& dir, int id, const char* name)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "/%04d-%s.bmp", id, name);
    return dir + buf;
}

// The panel as the editor shows it, for judging the look; not shipped.
void writePreview(const std::string& dir)
{
    auto panel = drawBackground();
    auto knobs = drawKnobStrip();
    auto handle = drawFilterHandle();
    auto clear = drawButton("CLEAR", 25);
    auto copy = drawButton("COPY", 21);
    auto fill = drawButton("FILL", 21);
    auto inv = drawButton("INV", 17);
    auto paste = drawButton("PASTE", 25);
    auto odd = drawStepBar(palette::kBarOdd);
    auto even = drawStepBar(palette::kBarEven);
    auto current = drawStepBar(palette::kBarCurrent);

    const double knobValues[7] = {1.0, 0.1, 0.35, 0.5, 0.0, 0.8, 0.65};
    for (int t = 0; t < 7; ++t) {
        int frame = int(knobValues[t] * 139);
        panel->blitKeyed(*knobs, 0, frame * kKnobSize, kKnobSize, kKnobSize, kKnobX[t], kKnobY[t]);
    }
    const double mode = 0.75;
    panel->blitKeyed(*handle, 0, 0, 19, 12, kModeSlotLeft, kModeHandleMin + int(28 * (1 - mode)));
    for (int n = 0; n < 10; ++n) {
        auto digit = drawDigit((n + 1) % 10);
        int x = kPatternButtonX + kPatternButtonPitchX * (n % 5), y = kPatternButtonY + kPatternButtonPitchY * (n / 5);
        panel->blitKeyed(*digit, 0, n == 2 ? 9 : 0, 9, 9, x, y);
    }
    panel->blitKeyed(*copy, 0, 0, 21, 9, 390, kPatternEditY);
    panel->blitKeyed(*paste, 0, 9, 25, 9, 414, kPatternEditY);
    panel->blitKeyed(*clear, 0, 0, 25, 9, 442, kPatternEditY);
    for (int lane = 0; lane < 3; ++lane) {
        panel->blitKeyed(*fill, 0, 0, 21, 9, kLaneButtonX, kLaneButtonY[lane]);
        panel->blitKeyed(*clear, 0, 0, 25, 9, kLaneButtonX, kLaneButtonY[lane] + 11);
        panel->blitKeyed(*inv, 0, lane == 1 ? 9 : 0, 17, 9, kLaneButtonX, kLaneButtonY[lane] + 22);
        for (int step = 0; step < 16; ++step) {
            double v = 0.5 + 0.5 * std::sin(step * 0.9 + lane * 1.7);
            if (lane == 0)
                v = step % 4 == 0 ? 1.0 : (step % 2 ? 0.35 : 0.7);
            int barTop = int(kStepHeight * (1 - v));
            Canvas& bar = step == 5 ? *current : (step % 2 ? *odd : *even);
            int left = kStepLeft + kStepPitch * step, top = kLaneTop[lane];
            // A slider draws its handle clipped to its own rectangle.
            int srcY = kBarTop - barTop;
            panel->blitKeyed(bar, 0, srcY, kStepWidth, kStepHeight, left, top);
        }
    }
    static const char* const kTexts[8] = {"HP1", "100:0", "100 ms", "350 ms", "x 6", "0%", "80%", "65%"};
    for (int row = 0; row < 8; ++row)
        panel->text(kTexts[row], kStatusX + 1, kStatusY + row * kStatusPitch + 6.5, 9, false, palette::kStatusText);
    panel->writePng(dir + "/panel-preview.png");

    auto about = drawAbout();
    cairo_t* cr = panel->cr();
    cairo_set_source_surface(cr, about->surface(), 15, 15);
    cairo_paint(cr);
    panel->writePng(dir + "/about-preview.png");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--preview")) {
        std::fprintf(stderr, "usage: %s <output folder> [--preview <png folder>]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    try {
        drawBackground()->writeBmp(bmpName(dir, 118, "background"));
        drawFilterHandle()->writeBmp(bmpName(dir, 119, "filter-handle"));
        drawKnobStrip()->writeBmp(bmpName(dir, 128, "knob-strip"));
        drawAbout()->writeBmp(bmpName(dir, 132, "about"));
        drawButton("CLEAR", 25)->writeBmp(bmpName(dir, 141, "clear"));
        drawButton("COPY", 21)->writeBmp(bmpName(dir, 142, "copy"));
        drawButton("FILL", 21)->writeBmp(bmpName(dir, 143, "fill"));
        drawButton("INV", 17)->writeBmp(bmpName(dir, 144, "invert"));
        drawButton("PASTE", 25)->writeBmp(bmpName(dir, 145, "paste"));
        for (int d = 0; d < 10; ++d) {
            std::string name = "digit-" + std::to_string(d);
            drawDigit(d)->writeBmp(bmpName(dir, kDigitIds[d], name.c_str()));
        }
        drawStepBar(palette::kBarOdd)->writeBmp(bmpName(dir, 160, "step-odd"));
        drawStepBar(palette::kBarEven)->writeBmp(bmpName(dir, 161, "step-even"));
        drawStepBar(palette::kBarCurrent)->writeBmp(bmpName(dir, 162, "step-current"));
        if (argc == 4)
            writePreview(argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumaslice_artwork: %s\n", e.what());
        return 1;
    }
    // Lets leak checkers see a clean exit.
    cairo_debug_reset_static_data();
    FcFini();
    return 0;
}
