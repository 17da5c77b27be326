// The embedded editor bitmaps: numbers, sizes, and the pixels the controls rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/zoom.h"
#include "resources/embedded_resources.h"

namespace {

// Decodes the embedded BMPs into top-down RGB pixels and checks them against the 1x layout scaled
// to 100, 150 and 200 percent. load finds a resource and decodes it; on failure it records the
// error and returns an empty bitmap. Bitmap::at has no range check, so the tests assert the size
// before they read pixels. plain compares a rectangle with one colour, and place scales a
// rectangle of the layout first.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints colours as numbers, not as raw
// bytes; plain relies on it for its message.
void PrintTo(const Rgb& c, std::ostream* os)
{
    *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// The knob and filter handle tests treat exactly this white as transparent; one step off in any
// channel counts as opaque.
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kInk{83, 92, 87};
constexpr Rgb kLane{154, 174, 164};
constexpr Rgb kStatusPanel{156, 176, 166};

// Reads the one BMP form the resources use: 24-bit, uncompressed, bottom-up.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
    // Row 0 is the top row, because decode has already turned the file's order round.
    Rgb at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

uint32_t le32(const unsigned char* p)
{
    // Putting the bytes together by hand works for any alignment and byte order of the machine;
    // the casts keep the top byte's shift out of signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

std::optional<Bitmap> decode(const EmbeddedResource& resource)
{
    const unsigned char* d = resource.data;
    // The size test comes first, since the reads after it need the 14-byte file header and the
    // 40-byte info header, 54 bytes together.
    if (resource.size < 54 || d[0] != 'B' || d[1] != 'M' || le32(d + 14) != 40)
        return std::nullopt;
    const int32_t width = int32_t(le32(d + 18));
    const int32_t height = int32_t(le32(d + 22));
    // A negative height marks a top-down BMP, which is refused here along with any depth but 24
    // bits and any compression.
    if (width <= 0 || height <= 0 || le16(d + 26) != 1 || le16(d + 28) != 24 || le32(d + 30) != 0)
        return std::nullopt;
    const size_t offset = le32(d + 10);
    // BMP rows are padded to a multiple of four bytes: a width of 9 gives 27 bytes of pixels, and
    // (27 + 3) & ~3 = 28.
    const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
    if (le32(d + 2) != resource.size || offset + rowBytes * size_t(height) > resource.size)
        return std::nullopt;
    Bitmap bmp{width, height, std::vector<Rgb>(size_t(width) * size_t(height))};
    for (int y = 0; y < height; ++y) {
        // The file stores the bottom row first, so y = 0 reads the last stored row. Each pixel
        // lies as blue, green, red, hence the indices 2, 1, 0 below.
        const unsigned char* row = d + offset + rowBytes * size_t(height - 1 - y);
        for (int x = 0; x < width; ++x)
            bmp.pixels[size_t(y) * size_t(width) + size_t(x)] = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    }
    return bmp;
}

Bitmap load(int id)
{
    const EmbeddedResource* resource = findEmbeddedResource(id);
    if (!resource) {
        ADD_FAILURE() << "no resource " << id;
        return {};
    }
    std::optional<Bitmap> bmp = decode(*resource);
    if (!bmp) {
        ADD_FAILURE() << "resource " << id << " is not a 24-bit uncompressed bottom-up BMP";
        return {};
    }
    return *bmp;
}

// Every pixel of the rectangle (right and bottom exclusive) has colour c.
::testing::AssertionResult plain(const Bitmap& bmp, int left, int top, int right, int bottom, Rgb c)
{
    // Stops at the first pixel that differs and names it. A rectangle without area passes, so
    // callers must be sure of its size.
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (!(bmp.at(x, y) == c))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << ::testing::PrintToString(bmp.at(x, y));
    return ::testing::AssertionSuccess();
}

int brightness(Rgb c)
{
    // The plain mean, rounded down: kInk gives (83 + 92 + 87) / 3 = 87.
    return (c.r + c.g + c.b) / 3;
}

constexpr int kZooms[] = {100, 150, 200};

// A rectangle of the 1x layout as the editor places it at a zoom.
struct Place {
    int left, top, right, bottom;
};

Place place(int x, int y, int w, int h, int zoom)
{
    // Position and size are scaled apart and then added. Rounding can make this differ from
    // zoomed(x + w), so expected edges must be worked out the same way.
    return {zoomed(x, zoom), zoomed(y, zoom), zoomed(x, zoom) + zoomed(w, zoom), zoomed(y, zoom) + zoomed(h, zoom)};
}

// A 1x bitmap: its 1x size, and how many images of that size it stacks.
struct Expected {
    int id;
    int width;
    int cellHeight;
    int cells;
};

// Two cells are the two states of a button-like image; the 140 cells of 128 are the knob's frames,
// 140 * 31 = 4340 rows at 1x.
constexpr Expected kAll[] = {
    {118, 600, 198, 1}, {119, 19, 12, 1}, {128, 31, 31, 140}, {132, 463, 164, 1}, {141, 25, 9, 2},
    {142, 21, 9, 2},    {143, 21, 9, 2},  {144, 17, 9, 2},    {145, 25, 9, 2},    {147, 9, 9, 2},
    {148, 9, 9, 2},     {149, 9, 9, 2},   {152, 9, 9, 2},     {153, 9, 9, 2},     {154, 9, 9, 2},
    {156, 9, 9, 2},     {157, 9, 9, 2},   {158, 9, 9, 2},     {159, 9, 9, 2},     {160, 17, 79, 1},
    {161, 17, 79, 1},   {162, 17, 79, 1},
};

TEST(Bitmaps, EveryResourceHasItsNumberAndSizeAtEveryZoom)
{
    // The editor places a cell of w x h at a zoom in zoomed(w) x zoomed(h), and
    // finds image n of a strip n cells down.
    for (int zoom : kZooms)
        for (const Expected& e : kAll) {
            SCOPED_TRACE(::testing::Message() << e.id << " at " << zoom << " %");
            Bitmap bmp = load(zoomedResource(e.id, zoom));
            EXPECT_EQ(bmp.width, zoomed(e.width, zoom));
            // The cell is scaled before it is multiplied. Two cells of 9 rows are 18, and 150
            // percent of that is 27, which does not split into two equal whole cells.
            EXPECT_EQ(bmp.height, e.cells * zoomed(e.cellHeight, zoom));
        }
    // These numbers lie beside or between the ones in use, so a lookup that returned a neighbour
    // would fail here.
    for (int missing : {0, 117, 120, 150, 151, 155, 163, -1, 1117, 1163, 2150, 3118, 3147})
        EXPECT_EQ(findEmbeddedResource(missing), nullptr) << missing;
}

TEST(Bitmaps, TwoStateImagesShowTheirStatesApart)
{
    for (int zoom : kZooms)
        for (int id : {141, 142, 143, 144, 145, 147, 148, 149, 152, 153, 154, 156, 157, 158, 159}) {
            SCOPED_TRACE(::testing::Message() << id << " at " << zoom << " %");
            Bitmap bmp = load(zoomedResource(id, zoom));
            const int cell = zoomed(9, zoom);
            ASSERT_EQ(bmp.height, 2 * cell);
            int differing = 0;
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < bmp.width; ++x)
                    differing += !(bmp.at(x, y) == bmp.at(x, y + cell));
            // More than a quarter of the cell must differ: for 25 x 9 at 1x, 225 / 4 = 56, so at
            // least 57 pixels. A few stray pixels do not make two states.
            EXPECT_GT(differing, bmp.width * cell / 4);
        }
}

TEST(Bitmaps, StepBarsAreWhiteAboveAnOutlinedBar)
{
    const struct {
        int id;
        Rgb fill;
    } bars[] = {{160, {134, 150, 142}}, {161, {143, 161, 152}}, {162, {153, 173, 163}}};
    for (int zoom : kZooms)
        for (const auto& bar : bars) {
            SCOPED_TRACE(::testing::Message() << bar.id << " at " << zoom << " %");
            Bitmap bmp = load(zoomedResource(bar.id, zoom));
            // At 1x, rows 0 to 37 are white, row 38 is the top line, and rows 39 to 78 have one
            // ink column at each side of 15 columns of fill. There is no bottom line; the
            // background draws the baseline.
            const int w = zoomed(17, zoom), h = zoomed(79, zoom), top = zoomed(38, zoom), line = zoomed(1, zoom);
            ASSERT_EQ(bmp.width, w);
            ASSERT_EQ(bmp.height, h);
            EXPECT_TRUE(plain(bmp, 0, 0, w, top, kWhite));
            EXPECT_TRUE(plain(bmp, 0, top, w, top + line, kInk));
            EXPECT_TRUE(plain(bmp, 0, top + line, line, h, kInk));
            EXPECT_TRUE(plain(bmp, w - line, top + line, w, h, kInk));
            EXPECT_TRUE(plain(bmp, line, top + line, w - line, h, bar.fill));
        }
}

TEST(Bitmaps, KnobStripIsTransparentAroundAndPointsAlongItsSweep)
{
    for (int zoom : kZooms) {
        SCOPED_TRACE(::testing::Message() << zoom << " %");
        Bitmap bmp = load(zoomedResource(128, zoom));
        const int cell = zoomed(31, zoom), last = cell - 1;
        ASSERT_EQ(bmp.height, cell * 140);
        for (int frame = 0; frame < 140; ++frame) {
            const int top = frame * cell;
            // The four corners of a frame lie outside the round knob, so they must be transparent.
            for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) {
                ASSERT_EQ(bmp.at(x, top + y), kWhite) << "frame " << frame;
            }
            // An edge pixel next to the transparent white must not be near white,
            // or it shows as a light fringe on the panel.
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x) {
                    Rgb p = bmp.at(x, top + y);
                    if (p == kWhite)
                        continue;
                    // The bounds are tested before the neighbour is read, which keeps the look-up
                    // inside this frame; the rows above and below belong to other frames.
                    bool besideWhite = (x > 0 && bmp.at(x - 1, top + y) == kWhite) ||
                                       (x < last && bmp.at(x + 1, top + y) == kWhite) ||
                                       (y > 0 && bmp.at(x, top + y - 1) == kWhite) ||
                                       (y < last && bmp.at(x, top + y + 1) == kWhite);
                    if (besideWhite) {
                        ASSERT_LT(brightness(p), 230) << "frame " << frame << " at (" << x << ", " << y << ")";
                    }
                }
        }
        // Probes seven 1x pixels from the centre: the pointer is light on a dark cap.
        const struct {
            int frame;
            int pointerX, pointerY;
            int oppositeX, oppositeY;
        } probes[] = {
            {69, 15, 8, 15, 22},  // straight up
            {0, 10, 20, 20, 10},  // lower left
            {139, 20, 20, 10, 10} // lower right
        };
        // Scales the centre of a 1x pixel, not its corner, so the probe lands inside the enlarged
        // pixel: 15 at 150 percent gives 15.5 * 1.5 = 23.25, so 23.
        auto at = [zoom](int v) { return int((v + 0.5) * zoom / 100.0); };
        for (const auto& p : probes) {
            SCOPED_TRACE(p.frame);
            // The opposite side must be dark as well, or a cap that is light all over would pass.
            // Frames 0, 69 and 139 are the two ends and the middle, so a reversed strip fails too.
            EXPECT_GT(brightness(bmp.at(at(p.pointerX), p.frame * cell + at(p.pointerY))), 200);
            EXPECT_LT(brightness(bmp.at(at(p.oppositeX), p.frame * cell + at(p.oppositeY))), 120);
        }
    }
}

