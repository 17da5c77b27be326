/*
 * Checks the status texts against fixed expectations and against the engine they describe. A table
 * gives the exact text for chosen values, among them NaN, infinities and values far outside 0..1;
 * sweeps then compare the mix shares, the length and the filter mode over their range. The
 * formatters write into a caller's buffer, so each check makes a zero-filled one first. Where
 * display and engine reach a value by different arithmetic, the exact floats at which they differ
 * are pinned down.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "editor/formatters.h"
#include "engine/filter_mode.h"
#include "engine/step_clock.h"

namespace {

struct Case {
    void (*format)(float, char*);
    const char* name;
    float value;
    const char* text;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Numbers are cut toward zero, not rounded, and those beyond int stop at its limits. The factor is
// 1 + 11 * value: 0.7 gives 8.7, shown as x 8, and -1.0 gives -10. The second mix share is 100
// minus the first, so 0.7 reads 69:31, and for -infinity that share no longer fits 32 bits.
const Case kCases[] = {
    {formatPercent, "percent", 0.0f, "0%"},
    {formatPercent, "percent", 0.5f, "50%"},
    {formatPercent, "percent", 1.0f, "100%"},
    {formatPercent, "percent", 0.7f, "69%"},  // the float nearest 0.7 lies below it
    {formatPercent, "percent", 0.29f, "28%"},
    {formatPercent, "percent", 0.25f, "25%"},
    {formatPercent, "percent", 0.999f, "99%"},
    {formatPercent, "percent", -0.005f, "0%"},  // truncation toward zero
    {formatPercent, "percent", 3.0f, "300%"},
    {formatPercent, "percent", 1e30f, "2147483647%"},
    {formatPercent, "percent", -1e30f, "-2147483648%"},
    {formatPercent, "percent", kNaN, "0%"},
    {formatMixRatio, "mix", 0.0f, "0:100"},
    {formatMixRatio, "mix", 0.5f, "50:50"},
    {formatMixRatio, "mix", 1.0f, "100:0"},
    {formatMixRatio, "mix", 0.7f, "69:31"},
    {formatMixRatio, "mix", 2.0f, "200:-100"},
    {formatMixRatio, "mix", -kInf, "-2147483648:2147483748"},
    {formatMixRatio, "mix", kNaN, "0:100"},
    {formatMilliseconds, "ms", 0.0f, "0 ms"},
    {formatMilliseconds, "ms", 0.5f, "500 ms"},
    {formatMilliseconds, "ms", 1.0f, "1000 ms"},
    {formatMilliseconds, "ms", 0.7f, "699 ms"},
    {formatMilliseconds, "ms", 0.123f, "123 ms"},
    {formatMilliseconds, "ms", kInf, "2147483647 ms"},
    {formatFactor, "factor", 0.0f, "x 1"},
    {formatFactor, "factor", 0.5f, "x 6"},
    {formatFactor, "factor", 1.0f, "x 12"},
    {formatFactor, "factor", 0.25f, "x 3"},
    {formatFactor, "factor", 0.7f, "x 8"},
    {formatFactor, "factor", 0.999f, "x 11"},
    {formatFactor, "factor", -1.0f, "x -10"},
    {formatFactor, "factor", kNaN, "x 0"},
    {formatFilterMode, "filter", 0.0f, "band"},
    {formatFilterMode, "filter", std::nextafter(0.2f, 0.0f), "band"},
    {formatFilterMode, "filter", 0.2f, "HP2"},
    {formatFilterMode, "filter", 0.4f, "LP2"},
    {formatFilterMode, "filter", 0.5f, "LP2"},
    {formatFilterMode, "filter", 0.6f, "HP1"},
    {formatFilterMode, "filter", 0.8f, "LP1"},
    {formatFilterMode, "filter", 1.0f, "LP1"},
    {formatFilterMode, "filter", -5.0f, "band"},
    {formatFilterMode, "filter", 9.0f, "LP1"},
    {formatFilterMode, "filter", kNaN, ""},
};

TEST(Formatters, PrintTheStatusTexts) {
    for (const Case& c : kCases) {
        // Zero-filled, so the empty text expected for a NaN filter mode holds even if nothing is
        // written.
        char text[256] = {};
        c.format(c.value, text);
        EXPECT_STREQ(text, c.text) << c.name << " of " << c.value;
    }
}

// Every mix ratio adds up to 100.
TEST(Formatters, MixRatioSharesAddUpToAHundred) {
    for (int i = 0; i <= 1000; ++i) {
        char text[256] = {};
        formatMixRatio(static_cast<float>(i) / 1000.0f, text);
        int wet = 0, dry = 0;
        ASSERT_EQ(std::sscanf(text, "%d:%d", &wet, &dry), 2) << text;
        EXPECT_EQ(wet + dry, 100) << text;
    }
}

// The engine takes the length in float, the display in double, from the same
// constants: just below each k / 11 the two disagree by one, and only there.
TEST(Formatters, LengthShownAgainstLengthPlayed) {
    // Take the first, just below 1 / 11: in double 1 + 11 * v stays under 2 and shows x 1, while
    // factorIndexOf gives 2.
    const float disagree[] = {0.0909090862f, 0.181818172f, 0.363636345f, 0.454545438f,
                              0.636363626f,  0.727272689f, 0.818181813f, 0.909090877f};
    for (float v : disagree) {
        char text[256] = {};
        formatFactor(v, text);
        EXPECT_EQ(std::string(text), "x " + std::to_string(factorIndexOf(v) - 1)) << v;
    }
    int others = 0;
    // With 11000 steps, i = 1000 * k lands on the float nearest k / 11, right at the thresholds.
    for (int i = 0; i <= 11000; ++i) {
        const float v = static_cast<float>(i) / 11000.0f;
        char text[256] = {};
        formatFactor(v, text);
        // Exact float comparison is meant: the listed values are checked above, their neighbours
        // must agree.
        if (std::find(std::begin(disagree), std::end(disagree), v) != std::end(disagree)) continue;
        if (std::string(text) != "x " + std::to_string(factorIndexOf(v))) ++others;
    }
    EXPECT_EQ(others, 0);
}

// The names the status panel shows are the modes the engine plays, threshold by threshold.
TEST(Formatters, FilterModeNamesFollowTheEngine) {
    // Runs from -0.1 to 1.2, so values below and above the range are compared too, and 200 / 1000
    // is the same float as the 0.2f threshold.
    for (int i = -100; i <= 1200; ++i) {
        const float v = static_cast<float>(i) / 1000.0f;
        char text[256] = {};
        formatFilterMode(v, text);
        EXPECT_STREQ(text, filterModeName(filterModeOf(v)).name) << v;
        // The value a named mode is set to plays that mode.
        EXPECT_EQ(filterModeOf(filterModeName(filterModeOf(v)).value), filterModeOf(v));
    }
}

}  // namespace
