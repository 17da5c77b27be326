#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/tangent.h"

namespace {

// Distance in representable doubles.
int64_t ulpsBetween(double a, double b) {
    const auto ordered = [](double d) {
        int64_t i = 0;
        std::memcpy(&i, &d, sizeof i);
        return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
    };
    const int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

// The correctly rounded tangent of each argument, from 300-bit arithmetic.
TEST(Tangent, WithinAnUlpOfTheTrueValue) {
    struct Case {
        double x, tan;
        int64_t ulps;
    };
    const Case cases[] = {
        {0.0235619, 0x1.821c10497b891p-6, 1},  {0.1, 0x1.9af8877430b80p-4, 1},
        {0.3, 0x1.3cc2a44e29998p-2, 1},        {0.5262, 0x1.2961bc75d89d2p-1, 1},
        {0.7853981633974483, 0x1.fffffffffffffp-1, 1},
        // Reduced by quarter turns: sane, a few ulps.
        {2.0, -0x1.17af62e0950f8p+1, 4},       {-100.0, 0x1.2ca74d62b5d38p-1, 4},
        {1.0e6, -0x1.7e9768ab734c0p-2, 4},
    };
    for (const Case& c : cases) EXPECT_LE(ulpsBetween(tangent(c.x), c.tan), c.ulps) << c.x;
    EXPECT_EQ(tangent(0.0), 0.0);
    EXPECT_EQ(tangent(-0.3), -tangent(0.3));
}

TEST(Tangent, NotDefinedFarOutOrForNonFiniteArguments) {
    EXPECT_TRUE(std::isnan(tangent(1.0e7)));
    EXPECT_TRUE(std::isnan(tangent(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(tangent(std::numeric_limits<double>::quiet_NaN())));
    // Next to the pole: large, finite, with the right sign.
    EXPECT_GT(tangent(1.5707963267948966), 1.0e15);
    EXPECT_LT(tangent(1.5707963267948968), -1.0e15);
}

#if defined(__SSE2__) || defined(_M_X64)
// The two-lane routine gives the scalar one's bits for every kind of
// argument: near zero, either side of each reduction boundary, next to the
// poles, far out, and not finite.
TEST(Tangent, TwoLanesGiveTheScalarBits) {
    const auto bits = [](double d) {
        uint64_t b = 0;
        std::memcpy(&b, &d, sizeof b);
        return b;
    };
    std::vector<double> xs = {0.0, -0.0, 0.7853981633974483, 0.7853981633974484, 1.5707963267948966,
                              1.5707963267948968, 2.356194490192345, 3.141592653589793, 1.6e6, 1.65e6, 1.0e7,
                              std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::denorm_min()};
    for (double x = 1.0e-6; x < 2.0e6; x *= 1.0137) xs.push_back(x);
    const size_t listed = xs.size();
    for (size_t i = 0; i < listed; ++i) xs.push_back(-xs[i]);
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        double lanes[2];
        _mm_storeu_pd(lanes, tangent2(_mm_set_pd(xs[i + 1], xs[i])));
        EXPECT_EQ(bits(lanes[0]), bits(tangent(xs[i]))) << xs[i];
        EXPECT_EQ(bits(lanes[1]), bits(tangent(xs[i + 1]))) << xs[i + 1];
    }
}
#endif

#if defined(__GLIBC__)
// glibc's tan is the reference on Linux: every float argument the filter can
// pass (cutoff 0.0 to 1.0) gives the same float tangent, and an ulp at most in double.
TEST(Tangent, SameFloatsAsTheLinuxTanOverTheFilterRange) {
    int64_t worst = 0;
    int64_t floatMismatches = 0;
    int64_t count = 0;
    for (float a = 0.0235f; a <= 0.5265f; a = std::nextafter(a, 1.0f)) {
        const double x = a;
        const double ours = tangent(x);
        const double reference = std::tan(x);
        worst = std::max(worst, ulpsBetween(ours, reference));
        if (static_cast<float>(ours) != static_cast<float>(reference)) ++floatMismatches;
        ++count;
    }
    EXPECT_GT(count, 38000000);
    EXPECT_LE(worst, 1);
    EXPECT_EQ(floatMismatches, 0);
}

TEST(Tangent, SaneBeyondTheFilterRange) {
    int64_t worstInside = 0;
    for (double x = 0.0; x <= 0.7853981633974483; x += 1.0e-6)
        worstInside = std::max(worstInside, ulpsBetween(tangent(x), std::tan(x)));
    EXPECT_LE(worstInside, 1);
    int64_t worstOutside = 0;
    for (double x = -1.0e5; x < 1.0e5; x += 0.0137)
        worstOutside = std::max(worstOutside, ulpsBetween(tangent(x), std::tan(x)));
    EXPECT_LE(worstOutside, 4);
}
#endif

}  // namespace
