/*
 * Paints the editor's panel, knob strip, filter-mode handle, buttons, digits, step bars and about
 * picture at a zoom given in percent. A public function builds a Zoom from the percentage, creates
 * a Canvas of the zoomed size, paints it from back to front and hands it to the caller as a
 * unique_ptr. The background passes through the section helpers in turn, which paint over what is
 * already there. Buttons and digits stack two states vertically, and the knob strip stacks one
 * cell per frame. In the knob strip and the step bar, pure white marks undrawn pixels, the colour
 * Canvas::blitKeyed skips.
 */
#include "tools/artwork/artwork.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/artwork/pixel_font.h"

using namespace layout;
using namespace palette;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Pointer sweep: frame 69 points straight up, the ends point to lower left and lower right.
constexpr double kKnobDegreesPerFrame = 270.0 / (kKnobFrames - 1);

constexpr Rgb kTitleTop{62, 70, 66};
constexpr Rgb kTitleBottom{40, 46, 43};
constexpr Rgb kTitleText{228, 238, 232};
constexpr Rgb kTitleSubtle{150, 172, 161};
constexpr Rgb kLaneLight{174, 194, 184};
constexpr Rgb kLaneShade{128, 145, 136};
constexpr Rgb kKnobLight{188, 192, 190};
constexpr Rgb kKnobShade{128, 133, 130};
constexpr Rgb kFaceTop{204, 219, 211};
constexpr Rgb kFaceBottom{172, 190, 181};
constexpr Rgb kPressedTop{92, 104, 98};
constexpr Rgb kPressedBottom{110, 123, 116};
constexpr Rgb kPressedText{232, 244, 237};
constexpr Rgb kLitText{196, 255, 218};

// Radians clockwise from straight up, so x takes the sine and y minus the cosine. One frame turns
// the pointer by 270 / 139, about 1.94 degrees: frame 0 gives about -134, frame 69 gives 0 and
// frame 139 gives about 136.
double knobAngle(int frame)
{
    return (frame - kKnobUpFrame) * kKnobDegreesPerFrame * kPi / 180.0;
}

// The title strip's height, where the panel's sections begin.
int titleBottom(const Zoom& z)
{
    // Zooms the strip and its dark separator line separately, just as drawTitleStrip paints them,
    // so the knob area starts on the row right below without a gap.
    return z(13) + z.line();
}

// A sunken group frame with its caption set into the top edge; edges in 1x pixels.
void groupBox(Canvas& c, const Zoom& z, int left, int top, int right, int bottom, const char* caption, Rgb inside)
{
    const int l = z(left), t = z(top), r = z(right), b = z(bottom), w = z.line();
    c.fillRect(l, t, r, b, inside);
    // Two nested frames, each one line thick, make a groove: the outer is dark at top and left and
    // light at bottom and right, the inner the reverse. The outer runs stop short at the top right
    // and bottom left, so those two corners keep the inside colour.
    c.fillRect(l, t, r - w, t + w, kLaneShade);
    c.fillRect(l, t, l + w, b - w, kLaneShade);
    c.fillRect(l + w, b - w, r, b, kLaneLight);
    c.fillRect(r - w, t + w, r, b, kLaneLight);
    c.fillRect(l + w, t + w, r - 2 * w, t + 2 * w, kLaneLight);
    c.fillRect(l + w, t + w, l + 2 * w, b - 2 * w, kLaneLight);
    c.fillRect(l + w, b - 2 * w, r - w, b - w, kLaneShade);
    c.fillRect(r - 2 * w, t + w, r - w, b - w, kLaneShade);
    const double size = 9 * z.scale();
    int textW = int(std::ceil(c.textWidth(caption, size, true)));
    int x = (l + r - textW) / 2;
    // Wipes both lines of the top edge behind the caption, 4 layout pixels wider on each side.
    // kLane is the colour around the box, so the frame appears interrupted; this has to come after
    // the frame and before the text.
    c.fillRect(x - z(4), t, x + textW + z(4), t + 2 * w, kLane);
    c.text(caption, x, t + 3.5 * z.scale(), size, true, kInk);
}

