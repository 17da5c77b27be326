/*
 * Draws short captions in one of two ways: pixel by pixel from a built-in table of five-row
 * glyphs, or through cairo in a bold face. Measuring and drawing from the table use the same
 * lookup and the same gap, so the measured width is the width drawn. The caption routine uses the
 * table at 100 %; at other zooms it scales the table's width to get the box and looks for a font
 * size whose capitals have the wanted height. That size is found by rendering trial letters and
 * counting rows, and is then kept in an unlocked static map, so captions must be drawn from one
 * thread at a time.
 */
#include "tools/artwork/pixel_font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "kit/zoom.h"

namespace {

// The width is not stored but taken from the first row's length. A later row that is shorter would
// be read past its end, and a missing row would be a null pointer.
struct Glyph {
    char ch;
    std::array<const char*, kPixelFontHeight> rows;
};

// '#' is ink; every row of a glyph has the same length, which is its width.
constexpr Glyph kGlyphs[] = {
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}},
    {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'C', {".##", "#..", "#..", "#..", ".##"}},
    {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'E', {"###", "#..", "##.", "#..", "###"}},
    {'F', {"###", "#..", "##.", "#..", "#.."}},
    {'G', {".##", "#..", "#.#", "#.#", ".##"}},
    {'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
    {'I', {"###", ".#.", ".#.", ".#.", "###"}},
    {'J', {"..#", "..#", "..#", "#.#", ".#."}},
    {'K', {"#.#", "#.#", "##.", "#.#", "#.#"}},
    {'L', {"#..", "#..", "#..", "#..", "###"}},
    {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
    {'N', {"#..#", "##.#", "#.##", "#..#", "#..#"}},
    {'O', {".#.", "#.#", "#.#", "#.#", ".#."}},
    {'P', {"##.", "#.#", "##.", "#..", "#.."}},
    {'Q', {".#.", "#.#", "#.#", "##.", ".##"}},
    {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'S', {".##", "#..", ".#.", "..#", "##."}},
    {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'U', {"#.#", "#.#", "#.#", "#.#", "###"}},
    {'V', {"#.#", "#.#", "#.#", ".#.", ".#."}},
    {'W', {"#...#", "#...#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}},
    {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}},
    {'Z', {"###", "..#", ".#.", "#..", "###"}},
    {'0', {"###", "#.#", "#.#", "#.#", "###"}},
    {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"##.", "..#", ".#.", "#..", "###"}},
    {'3', {"##.", "..#", ".#.", "..#", "##."}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}},
    {'5', {"###", "#..", "##.", "..#", "##."}},
    {'6', {".##", "#..", "###", "#.#", "###"}},
    {'7', {"###", "..#", "..#", ".#.", ".#."}},
    {'8', {"###", "#.#", "###", "#.#", "###"}},
    {'9', {"###", "#.#", "###", "..#", "##."}},
    {':', {".", "#", ".", "#", "."}},
    {'.', {".", ".", ".", ".", "#"}},
    {'?', {"##.", "..#", ".#.", "...", ".#."}},
    {'-', {"..", "..", "##", "..", ".."}},
    {' ', {"..", "..", "..", "..", ".."}},
};

// Matches the exact character, so lower-case letters are not found and give nullptr. Both callers
// skip such characters without leaving room for them.
const Glyph* find(char ch)
{
    for (const Glyph& g : kGlyphs)
        if (g.ch == ch)
            return &g;
    return nullptr;
}

// Blank columns after each glyph. With the two columns of the space glyph, words end up 1 + 2 + 1
// = 4 columns apart.
constexpr int kGap = 1;

} // namespace

// Adds a gap after each glyph and takes the last one off again: "INV" is 3 + 4 + 3 plus two gaps,
// 12 pixels. Text without a known character gives 0 rather than -1.
int pixelTextWidth(const std::string& s)
{
    int w = 0;
    for (char ch : s)
        if (const Glyph* g = find(ch))
            w += int(std::strlen(g->rows[0])) + kGap;
    return w > 0 ? w - kGap : 0;
}

// Sets just the ink pixels, so whatever is behind the text stays visible between the strokes.
void pixelText(Canvas& canvas, const std::string& s, int x, int top, Rgb c)
{
    for (char ch : s) {
        const Glyph* g = find(ch);
        if (!g)
            continue;
        int w = int(std::strlen(g->rows[0]));
        for (int row = 0; row < kPixelFontHeight; ++row)
            for (int col = 0; col < w; ++col)
                if (g->rows[row][col] == '#')
                    canvas.set(x + col, top + row, c);
        x += w + kGap;
    }
}

// The half width is rounded down. A 3-pixel "A" starts one pixel left of centreX, with its middle
// column on it; a 12-pixel text starts 6 to the left, which puts centreX on its seventh column.
void pixelTextCentred(Canvas& canvas, const std::string& s, int centreX, int top, Rgb c)
{
    pixelText(canvas, s, centreX - pixelTextWidth(s) / 2, top, c);
}

