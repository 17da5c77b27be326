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