void knobScale(Canvas& c, const Zoom& z, int knobX, int knobY)
{
    cairo_t* cr = c.cr();
    const double s = z.scale();
    // Position and size are zoomed separately and then added, so this centre matches the one
    // drawKnobStrip uses when a frame's top left corner lies at the zoomed knobX and knobY.
    const double cx = z(knobX) + z(kKnobSize) / 2.0, cy = z(knobY) + z(kKnobSize) / 2.0;
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (int i = 0; i <= 10; ++i) {
        // Eleven ticks 27 degrees apart: i = 0 gives -135, 5 gives straight up and 10 gives 135.
        // They start at radius 12.6 or 13.2, outside the knob's rim of 11.5.
        double a = (-135.0 + 27.0 * i) * kPi / 180.0;
        bool major = i == 0 || i == 5 || i == 10;
        double r0 = (major ? 12.6 : 13.2) * s, r1 = 15.4 * s;
        cairo_move_to(cr, cx + r0 * std::sin(a), cy - r0 * std::cos(a));
        cairo_line_to(cr, cx + r1 * std::sin(a), cy - r1 * std::cos(a));
        cairo_set_line_width(cr, (major ? 1.3 : 1.0) * s);
        setSource(cr, kInk, major ? 1.0 : 0.75);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void drawTitleStrip(Canvas& c, const Zoom& z)
{
    const double s = z.scale();
    const int width = z(kWidth), strip = z(13);
    for (int y = 0; y < strip; ++y)
        c.hline(0, width, y, mix(kTitleTop, kTitleBottom, y / double(strip - 1)));
    c.fillRect(0, strip, width, titleBottom(z), {28, 32, 30});
    double x = 9 * s;
    x += c.text("Lumaslice", x, 10 * s, 11 * s, true, kTitleText);
    c.text("STEP GATE  \xC2\xB7  FILTER", x + 10 * s, 10 * s, 8 * s, false, kTitleSubtle);
    double w = c.textWidth("quillhaven", 9 * s, false);
    c.text("quillhaven", width - 10 * s - w, 10 * s, 9 * s, false, kTitleSubtle);
}

void drawLanes(Canvas& c, const Zoom& z)
{
    static const char* const kCaptions[3] = {"VOLUMES", "CUTOFFS", "REZOS"};
    cairo_t* cr = c.cr();
    const int line = z.line();
    // The bars stand where the editor puts the step sliders: the last one's right edge.
    const int stepsLeft = z(kStepLeft), stepsRight = z(kStepLeft + 15 * kStepPitch) + z(kStepWidth);
    int bottom = 0;
    for (int lane = 0; lane < 3; ++lane) {
        const int top = z(kLaneTop[lane]);
        bottom = top + z(kStepHeight);
        // Caption turned up the left edge, centred on the lane.
        cairo_save(cr);
        const double size = 8 * z.scale();
        double w = c.textWidth(kCaptions[lane], size, true);
        // After the turn the text runs upward, so it starts half its width below the lane's
        // middle. A caption 40 pixels wide in a lane from 30 to 71 starts at round(50.5 + 20) = 71
        // and ends at 31.
        cairo_translate(cr, 18.5 * z.scale(), std::round((top + bottom) / 2.0 + w / 2));
        // The move has to precede the turn; the other way round, the offset itself would be
        // rotated.
        cairo_rotate(cr, -kPi / 2);
        c.text(kCaptions[lane], 0, 0, size, true, kInk);
        cairo_restore(cr);
        // A bracket between caption and buttons.
        c.fillRect(z(22), top, z(22) + line, bottom, kLaneShade);
        c.fillRect(z(22) + line, top, z(22) + 2 * line, bottom, kLaneLight);
        // Baseline the bars stand on.
        c.fillRect(stepsLeft, bottom, stepsRight, bottom + line, kInk);
        c.fillRect(stepsLeft, bottom + line, stepsRight, bottom + 2 * line, kLaneLight);
    }
    // Step numbers under the last lane, the first of each beat in ink.
    const int numbersTop = bottom + z(4);
    for (int step = 0; step < 16; ++step) {
        int centre = kStepLeft + step * kStepPitch + kStepWidth / 2;
        Rgb ink = step % 4 == 0 ? kInk : mix(kInk, kLane, 0.45);
        std::string label = std::to_string(step + 1);
        captionText(c, z.percent, label, z(centre - (pixelTextWidth(label) - 1) / 2), numbersTop, ink);
    }
}

void drawPatternSection(Canvas& c, const Zoom& z)
{
    groupBox(c, z, 372, 22, 484, 88, "PATTERN", kPanel);
}

void drawStatusSection(Canvas& c, const Zoom& z)
{
    static const char* const kCaptions[8] = {"FILTER:", "MIX:", "VSMOOTH:", "FSMOOTH:",
                                             "FACTOR:", "SHUFFLE:", "CUTOFF:", "RESONANCE:"};
    const double s = z.scale();
    groupBox(c, z, 372, 94, 484, 190, "STATUS", kPanel);
    // Each caption is centred on the row of the display beside it.
    for (int row = 0; row < 8; ++row)
        captionText(c, z.percent, kCaptions[row], z(378),
                    z(kStatusY + row * kStatusPitch) + (z(kStatusRowHeight) - z(kPixelFontHeight)) / 2, kInk, false);
    // The question mark that opens the about picture.
    cairo_t* cr = c.cr();
    const double cx = z(kAboutLeft) + z(kAboutRight - kAboutLeft) / 2.0;
    const double cy = z(kAboutTop) + z(kAboutBottom - kAboutTop) / 2.0;
    cairo_save(cr);
    cairo_arc(cr, cx, cy, 7.0 * s, 0, 2 * kPi);
    setSource(cr, kInk);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, 6.0 * s, 0, 2 * kPi);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, cy - 6 * s, 0, cy + 6 * s);
    cairo_pattern_add_color_stop_rgb(face, 0, kFaceTop.r / 255.0, kFaceTop.g / 255.0, kFaceTop.b / 255.0);
    cairo_pattern_add_color_stop_rgb(face, 1, kFaceBottom.r / 255.0, kFaceBottom.g / 255.0, kFaceBottom.b / 255.0);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    cairo_restore(cr);
    double w = c.textWidth("?", 10 * s, true);
    c.text("?", std::round(cx - w / 2), cy + 4 * s, 10 * s, true, kInk);
}

