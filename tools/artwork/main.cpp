// Draws every editor bitmap at each zoom and writes it as a BMP under its
// resource number.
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

// One full set of bitmaps, and of previews when they are asked for, is made per entry.
constexpr int kZooms[3] = {100, 150, 200};
// Indexed by the digit itself: digit 0 goes to base number 147 and digit 3 to 152. The numbers
// skip 150, 151 and 155, so they cannot be worked out by adding the digit to the first one.
constexpr int kDigitIds[10] = {147, 148, 149, 152, 153, 154, 156, 157, 158, 159};

// The number is padded with zeros to four digits, so 118 with "background" gives
// "/0118-background.bmp" after the folder. The buffer bounds just that last part; the folder is
// joined outside it and may be of any length.
std::string bmpName(const std::string& dir, int id, const char* name)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "/%04d-%s.bmp", id, name);
    return dir + buf;
}

// The panel as the editor shows it at one zoom, for judging the look; not shipped.
void writePreview(const std::string& dir, int percent)
{
    const Zoom z{percent};
    auto panel = drawBackground(percent);
    auto knobs = drawKnobStrip(percent);
    auto handle = drawFilterHandle(percent);
    auto clear = drawButton("CLEAR", 25, percent);
    auto copy = drawButton("COPY", 21, percent);
    auto fill = drawButton("FILL", 21, percent);
    auto inv = drawButton("INV", 17, percent);
    auto paste = drawButton("PASTE", 25, percent);
    auto odd = drawStepBar(palette::kBarOdd, percent);
    auto even = drawStepBar(palette::kBarEven, percent);
    auto current = drawStepBar(palette::kBarCurrent, percent);
    const int knob = z(kKnobSize), button = z(kButtonHeight);

    // The values are fractions of full travel, one per knob, in the order of kKnobX and kKnobY.
    const double knobValues[7] = {1.0, 0.1, 0.35, 0.5, 0.0, 0.8, 0.65};
    for (int t = 0; t < 7; ++t) {
        // The strip's frames lie one below another, each a knob high. A value of 0.35 gives
        // int(48.65), frame 48, and 1.0 gives frame 139, so the strip has to hold 140 frames.
        int frame = int(knobValues[t] * 139);
        panel->blitKeyed(*knobs, 0, frame * knob, knob, knob, z(kKnobX[t]), z(kKnobY[t]));
    }
    const double mode = 0.75;
    // Higher values sit further up: 0.75 puts the handle int(28 * 0.25) = 7 units below its
    // topmost place. The cut to a whole unit comes before the zoom, so the handle rests on the
    // same layout unit at each size.
    panel->blitKeyed(*handle, 0, 0, z(19), z(12), z(kModeSlotLeft), z(kModeHandleMin + int(28 * (1 - mode))));
    // Two rows of five buttons, labelled 1 to 9 and then 0. For n = 7 the digit is 8, in column 2
    // of the second row. Button n = 2 is shown pressed.
    for (int n = 0; n < 10; ++n) {
        auto digit = drawDigit((n + 1) % 10, percent);
        int x = kPatternButtonX + kPatternButtonPitchX * (n % 5), y = kPatternButtonY + kPatternButtonPitchY * (n / 5);
        panel->blitKeyed(*digit, 0, n == 2 ? button : 0, z(9), button, z(x), z(y));
    }
    // A button bitmap holds the released face above the pressed one, so the source starts one
    // button height down for the pressed look. The width is in unzoomed units and has to equal the
    // one given to drawButton, or the copy cuts the face or reads past it.
    auto place = [&](Canvas& b, int width, bool pressed, int x, int y) {
        panel->blitKeyed(b, 0, pressed ? button : 0, z(width), button, z(x), z(y));
    };
    place(*copy, 21, false, 390, kPatternEditY);
    place(*paste, 25, true, 414, kPatternEditY);
    place(*clear, 25, false, 442, kPatternEditY);
    for (int lane = 0; lane < 3; ++lane) {
        place(*fill, 21, false, kLaneButtonX, kLaneButtonY[lane]);
        place(*clear, 25, false, kLaneButtonX, kLaneButtonY[lane] + 11);
        place(*inv, 17, lane == 1, kLaneButtonX, kLaneButtonY[lane] + 22);
        for (int step = 0; step < 16; ++step) {
            // The sine is moved into 0 to 1, which keeps the bar's top edge inside the step. Lane
            // 0 has a fixed beat instead: 1.0 on steps 0, 4, 8 and 12, 0.35 on odd steps and 0.7
            // on the rest.
            double v = 0.5 + 0.5 * std::sin(step * 0.9 + lane * 1.7);
            if (lane == 0)
                v = step % 4 == 0 ? 1.0 : (step % 2 ? 0.35 : 0.7);
            // The distance from the step's top to the bar's top: 0 at v = 1, the full step height
            // at v = 0. It is subtracted from the source position below, so a lower value reads
            // from higher up in the bar bitmap and the bar appears further down.
            int barTop = int(z(kStepHeight) * (1 - v));
            Canvas& bar = step == 5 ? *current : (step % 2 ? *odd : *even);
            int left = z(kStepLeft + kStepPitch * step), top = z(kLaneTop[lane]);
            // A slider draws its handle clipped to its own rectangle.
            int srcY = z(kBarTop) - barTop;
            panel->blitKeyed(bar, 0, srcY, z(kStepWidth), z(kStepHeight), left, top);
        }
    }
    static const char* const kTexts[8] = {"HP1", "100:0", "100 ms", "350 ms", "x 6", "0%", "80%", "65%"};
    // The baseline lies 6.5 units below the row's top. That offset and the font size use the
    // unrounded scale, since text takes fractional positions.
    for (int row = 0; row < 8; ++row)
        panel->text(kTexts[row], z(kStatusX) + z.scale(), z(kStatusY + row * kStatusPitch) + 6.5 * z.scale(),
                    9 * z.scale(), false, palette::kStatusText);
    const std::string suffix = "-" + std::to_string(percent) + ".png";
    panel->writePng(dir + "/panel-preview" + suffix);

    // The panel has to be saved before this, because the about picture is painted onto the same
    // surface.
    auto about = drawAbout(percent);
    cairo_t* cr = panel->cr();
    cairo_set_source_surface(cr, about->surface(), z(15), z(15));
    cairo_paint(cr);
    panel->writePng(dir + "/about-preview" + suffix);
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
        for (int percent : kZooms) {
            // Turns a base number into the one for the current zoom, so the calls below name just
            // the 100 % numbers.
            auto id = [percent](int base) { return zoomedResource(base, percent); };
            drawBackground(percent)->writeBmp(bmpName(dir, id(118), "background"));
            drawFilterHandle(percent)->writeBmp(bmpName(dir, id(119), "filter-handle"));
            drawKnobStrip(percent)->writeBmp(bmpName(dir, id(128), "knob-strip"));
            drawAbout(percent)->writeBmp(bmpName(dir, id(132), "about"));
            drawButton("CLEAR", 25, percent)->writeBmp(bmpName(dir, id(141), "clear"));
            drawButton("COPY", 21, percent)->writeBmp(bmpName(dir, id(142), "copy"));
            drawButton("FILL", 21, percent)->writeBmp(bmpName(dir, id(143), "fill"));
            drawButton("INV", 17, percent)->writeBmp(bmpName(dir, id(144), "invert"));
            drawButton("PASTE", 25, percent)->writeBmp(bmpName(dir, id(145), "paste"));
            for (int d = 0; d < 10; ++d) {
                std::string name = "digit-" + std::to_string(d);
                drawDigit(d, percent)->writeBmp(bmpName(dir, id(kDigitIds[d]), name.c_str()));
            }
            drawStepBar(palette::kBarOdd, percent)->writeBmp(bmpName(dir, id(160), "step-odd"));
            drawStepBar(palette::kBarEven, percent)->writeBmp(bmpName(dir, id(161), "step-even"));
            drawStepBar(palette::kBarCurrent, percent)->writeBmp(bmpName(dir, id(162), "step-current"));
            if (argc == 4)
                writePreview(argv[3], percent);
        }
    } catch (const std::exception& e) {
        // The first failure ends the run with status 1, against 2 for a wrong command line.
        // Bitmaps written before it stay in the folder.
        std::fprintf(stderr, "lumaslice_artwork: %s\n", e.what());
        return 1;
    }
    // Lets leak checkers see a clean exit.
    cairo_debug_reset_static_data();
    // Fontconfig is shut down after cairo has dropped its cached fonts, since those can still hold
    // fontconfig objects.
    FcFini();
    return 0;
}
