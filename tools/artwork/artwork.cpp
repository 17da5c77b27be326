#include "tools/artwork/artwork.h"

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

double knobAngle(int frame)
{
    return (frame - kKnobUpFrame) * kKnobDegreesPerFrame * kPi / 180.0;
}

// A sunken group frame with its caption set into the top edge.
void groupBox(Canvas& c, int left, int top, int right, int bottom, const char* caption, Rgb inside)
{
    c.fillRect(left, top, right, bottom, inside);
    c.hline(left, right - 1, top, kLaneShade);
    c.vline(left, top, bottom - 1, kLaneShade);
    c.hline(left + 1, right, bottom - 1, kLaneLight);
    c.vline(right - 1, top + 1, bottom, kLaneLight);
    c.hline(left + 1, right - 2, top + 1, kLaneLight);
    c.vline(left + 1, top + 1, bottom - 2, kLaneLight);
    c.hline(left + 1, right - 1, bottom - 2, kLaneShade);
    c.vline(right - 2, top + 1, bottom - 1, kLaneShade);
    const double size = 9;
    int w = int(std::ceil(c.textWidth(caption, size, true)));
    int x = (left + right - w) / 2;
    c.fillRect(x - 4, top, x + w + 4, top + 2, kLane);
    c.text(caption, x, top + 3.5, size, true, kInk);
}

void knobScale(Canvas& c, int knobX, int knobY)
{
    cairo_t* cr = c.cr();
    const double cx = knobX + kKnobSize / 2.0, cy = knobY + kKnobSize / 2.0;
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (int i = 0; i <= 10; ++i) {
        double a = (-135.0 + 27.0 * i) * kPi / 180.0;
        bool major = i == 0 || i == 5 || i == 10;
        double r0 = major ? 12.6 : 13.2;
        cairo_move_to(cr, cx + r0 * std::sin(a), cy - r0 * std::cos(a));
        cairo_line_to(cr, cx + 15.4 * std::sin(a), cy - 15.4 * std::cos(a));
        cairo_set_line_width(cr, major ? 1.3 : 1.0);
        setSource(cr, kInk, major ? 1.0 : 0.75);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void drawTitleStrip(Canvas& c)
{
    for (int y = 0; y < 13; ++y)
        c.hline(0, kWidth, y, mix(kTitleTop, kTitleBottom, y / 12.0));
    c.hline(0, kWidth, 13, {28, 32, 30});
    double x = 9;
    x += c.text("Lumaslice", x, 10, 11, true, kTitleText);
    c.text("STEP GATE  \xC2\xB7  FILTER", x + 10, 10, 8, false, kTitleSubtle);
    double w = c.textWidth("quillhaven", 9, false);
    c.text("quillhaven", kWidth - 10 - w, 10, 9, false, kTitleSubtle);
}

void drawLanes(Canvas& c)
{
    static const char* const kCaptions[3] = {"VOLUMES", "CUTOFFS", "REZOS"};
    cairo_t* cr = c.cr();
    for (int lane = 0; lane < 3; ++lane) {
        const int top = kLaneTop[lane];
        const int bottom = top + kStepHeight;
        // Caption turned up the left edge, centred on the lane.
        cairo_save(cr);
        const double size = 8;
        double w = c.textWidth(kCaptions[lane], size, true);
        cairo_translate(cr, 18.5, std::round((top + bottom) / 2.0 + w / 2));
        cairo_rotate(cr, -kPi / 2);
        c.text(kCaptions[lane], 0, 0, size, true, kInk);
        cairo_restore(cr);
        // A bracket between caption and buttons.
        c.vline(22, top, bottom, kLaneShade);
        c.vline(23, top, bottom, kLaneLight);
        // Baseline the bars stand on.
        c.hline(kStepLeft, kStepLeft + 15 * kStepPitch + kStepWidth, bottom, kInk);
        c.hline(kStepLeft, kStepLeft + 15 * kStepPitch + kStepWidth, bottom + 1, kLaneLight);
    }
    // Step numbers under the last lane, the first of each beat in ink.
    const int numbersTop = kLaneTop[2] + kStepHeight + 4;
    for (int step = 0; step < 16; ++step) {
        int centre = kStepLeft + step * kStepPitch + kStepWidth / 2;
        Rgb ink = step % 4 == 0 ? kInk : mix(kInk, kLane, 0.45);
        std::string label = std::to_string(step + 1);
        pixelText(c, label, centre - (pixelTextWidth(label) - 1) / 2, numbersTop, ink);
    }
}

void drawPatternSection(Canvas& c)
{
    groupBox(c, 372, 22, 484, 88, "PATTERN", kPanel);
}

void drawStatusSection(Canvas& c)
{
    static const char* const kCaptions[8] = {"FILTER:", "MIX:", "VSMOOTH:", "FSMOOTH:",
                                             "FACTOR:", "SHUFFLE:", "CUTOFF:", "RESONANCE:"};
    groupBox(c, 372, 94, 484, 190, "STATUS", kPanel);
    for (int row = 0; row < 8; ++row)
        pixelText(c, kCaptions[row], 378, kStatusY + row * kStatusPitch + 1, kInk);
    // The question mark that opens the about picture.
    cairo_t* cr = c.cr();
    const double cx = (kAboutLeft + kAboutRight) / 2.0, cy = (kAboutTop + kAboutBottom) / 2.0;
    cairo_save(cr);
    cairo_arc(cr, cx, cy, 7.0, 0, 2 * kPi);
    setSource(cr, kInk);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, 6.0, 0, 2 * kPi);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, cy - 6, 0, cy + 6);
    cairo_pattern_add_color_stop_rgb(face, 0, kFaceTop.r / 255.0, kFaceTop.g / 255.0, kFaceTop.b / 255.0);
    cairo_pattern_add_color_stop_rgb(face, 1, kFaceBottom.r / 255.0, kFaceBottom.g / 255.0, kFaceBottom.b / 255.0);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    cairo_restore(cr);
    double w = c.textWidth("?", 10, true);
    c.text("?", std::round(cx - w / 2), cy + 4, 10, true, kInk);
}