void drawKnobArea(Canvas& c, const Zoom& z)
{
    const int left = z(488), top = titleBottom(z), right = z(kWidth), bottom = z(kHeight), line = z.line();
    c.fillRect(left, top, right, bottom, kKnobArea);
    c.fillRect(left - 2 * line, top, left - line, bottom, kLaneShade);
    c.fillRect(left - line, top, left, bottom, {110, 116, 113});
    c.fillRect(left, top, left + line, bottom, kKnobLight);
    // t indexes the knob position and caption arrays in parallel, so their entries have to stay in
    // the same order.
    for (int t = 0; t < 7; ++t) {
        knobScale(c, z, kKnobX[t], kKnobY[t]);
        const double centre = z(kKnobX[t]) + z(kKnobSize) / 2.0;
        const double size = 8 * z.scale();
        double w = c.textWidth(kKnobCaption[t], size, true);
        c.text(kKnobCaption[t], std::round(centre - w / 2), z(kKnobY[t]) + z(kKnobSize) + 8 * z.scale(), size, true,
               kInk);
    }
    // Filter-mode slot with a tick and a label for each mode.
    const int slotX = kModeSlotLeft + 8;
    const int l = z(slotX - 1), r = z(slotX + 4), t = z(kModeSlotTop + 3), b = z(kModeSlotBottom - 3);
    c.fillRect(l, t, r, b, kKnobShade);
    c.fillRect(l + line, t + line, r - line, b - line, {38, 42, 40});
    c.fillRect(r - line, t + line, r, b, kKnobLight);
    c.fillRect(l, b, r, b + line, kKnobLight);
    static const char* const kModes[5] = {"LP1", "HP1", "LP2", "HP2", "BAND"};
    // The handle's top travels from 15 to 43 and its groove lies 6 below, so the ticks fall at 21,
    // 28, 35, 42 and 49 in layout pixels. Changing the handle's range or height means revisiting
    // the 6 and the 7 here.
    for (int i = 0; i < 5; ++i) {
        // Handle centre for values 1, 0.75, 0.5, 0.25 and 0, one in each mode's band.
        const int y = z(kModeHandleMin + 6 + 7 * i);
        c.fillRect(z(kModeSlotRight), y, z(kModeSlotRight) + z(2), y + line, kInk);
        captionText(c, z.percent, kModes[i], z(kModeSlotRight + 5), y + (line - z(kPixelFontHeight)) / 2, kInk, false);
    }
}

