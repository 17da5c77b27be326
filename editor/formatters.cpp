#include "editor/formatters.h"

#include <cstdint>
#include <cstdio>

#include "engine/filter_mode.h"
#include "engine/step_clock.h"

namespace {

constexpr int kTextSize = 256;

// Truncates toward zero like a plain conversion, but defined for every
// input: NaN gives 0 and values beyond the int32 range stop at its ends.
int32_t truncateToInt(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

}  // namespace

void formatFilterMode(float value, char* text) {
    // Not a number is no mode: the text stays as it was.
    if (value != value) return;
    std::snprintf(text, kTextSize, "%s", filterModeName(filterModeOf(value)).name);
}

void formatMixRatio(float value, char* text) {
    const int32_t wet = truncateToInt(static_cast<double>(value) * 100.0);
    const long long dry = 100LL - wet;  // wide: 100 - INT32_MIN does not fit
    std::snprintf(text, kTextSize, "%d:%lld", static_cast<int>(wet), dry);
}

void formatMilliseconds(float value, char* text) {
    std::snprintf(text, kTextSize, "%d ms", static_cast<int>(truncateToInt(static_cast<double>(value) * 1000.0)));
}

void formatFactor(float value, char* text) {
    // In double, unlike the engine's float: 8 values such as 0.0909090862
    // play one length and show the one below.
    const double index = static_cast<double>(value) * kFactorScale + 1.0;
    std::snprintf(text, kTextSize, "x %d", static_cast<int>(truncateToInt(index)));
}

void formatPercent(float value, char* text) {
    std::snprintf(text, kTextSize, "%d%%", static_cast<int>(truncateToInt(static_cast<double>(value) * 100.0)));
}