TEST(Bitmaps, FilterHandleHasNoTransparentWhite)
{
    for (int zoom : kZooms) {
        Bitmap bmp = load(zoomedResource(119, zoom));
        // An empty bitmap would pass the loop below without a single check, so the pixel count is
        // asserted first.
        ASSERT_EQ(bmp.pixels.size(), size_t(zoomed(19, zoom)) * size_t(zoomed(12, zoom))) << zoom;
        for (const Rgb& p : bmp.pixels) {
            ASSERT_FALSE(p == kWhite) << zoom;
        }
    }
}

::testing::AssertionResult plain(const Bitmap& bmp, const Place& p, Rgb c)
{
    return plain(bmp, p.left, p.top, p.right, p.bottom, c);
}

TEST(Bitmaps, BackgroundIsPlainWhereControlsCopyTheirBackdrop)
{
    for (int zoom : kZooms) {
        SCOPED_TRACE(::testing::Message() << zoom << " %");
        Bitmap bmp = load(zoomedResource(118, zoom));
        ASSERT_EQ(bmp.width, zoomed(600, zoom));
        ASSERT_EQ(bmp.height, zoomed(198, zoom));
        // The patch every status display paints first, and the rows the displays cover.
        EXPECT_TRUE(plain(bmp, place(420, 114, 50, 7, zoom), kStatusPanel));
        // Rows are 9 apart and 7 high. The last two are only 23 wide: they end before x = 453,
        // just short of the about glyph, which starts at 454 and covers the rows from 156 on.
        for (int row = 0; row < 8; ++row) {
            SCOPED_TRACE(row);
            EXPECT_TRUE(plain(bmp, place(430, 102 + 9 * row, row < 6 ? 40 : 23, 7, zoom), kStatusPanel));
        }
        // Step sliders copy the panel at their own place; the bars stand on a baseline.
        for (int lane = 0; lane < 3; ++lane) {
            SCOPED_TRACE(lane);
            for (int step = 0; step < 16; ++step) {
                // Sliders are 17 wide at a step of 19, which leaves 2 columns between them; the
                // last one covers 345 to 361. Their height of 41 is that of the bar in the step
                // images, 79 - 38.
                const Place slider = place(60 + 19 * step, 30 + 50 * lane, 17, 41, zoom);
                EXPECT_TRUE(plain(bmp, slider, kLane)) << "step " << step;
                // The baseline starts at the slider's scaled bottom, so a rounding difference
                // between the two would show here as a gap or an overlap.
                EXPECT_TRUE(plain(bmp, slider.left, slider.bottom, slider.right, slider.bottom + zoomed(1, zoom), kInk))
                    << "step " << step;
            }
        }
    }
}