// The framed face of one cell of a two-state image, the cell starting at row `top`.
void drawCellFace(Canvas& c, const Zoom& z, int top, Rgb faceTop, Rgb faceBottom, bool highlight)
{
    const int w = c.width(), h = z(kButtonHeight), line = z.line();
    // Fills the rows between the top and bottom borders. With 9 rows and 1-pixel lines, y runs
    // from 1 to 7 and the divisor is 6, so both end colours are reached exactly.
    for (int y = line; y < h - line; ++y)
        c.hline(line, w - line, top + y, mix(faceTop, faceBottom, (y - line) / double(h - 2 * line - 1)));
    // The four border runs leave out the corner squares. These keep the canvas's own fill, so the
    // cell looks rounded if the caller filled with the colour behind it.
    c.fillRect(line, top, w - line, top + line, kInk);
    c.fillRect(line, top + h - line, w - line, top + h, kInk);
    c.fillRect(0, top + line, line, top + h - line, kInk);
    c.fillRect(w - line, top + line, w, top + h - line, kInk);
    if (highlight)
        c.fillRect(line, top + line, w - line, top + line + z.fine(), {222, 234, 228});
}

} // namespace

std::unique_ptr<Canvas> drawBackground(int percent)
{
    const Zoom z{percent};
    // The kLane fill stays visible between the sections, and groupBox relies on it when it clears
    // the caption gap.
    auto c = std::make_unique<Canvas>(z(kWidth), z(kHeight), kLane);
    drawTitleStrip(*c, z);
    drawLanes(*c, z);
    drawPatternSection(*c, z);
    drawStatusSection(*c, z);
    drawKnobArea(*c, z);
    return c;
}

std::unique_ptr<Canvas> drawFilterHandle(int percent)
{
    const Zoom z{percent};
    const int w = z(19), h = z(12), line = z.line();
    auto c = std::make_unique<Canvas>(w, h, Rgb{60, 66, 63});
    for (int y = line; y < h - line; ++y)
        c->hline(line, w - line, y, mix({222, 226, 224}, {150, 156, 153}, (y - line) / double(h - 2 * line - 1)));
    c->fillRect(line, line, w - line, 2 * line, {240, 243, 241});
    c->fillRect(line, line, 2 * line, h - line, {232, 235, 233});
    c->fillRect(w - 2 * line, line, w - line, h - line, {132, 138, 135});
    c->fillRect(line, h - 2 * line, w - line, h - line, {124, 130, 127});
    // Groove across the middle marks where the value reads.
    c->fillRect(z(3), h / 2 - line, w - z(3), h / 2, {70, 76, 73});
    c->fillRect(z(3), h / 2, w - z(3), h / 2 + line, {238, 241, 239});
    // Round the corners against the knob-area grey.
    for (auto [x, y] : {std::pair{0, 0}, {w - line, 0}, {0, h - line}, {w - line, h - line}})
        c->fillRect(x, y, x + line, y + line, kKnobArea);
    return c;
}