void drawKnobArea(Canvas& c)
{
    const int left = 488;
    c.fillRect(left, 14, kWidth, kHeight, kKnobArea);
    c.vline(left - 2, 14, kHeight, kLaneShade);
    c.vline(left - 1, 14, kHeight, {110, 116, 113});
    c.vline(left, 14, kHeight, kKnobLight);
    for (int t = 0; t < 7; ++t) {
        knobScale(c, kKnobX[t], kKnobY[t]);
        const int centre = kKnobX[t] + kKnobSize / 2;
        const double size = 8;
        double w = c.textWidth(kKnobCaption[t], size, true);
        c.text(kKnobCaption[t], std::round(centre + 0.5 - w / 2), kKnobY[t] + kKnobSize + 8, size, true, kInk);
    }
    // Filter-mode slot with a tick and a label for each mode.
    const int slotX = kModeSlotLeft + 8;
    c.fillRect(slotX - 1, kModeSlotTop + 3, slotX + 4, kModeSlotBottom - 3, kKnobShade);
    c.fillRect(slotX, kModeSlotTop + 4, slotX + 3, kModeSlotBottom - 4, {38, 42, 40});
    c.vline(slotX + 3, kModeSlotTop + 4, kModeSlotBottom - 3, kKnobLight);
    c.hline(slotX - 1, slotX + 4, kModeSlotBottom - 3, kKnobLight);
    static const char* const kModes[5] = {"LP1", "HP1", "LP2", "HP2", "BAND"};
    for (int i = 0; i < 5; ++i) {
        // Handle centre for values 1, 0.75, 0.5, 0.25 and 0, one in each mode's band.
        int y = kModeHandleMin + 6 + 7 * i;
        c.hline(kModeSlotRight, kModeSlotRight + 2, y, kInk);
        pixelText(c, kModes[i], kModeSlotRight + 5, y - 2, kInk);
    }
}

} // namespace

std::unique_ptr<Canvas> drawBackground()
{
    auto c = std::make_unique<Canvas>(kWidth, kHeight, kLane);
    drawTitleStrip(*c);
    drawLanes(*c);
    drawPatternSection(*c);
    drawStatusSection(*c);
    drawKnobArea(*c);
    return c;
}