TEST(Bitmaps, BackgroundPrintsCaptionsAndTheAboutGlyph)
{
    Bitmap bmp = load(118);
    ASSERT_EQ(bmp.width, 600);
    // Ink left of each status row, and the question mark where the about screen sits.
    for (int row = 0; row < 8; ++row)
        EXPECT_FALSE(plain(bmp, 372, 102 + 9 * row, 430, 109 + 9 * row, kStatusPanel)) << row;
    EXPECT_FALSE(plain(bmp, 454, 156, 471, 173, kStatusPanel));
    // Each knob has its caption in the few rows below it.
    const int knobs[7][2] = {{498, 17}, {498, 61}, {498, 105}, {498, 149}, {546, 61}, {546, 105}, {546, 149}};
    for (const auto& k : knobs) {
        bool ink = false;
        // A knob is 31 pixels high, so the search starts right under it and covers 13 rows, and 6
        // columns more than the knob on either side. Below 110 counts as ink: kInk is 87, while
        // the status panel is 166.
        for (int y = k[1] + 31; y < std::min(k[1] + 44, 198); ++y)
            for (int x = k[0] - 6; x < k[0] + 37; ++x)
                ink = ink || brightness(bmp.at(x, y)) < 110;
        EXPECT_TRUE(ink) << "knob at " << k[0] << ", " << k[1];
    }
}

} // namespace