// Frames are painted on a transparent scratch surface and then copied pixel by pixel into the
// opaque strip, since the strip has no alpha to show what was drawn. Frame n starts at row n *
// size; at 100 percent the strip is 31 by 4340.
std::unique_ptr<Canvas> drawKnobStrip(int percent)
{
    const Zoom z{percent};
    const double k = z.scale();
    const int size = z(kKnobSize);
    auto strip = std::make_unique<Canvas>(size, size * kKnobFrames, kWhite);
    const double cx = size / 2.0, cy = size / 2.0;
    for (int frame = 0; frame < kKnobFrames; ++frame) {
        // A new image surface starts fully transparent, which the alpha test below relies on. A
        // fresh one per frame also keeps the previous pointer from showing through.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(s);
        // Soft shadow below the knob.
        cairo_arc(cr, cx, cy + 1.2 * k, 12.0 * k, 0, 2 * kPi);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.28);
        cairo_fill(cr);
        // Turned metal rim, lit from above.
        cairo_arc(cr, cx, cy, 11.5 * k, 0, 2 * kPi);
        cairo_pattern_t* rim = cairo_pattern_create_linear(0, cy - 11.5 * k, 0, cy + 11.5 * k);
        cairo_pattern_add_color_stop_rgb(rim, 0, 0.90, 0.92, 0.91);
        cairo_pattern_add_color_stop_rgb(rim, 1, 0.30, 0.32, 0.31);
        cairo_set_source(cr, rim);
        cairo_fill(cr);
        cairo_pattern_destroy(rim);
        // Dark cap.
        cairo_arc(cr, cx, cy, 9.8 * k, 0, 2 * kPi);
        cairo_pattern_t* cap = cairo_pattern_create_radial(cx - 2.5 * k, cy - 3.5 * k, 1.0 * k, cx, cy, 10.5 * k);
        cairo_pattern_add_color_stop_rgb(cap, 0, 0.36, 0.39, 0.37);
        cairo_pattern_add_color_stop_rgb(cap, 1, 0.17, 0.19, 0.18);
        cairo_set_source(cr, cap);
        cairo_fill(cr);
        cairo_pattern_destroy(cap);
        // Pointer.
        double a = knobAngle(frame);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        // Round caps add half the width, 0.95, at each end, so the pointer reaches 8.6 + 0.95 =
        // 9.55 and stays within the cap's radius of 9.8.
        cairo_set_line_width(cr, 1.9 * k);
        cairo_move_to(cr, cx + 3.0 * k * std::sin(a), cy - 3.0 * k * std::cos(a));
        cairo_line_to(cr, cx + 8.6 * k * std::sin(a), cy - 8.6 * k * std::cos(a));
        cairo_set_source_rgb(cr, 0.93, 0.97, 0.95);
        cairo_stroke(cr);
        cairo_destroy(cr);
        cairo_surface_flush(s);

        // Pure white only where nothing was drawn; every partly covered pixel
        // is blended against the knob-area grey so no light fringe appears.
        const uint8_t* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // A pixel is one 32-bit value in the host's byte order with alpha in the top byte,
                // so the shifts work on either endianness. Rows are stride bytes apart, which may
                // exceed size * 4.
                uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
                unsigned alpha = p >> 24;
                if (alpha == 0)
                    continue;
                // Premultiplied colour over the grey.
                auto over = [alpha](unsigned premul, uint8_t back) {
                    // The drawn colour already carries its alpha, so just the grey is scaled, and
                    // the 127 rounds the division to nearest. Black shadow at alpha 71 over 164
                    // gives (164 * 184 + 127) / 255 = 118. The min keeps a sum above 255 from
                    // wrapping.
                    return uint8_t(std::min(255u, premul + (back * (255 - alpha) + 127) / 255));
                };
                Rgb out{over((p >> 16) & 0xFF, kKnobArea.r), over((p >> 8) & 0xFF, kKnobArea.g),
                        over(p & 0xFF, kKnobArea.b)};
                // A drawn pixel that came out pure white would be taken for an undrawn one, so it
                // is darkened by one step.
                if (out == kWhite)
                    out = {254, 254, 254};
                strip->set(x, frame * size + y, out);
            }
        cairo_surface_destroy(s);
    }
    return strip;
}

std::unique_ptr<Canvas> drawButton(const char* caption, int width, int percent)
{
    const Zoom z{percent};
    const int w = z(width), h = z(kButtonHeight);
    auto c = std::make_unique<Canvas>(w, 2 * h, kLane);
    for (int state = 0; state < 2; ++state) {
        const int top = state * h;
        const bool pressed = state == 1;
        if (pressed)
            drawCellFace(*c, z, top, kPressedTop, kPressedBottom, false);
        else
            drawCellFace(*c, z, top, kFaceTop, kFaceBottom, true);
        // The + 1 puts an odd spare pixel on the left: with w = 30 and a 19-pixel caption, x is 12
        // / 2 = 6, leaving 5 on the right.
        const int x = (w - z(pixelTextWidth(caption)) + 1) / 2;
        captionText(*c, percent, caption, x, top + z(2) + (pressed ? z.fine() : 0), pressed ? kPressedText : kInk,
                    true, w - 2 * z.line() - 2 * z.fine());
    }
    return c;
}