std::unique_ptr<Canvas> drawFilterHandle()
{
    auto c = std::make_unique<Canvas>(19, 12, Rgb{60, 66, 63});
    for (int y = 1; y < 11; ++y)
        c->hline(1, 18, y, mix({222, 226, 224}, {150, 156, 153}, (y - 1) / 9.0));
    c->hline(1, 18, 1, {240, 243, 241});
    c->vline(1, 1, 11, {232, 235, 233});
    c->vline(17, 1, 11, {132, 138, 135});
    c->hline(1, 18, 10, {124, 130, 127});
    // Groove across the middle marks where the value reads.
    c->hline(3, 16, 5, {70, 76, 73});
    c->hline(3, 16, 6, {238, 241, 239});
    // Round the corners against the knob-area grey.
    for (auto [x, y] : {std::pair{0, 0}, {18, 0}, {0, 11}, {18, 11}})
        c->set(x, y, kKnobArea);
    return c;
}

std::unique_ptr<Canvas> drawKnobStrip()
{
    auto strip = std::make_unique<Canvas>(kKnobSize, kKnobSize * kKnobFrames, kWhite);
    const double cx = kKnobSize / 2.0, cy = kKnobSize / 2.0;
    for (int frame = 0; frame < kKnobFrames; ++frame) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kKnobSize, kKnobSize);
        cairo_t* cr = cairo_create(s);
        // Soft shadow below the knob.
        cairo_arc(cr, cx, cy + 1.2, 12.0, 0, 2 * kPi);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.28);
        cairo_fill(cr);
        // Turned metal rim, lit from above.
        cairo_arc(cr, cx, cy, 11.5, 0, 2 * kPi);
        cairo_pattern_t* rim = cairo_pattern_create_linear(0, cy - 11.5, 0, cy + 11.5);
        cairo_pattern_add_color_stop_rgb(rim, 0, 0.90, 0.92, 0.91);
        cairo_pattern_add_color_stop_rgb(rim, 1, 0.30, 0.32, 0.31);
        cairo_set_source(cr, rim);
        cairo_fill(cr);
        cairo_pattern_destroy(rim);
        // Dark cap.
        cairo_arc(cr, cx, cy, 9.8, 0, 2 * kPi);
        cairo_pattern_t* cap = cairo_pattern_create_radial(cx - 2.5, cy - 3.5, 1.0, cx, cy, 10.5);
        cairo_pattern_add_color_stop_rgb(cap, 0, 0.36, 0.39, 0.37);
        cairo_pattern_add_color_stop_rgb(cap, 1, 0.17, 0.19, 0.18);
        cairo_set_source(cr, cap);
        cairo_fill(cr);
        cairo_pattern_destroy(cap);
        // Pointer.
        double a = knobAngle(frame);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, 1.9);
        cairo_move_to(cr, cx + 3.0 * std::sin(a), cy - 3.0 * std::cos(a));
        cairo_line_to(cr, cx + 8.6 * std::sin(a), cy - 8.6 * std::cos(a));
        cairo_set_source_rgb(cr, 0.93, 0.97, 0.95);
        cairo_stroke(cr);
        cairo_destroy(cr);
        cairo_surface_flush(s);

        // Pure white only where nothing was drawn; every partly covered pixel
        // is blended against the knob-area grey so no light fringe appears.
        const uint8_t* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < kKnobSize; ++y)
            for (int x = 0; x < kKnobSize; ++x) {
                uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
                unsigned alpha = p >> 24;
                if (alpha == 0)
                    continue;
                // Premultiplied colour over the grey.
                auto over = [alpha](unsigned premul, uint8_t back) {
                    return uint8_t(std::min(255u, premul + (back * (255 - alpha) + 127) / 255));
                };
                Rgb out{over((p >> 16) & 0xFF, kKnobArea.r), over((p >> 8) & 0xFF, kKnobArea.g),
                        over(p & 0xFF, kKnobArea.b)};
                if (out == kWhite)
                    out = {254, 254, 254};
                strip->set(x, frame * kKnobSize + y, out);
            }
        cairo_surface_destroy(s);
    }
    return strip;
}

std::unique_ptr<Canvas> drawButton(const char* caption, int width)
{
    auto c = std::make_unique<Canvas>(width, 2 * kButtonHeight, kLane);
    for (int state = 0; state < 2; ++state) {
        const int top = state * kButtonHeight;
        const bool pressed = state == 1;
        for (int y = 1; y < kButtonHeight - 1; ++y)
            c->hline(1, width - 1, top + y,
                     pressed ? mix(kPressedTop, kPressedBottom, (y - 1) / 6.0)
                             : mix(kFaceTop, kFaceBottom, (y - 1) / 6.0));
        c->hline(1, width - 1, top, kInk);
        c->hline(1, width - 1, top + kButtonHeight - 1, kInk);
        c->vline(0, top + 1, top + kButtonHeight - 1, kInk);
        c->vline(width - 1, top + 1, top + kButtonHeight - 1, kInk);
        if (!pressed)
            c->hline(1, width - 1, top + 1, {222, 234, 228});
        int x = (width - pixelTextWidth(caption) + 1) / 2;
        pixelText(*c, caption, x, top + 2 + (pressed ? 1 : 0), pressed ? kPressedText : kInk);
    }
    return c;
}

