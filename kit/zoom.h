// One rule for drawing the editor larger, shared by the artwork generator and
// the editor's layout so that every bitmap meets the place it is drawn in: a
// coordinate or a size of the 1x layout times the zoom, rounded to the
// nearest pixel (halves away from zero).
#pragma once

#include <cstdint>

constexpr int32_t zoomed(int32_t value, int32_t percent) noexcept {
    const int64_t scaled = static_cast<int64_t>(value) * percent;
    return static_cast<int32_t>(scaled >= 0 ? (scaled + 50) / 100 : -((-scaled + 50) / 100));
}

static_assert(zoomed(31, 150) == 47 && zoomed(17, 150) == 26 && zoomed(9, 150) == 14 && zoomed(198, 200) == 396);
static_assert(zoomed(-3, 150) == -5 && zoomed(0, 150) == 0 && zoomed(600, 100) == 600);

// The resource number of a bitmap drawn for a zoom: the 1x number N, N + 1000
// at 150 % and N + 2000 at 200 %. Any other zoom has no bitmaps of its own and
// reads the 1x one.
constexpr int32_t zoomedResource(int32_t id, int32_t percent) noexcept {
    return percent == 150 ? id + 1000 : percent == 200 ? id + 2000 : id;
}

static_assert(zoomedResource(118, 100) == 118 && zoomedResource(118, 150) == 1118 && zoomedResource(147, 200) == 2147);
static_assert(zoomedResource(128, 125) == 128);