std::unique_ptr<Canvas> drawDigit(int digit, int percent)
{
    const Zoom z{percent};
    const int w = z(9), h = z(kButtonHeight);
    auto c = std::make_unique<Canvas>(w, 2 * h, kPanel);
    for (int state = 0; state < 2; ++state) {
        const int top = state * h;
        const bool lit = state == 1;
        if (lit)
            drawCellFace(*c, z, top, {44, 52, 48}, {60, 70, 65}, false);
        else
            drawCellFace(*c, z, top, kFaceTop, kFaceBottom, true);
        const std::string label = std::to_string(digit);
        captionText(*c, percent, label, (w - z(pixelTextWidth(label)) + 1) / 2, top + z(2), lit ? kLitText : kInk);
    }
    return c;
}

std::unique_ptr<Canvas> drawStepBar(Rgb fill, int percent)
{
    const Zoom z{percent};
    const int w = z(kBarWidth), h = z(kBarHeight), top = z(kBarTop), line = z.line();
    // The rows above kBarTop stay pure white, so a pure white fill could not be told from them.
    // The bar takes the remaining 79 - 38 = 41 rows, the same as kStepHeight.
    auto c = std::make_unique<Canvas>(w, h, kWhite);
    c->fillRect(0, top, w, h, fill);
    // Outlined at the top and sides; the bottom stays open, where the panel has the ink baseline
    // drawLanes paints under each lane.
    c->fillRect(0, top, w, top + line, kInk);
    c->fillRect(0, top, line, h, kInk);
    c->fillRect(w - line, top, w, h, kInk);
    return c;
}

std::unique_ptr<Canvas> drawAbout(int percent)
{
    const Zoom z{percent};
    const double s = z.scale();
    const int width = z(kAboutWidth), height = z(kAboutHeight), line = z.line();
    auto c = std::make_unique<Canvas>(width, height, kTitleBottom);
    cairo_t* cr = c->cr();
    cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(bg, 0, 0.27, 0.31, 0.29);
    cairo_pattern_add_color_stop_rgb(bg, 1, 0.13, 0.15, 0.14);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_source(cr, bg);
    cairo_fill(cr);
    cairo_pattern_destroy(bg);
    c->frameRect(0, 0, width, height, {20, 23, 21}, line);
    c->frameRect(line, line, width - line, height - line, {96, 110, 103}, line);

    // A 16-step pattern as the emblem, in the bar colours of the panel.
    static const double kLevels[16] = {1.0, 0.35, 0.7, 0.35, 0.9, 0.2, 0.6, 0.45,
                                       1.0, 0.3, 0.75, 0.3, 0.85, 0.55, 0.4, 0.65};
    const int emblemLeft = 26, emblemBottom = 124, barW = 6, barPitch = 8, maxH = 84;
    for (int i = 0; i < 16; ++i) {
        // Heights are rounded in layout pixels before zooming: level 0.35 gives 29.4, so 29, and
        // the bar's top lies at 124 - 29 = 95.
        int h = int(std::lround(kLevels[i] * maxH));
        int x = emblemLeft + i * barPitch;
        Rgb fill = i == 4 ? kBarCurrent : (i % 2 ? kBarOdd : kBarEven);
        c->fillRect(z(x), z(emblemBottom - h), z(x + barW), z(emblemBottom), fill);
        c->fillRect(z(x), z(emblemBottom - h), z(x + barW), z(emblemBottom - h) + line, kInk);
    }
    // The base line runs from 24 to 154. The last bar ends at 26 + 15 * 8 + 6 = 152, so the line
    // sticks out by 2 on both sides.
    c->fillRect(z(emblemLeft - 2), z(emblemBottom), z(emblemLeft + 16 * barPitch), z(emblemBottom) + line,
                {110, 124, 117});

    const double textX = 170 * s;
    c->text("Lumaslice", textX, 62 * s, 40 * s, true, {232, 242, 236});
    c->text("by quillhaven", textX + 2 * s, 84 * s, 14 * s, false, {160, 184, 172});
    c->text("Tempo-synchronised 16-step gate and filter", textX + 2 * s, 110 * s, 12 * s, false, {200, 214, 206});
    // LUMASLICE_VERSION has to be a string literal macro, as it is joined to the text by
    // adjacent-literal concatenation.
    c->text("Version " LUMASLICE_VERSION, textX + 2 * s, 128 * s, 11 * s, false, {150, 170, 160});
    double w = c->textWidth("click to close", 9 * s, false);
    c->text("click to close", width - 14 * s - w, height - 10 * s, 9 * s, false, {120, 138, 129});
    return c;
}