namespace {

// Coverage below the floor is dropped, above the ceiling is full ink.
constexpr int kSteepFloor = 40;
constexpr int kSteepCeiling = 170;

// Rows of ink of a hinted capital H at this size, drawn on a whole-pixel baseline.
int capRows(double size)
{
    // With the baseline at row 80, capitals of up to 80 rows fit; anything taller would be cut off
    // and counted too low.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 64, 96);
    cairo_t* cr = cairo_create(s);
    // These settings have to stay the same as in captionText, or the size found here would give
    // another height there.
    selectTextFont(cr, size, true, true);
    cairo_move_to(cr, 8, 80);
    cairo_show_text(cr, "H");
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    int rows = 0;
    for (int y = 0; y < 96; ++y) {
        int peak = 0;
        for (int x = 0; x < 64; ++x)
            peak = std::max(peak, int(data[y * stride + x]));
        // A row counts when its strongest pixel has at least half coverage, so a faint smoothed
        // edge does not add to the height. The stems of the H reach through its full height, so
        // the rows counted are the height.
        rows += peak >= 128;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return rows;
}

// The middle of the range of sizes whose capitals are exactly `cap` pixels tall.
double sizeForCapHeight(int cap)
{
    // A miss renders a letter for each eighth of a pixel from cap up to twice cap, 80 trials for a
    // cap of 10, so each result is kept.
    static std::map<int, double> cache;
    if (auto it = cache.find(cap); it != cache.end())
        return it->second;
    double low = 0, high = 0;
    for (double size = cap; size < 2.0 * cap; size += 0.125)
        if (capRows(size) == cap) {
            if (low == 0)
                low = size;
            high = size;
        }
    // A low of 0 means no size matched, and an estimate is used: a cap of 10 gives about 13.9.
    // Otherwise the middle is taken, away from the sizes where hinting jumps to another height.
    const double size = low == 0 ? cap / 0.72 : (low + high) / 2;
    cache.emplace(cap, size);
    return size;
}

} // namespace

void captionText(Canvas& canvas, int percent, const std::string& s, int left, int top, Rgb c, bool centred,
                 int maxWidth)
{
    if (percent == 100) {
        // The pixel text fills its box exactly, so centring changes nothing here; maxWidth is not
        // applied at this zoom.
        pixelText(canvas, s, left, top, c);
        return;
    }
    const int cap = zoomed(kPixelFontHeight, percent);
    // The box comes from the pixel font, not from the bold face. Centred text has its ink, not its
    // advance, centred in it: with left 10, width 20, bearing 1 and ink width 17 the pen lands at
    // 10.5, rounded to 11.
    const int width = zoomed(pixelTextWidth(s), percent);
    const double size = sizeForCapHeight(cap);
    cairo_t* cr = canvas.cr();
    cairo_save(cr);
    selectTextFont(cr, size, true, true);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // Capitals are wider than the pixel font's for their height; where the
    // room is fixed (a button face) they are narrowed to fit, not shrunk.
    if (maxWidth > 0 && e.width > maxWidth) {
        cairo_matrix_t m;
        // Scales just the horizontal axis, so the cap height stays as found. The extents are
        // measured again afterwards because the bearing shrinks with the letters.
        cairo_matrix_init_scale(&m, size * maxWidth / e.width, size);
        cairo_set_font_matrix(cr, &m);
        cairo_text_extents(cr, s.c_str(), &e);
    }
    // Whole-pixel pen positions keep the hinted stems crisp.
    const double x = centred ? std::round(left + width / 2.0 - (e.x_bearing + e.width / 2))
                             : std::round(left - e.x_bearing);
    // The text goes through a mask whose coverage is steepened: hinted bold
    // stems of one and a bit pixels come out dark and sharp-edged, where plain
    // smoothing leaves them a grey blur at these sizes.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, canvas.width(), canvas.height());
    cairo_t* m = cairo_create(mask);
    // A new context starts with its own default font state, so face, matrix and options are copied
    // over; the matrix carries any narrowing. The drawing transform is not copied, so the
    // positions are plain canvas pixels.
    cairo_set_font_face(m, cairo_get_font_face(cr));
    cairo_matrix_t matrix;
    cairo_get_font_matrix(cr, &matrix);
    cairo_set_font_matrix(m, &matrix);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_get_font_options(cr, options);
    cairo_set_font_options(m, options);
    cairo_font_options_destroy(options);
    cairo_move_to(m, x, top + cap);
    cairo_show_text(m, s.c_str());
    cairo_destroy(m);
    cairo_surface_flush(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    // Covers one cap height above and below the capitals, held to the canvas: top 30 and cap 10
    // give rows 20 to 49. Ink outside this band would keep its unsteepened coverage.
    for (int y = std::max(top - cap, 0); y < std::min(top + 2 * cap, canvas.height()); ++y)
        for (int i = 0; i < canvas.width(); ++i) {
            unsigned char& a = data[y * stride + i];
            // Stretches 40 to 170 over the full range: 40 gives 0, 105 gives 127 and 170 gives
            // 255. The sum is done in int and clamped before it is narrowed, so values outside
            // cannot wrap round.
            a = uint8_t(std::clamp((int(a) - kSteepFloor) * 255 / (kSteepCeiling - kSteepFloor), 0, 255));
        }
    // Cairo has to be told that the pixels were changed directly before it uses the surface again.
    cairo_surface_mark_dirty(mask);
    setSource(cr, c);
    cairo_mask_surface(cr, mask, 0, 0);
    cairo_surface_destroy(mask);
    cairo_restore(cr);
}