std::unique_ptr<Canvas> drawDigit(int digit)
{
    auto c = std::make_unique<Canvas>(9, 2 * kButtonHeight, kPanel);
    for (int state = 0; state < 2; ++state) {
        const int top = state * kButtonHeight;
        const bool lit = state == 1;
        for (int y = 1; y < kButtonHeight - 1; ++y)
            c->hline(1, 8, top + y, lit ? mix({44, 52, 48}, {60, 70, 65}, (y - 1) / 6.0)
                                        : mix(kFaceTop, kFaceBottom, (y - 1) / 6.0));
        c->hline(1, 8, top, kInk);
        c->hline(1, 8, top + 8, kInk);
        c->vline(0, top + 1, top + 8, kInk);
        c->vline(8, top + 1, top + 8, kInk);
        if (!lit)
            c->hline(1, 8, top + 1, {222, 234, 228});
        pixelText(*c, std::to_string(digit), 3, top + 2, lit ? kLitText : kInk);
    }
    return c;
}

std::unique_ptr<Canvas> drawStepBar(Rgb fill)
{
    auto c = std::make_unique<Canvas>(kBarWidth, kBarHeight, kWhite);
    c->fillRect(0, kBarTop, kBarWidth, kBarHeight, fill);
    c->hline(0, kBarWidth, kBarTop, kInk);
    c->vline(0, kBarTop, kBarHeight, kInk);
    c->vline(kBarWidth - 1, kBarTop, kBarHeight, kInk);
    return c;
}

std::unique_ptr<Canvas> drawAbout()
{
    auto c = std::make_unique<Canvas>(kAboutWidth, kAboutHeight, kTitleBottom);
    cairo_t* cr = c->cr();
    cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, kAboutHeight);
    cairo_pattern_add_color_stop_rgb(bg, 0, 0.27, 0.31, 0.29);
    cairo_pattern_add_color_stop_rgb(bg, 1, 0.13, 0.15, 0.14);
    cairo_rectangle(cr, 0, 0, kAboutWidth, kAboutHeight);
    cairo_set_source(cr, bg);
    cairo_fill(cr);
    cairo_pattern_destroy(bg);
    c->frameRect(0, 0, kAboutWidth, kAboutHeight, {20, 23, 21});
    c->frameRect(1, 1, kAboutWidth - 1, kAboutHeight - 1, {96, 110, 103});

    // A 16-step pattern as the emblem, in the bar colours of the panel.
    static const double kLevels[16] = {1.0, 0.35, 0.7, 0.35, 0.9, 0.2, 0.6, 0.45,
                                       1.0, 0.3, 0.75, 0.3, 0.85, 0.55, 0.4, 0.65};
    const int emblemLeft = 26, emblemBottom = 124, barW = 6, barPitch = 8, maxH = 84;
    for (int i = 0; i < 16; ++i) {
        int h = int(std::lround(kLevels[i] * maxH));
        int x = emblemLeft + i * barPitch;
        Rgb fill = i == 4 ? kBarCurrent : (i % 2 ? kBarOdd : kBarEven);
        c->fillRect(x, emblemBottom - h, x + barW, emblemBottom, fill);
        c->hline(x, x + barW, emblemBottom - h, kInk);
    }
    c->hline(emblemLeft - 2, emblemLeft + 16 * barPitch, emblemBottom, {110, 124, 117});

    const double textX = 170;
    c->text("Lumaslice", textX, 62, 40, true, {232, 242, 236});
    c->text("by quillhaven", textX + 2, 84, 14, false, {160, 184, 172});
    c->text("Tempo-synchronised 16-step gate and filter", textX + 2, 110, 12, false, {200, 214, 206});
    c->text("Version " LUMASLICE_VERSION, textX + 2, 128, 11, false, {150, 170, 160});
    double w = c->textWidth("click to close", 9, false);
    c->text("click to close", kAboutWidth - 14 - w, kAboutHeight - 10, 9, false, {120, 138, 129});
    return c;
}
