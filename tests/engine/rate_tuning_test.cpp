// The Stereo edition's filters and glides measured at several sample rates
// against what they do at 44.1 kHz.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/filter_section.h"
#include "engine/step_smoothing.h"

namespace {

// Runs test signals through a new FilterSection, or steps a StepGlides rate, and compares the
// outcome at other sample rates with the one at 44.1 kHz. RateTuning::at(rate) supplies the tuning
// for each measurement. gainAt turns one frequency into a gain, and cornerHz and peakOf search
// over gainAt for the place where the response falls or peaks. Corners and peaks are judged as
// ratios to the 44.1 kHz result, so no absolute frequency is fixed here. The coefficient tests
// need no signal: they compare the routines' results directly.
constexpr double kPi = 3.141592653589793;
constexpr float kLp1 = 1.0f;
constexpr float kLp2 = 0.5f;

// Steady gain of a small sine (the soft clip stays linear) through the tuned filter.
double gainAt(double hz, float rate, float mode, float cutoff, float resonance) {
    // A new filter for each call keeps the ringing of one frequency out of the next measurement.
    // The first 0.15 s stays out of the sums so that the onset can die away. The 0.05 s after it
    // is 2205 samples at 44.1 kHz, one whole period of 20 Hz, the lowest frequency used here.
    FilterSection filter;
    const RateTuning tuning = RateTuning::at(rate);
    const int settle = static_cast<int>(rate * 0.15f);
    const int measure = static_cast<int>(rate * 0.05f);
    const double w = 2.0 * kPi * hz / rate;
    constexpr double kAmplitude = 0.001;
    double sumS = 0.0, sumC = 0.0;
    for (int n = 0; n < settle + measure; ++n) {
        const float y = filter.stepAt(static_cast<float>(kAmplitude * std::sin(w * n)), cutoff, resonance, mode, tuning);
        if (n >= settle) {
            // Summing against both sine and cosine makes the result independent of the filter's
            // phase shift: an output A sin(wn + d) over N samples gives sums near A cos(d) N/2 and
            // A sin(d) N/2, whose hypotenuse times 2/N is A.
            sumS += y * std::sin(w * n);
            sumC += y * std::cos(w * n);
        }
    }
    return 2.0 * std::hypot(sumS, sumC) / measure / kAmplitude;
}

// Finds where the gain falls to 1/sqrt(2) of its 20 Hz value by halving 50 to 10000 Hz on a log
// scale; the first midpoint is about 707 Hz. The gain must cross that threshold once inside the
// interval: a corner outside it would come back as one of the ends.
double cornerHz(float rate, float mode, float cutoff) {
    const double reference = gainAt(20.0, rate, mode, cutoff, 0.0f) / std::sqrt(2.0);
    double lo = 50.0, hi = 10000.0;
    for (int i = 0; i < 30; ++i) {
        const double mid = std::sqrt(lo * hi);
        (gainAt(mid, rate, mode, cutoff, 0.0f) > reference ? lo : hi) = mid;
    }
    return lo;
}

struct Peak {
    double hz;
    double gain;
};

// A sweep in 1 % steps, about 342 frequencies, finds the highest grid point before the narrowing
// starts. Without it the golden section, which assumes a single hump, could settle on a lower one.
Peak peakOf(float rate, float cutoff, float resonance) {
    Peak best{0.0, 0.0};
    for (double hz = 500.0; hz < 15000.0; hz *= 1.01) {
        const double g = gainAt(hz, rate, kLp2, cutoff, resonance);
        if (g > best.gain) best = {hz, g};
    }
    double lo = best.hz / 1.01, hi = best.hz * 1.01;
    // A higher gain at a puts the peak below b, so b becomes the upper end. Each pass keeps about
    // 0.618 of the interval; 25 passes leave roughly 6 millionths of it.
    for (int i = 0; i < 25; ++i) {  // golden section on the peak's neighbourhood
        const double a = lo + (hi - lo) * 0.382, b = lo + (hi - lo) * 0.618;
        if (gainAt(a, rate, kLp2, cutoff, resonance) > gainAt(b, rate, kLp2, cutoff, resonance)) hi = b;
        else lo = a;
    }
    const double hz = (lo + hi) / 2.0;
    return {hz, gainAt(hz, rate, kLp2, cutoff, resonance)};
}

constexpr float kRates[] = {48000.0f, 96000.0f, 192000.0f};

TEST(RateTuning, CornersOfBothLowPassesStayInHertz) {
    for (const float mode : {kLp1, kLp2}) {
        const double reference = cornerHz(44100.0f, mode, 0.5f);
        for (const float rate : kRates)
            EXPECT_NEAR(cornerHz(rate, mode, 0.5f) / reference, 1.0, 0.03) << "mode " << mode << " at " << rate;
    }
    for (const float cutoff : {0.25f, 0.75f}) {
        const double reference = cornerHz(44100.0f, kLp2, cutoff);
        for (const float rate : kRates)
            EXPECT_NEAR(cornerHz(rate, kLp2, cutoff) / reference, 1.0, 0.03) << "cutoff " << cutoff << " at " << rate;
    }
}

TEST(RateTuning, FourStagePeakStaysInHertzAndNearItsHeight) {
    for (const float cutoff : {0.25f, 0.5f, 0.75f}) {
        const Peak reference = peakOf(44100.0f, cutoff, 0.8f);
        for (const float rate : {48000.0f, 96000.0f, 192000.0f}) {
            const Peak peak = peakOf(rate, cutoff, 0.8f);
            EXPECT_NEAR(peak.hz / reference.hz, 1.0, 0.03) << "cutoff " << cutoff << " at " << rate;
            // The height follows a first-order estimate of the loop: within 5 % (0.4 dB).
            EXPECT_NEAR(peak.gain / reference.gain, 1.0, 0.05) << "cutoff " << cutoff << " at " << rate;
        }
    }
}

TEST(RateTuning, At44100TheClassicArithmeticExactly) {
    const RateTuning at44 = RateTuning::at(44100.0f);
    EXPECT_FALSE(at44.active);
    // Steps of 1/16 and 1/8 are exact in binary, so both loops reach 1.0 itself: 17 x 9 = 153
    // pairs.
    for (float cutoff = 0.0f; cutoff <= 1.0f; cutoff += 0.0625f) {
        for (float resonance = 0.0f; resonance <= 1.0f; resonance += 0.125f) {
            const TwoPoleCoefficients a = tunedTwoPoleCoefficients(cutoff, resonance, at44);
            const TwoPoleCoefficients b = twoPoleCoefficients(cutoff, resonance);
            EXPECT_TRUE(a.a0 == b.a0 && a.a1 == b.a1 && a.b1 == b.b1 && a.b2 == b.b2);
            const FourStageCoefficients c = tunedFourStageCoefficients(cutoff, resonance, at44);
            const FourStageCoefficients d = fourStageCoefficients(cutoff, resonance);
            EXPECT_TRUE(c.p == d.p && c.q == d.q && c.r == d.r);
        }
    }
    EXPECT_EQ(tunedGlideRate(0.00404f, at44), 0.00404f);
}

TEST(RateTuning, FullResonanceStaysBoundedAtEveryRate) {
    for (const float rate : {22050.0f, 48000.0f, 96000.0f, 192000.0f}) {
        for (const float mode : {kLp1, kLp2}) {
            for (const float cutoff : {0.0f, 0.5f, 1.0f}) {
                FilterSection filter;
                const RateTuning tuning = RateTuning::at(rate);
                float largest = 0.0f;
                // A square wave with a period of 400 samples, 50 periods long. The period is fixed
                // in samples, so its frequency follows the rate: about 55 Hz at 22050, 480 Hz at
                // 192000.
                for (int n = 0; n < 20000; ++n)
                    largest = std::max(largest,
                                       std::fabs(filter.stepAt(n % 400 < 200 ? 0.5f : -0.5f, cutoff, 1.0f, mode, tuning)));
                EXPECT_LT(largest, 50.0f) << rate << " mode " << mode << " cutoff " << cutoff;
            }
        }
    }
}

// Samples a glide from 0 to 1 takes.
int glideSamples(float rate, float smooth) {
    StepGlides g;
    g.updateRates(smooth, smooth);
    const float r = tunedGlideRate(g.volumeRate, RateTuning::at(rate));
    float v = 0.0f;
    int n = 0;
    // Ends only when v equals 1.0 exactly, so it relies on glide landing on its target instead of
    // stepping past it.
    while (v != 1.0f) {
        glide(v, 1.0f, r);
        ++n;
    }
    return n;
}

TEST(RateTuning, AGlideTakesTheSameTimeAtEveryRate) {
    for (const float smooth : {0.0f, 0.5f, 0.9f}) {
        const double seconds = glideSamples(44100.0f, smooth) / 44100.0;
        // At 22050 Hz the slack comes to about 68 microseconds, 1.5 samples of that rate.
        for (const float rate : {22050.0f, 48000.0f, 96000.0f, 192000.0f})
            // Each count is whole samples: a 44.1 kHz sample of slack.
            EXPECT_NEAR(glideSamples(rate, smooth) / rate, seconds, 1.0 / 44100.0 + 1.0 / rate) << rate << " smooth " << smooth;
    }
}

// The array routines, four or two pairs at a time where the target allows,
// give each pair's coefficients of the routines for one pair, bit for bit:
// over and beyond the knobs' range, where a stage coefficient leaves 0..1,
// and at rates below and above the reference.
TEST(RateTuning, ArrayRoutinesGiveEachPairsCoefficients) {
    // Comparing bit patterns tells -0.0 from 0.0 and lets identical NaNs match, neither of which
    // == does.
    const auto bits = [](float v) {
        uint32_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    std::vector<float> cutoff, resonance;
    uint32_t state = 7;
    // The top 24 bits over 2^24 fit a float exactly and stay below 1. The fixed seed gives the
    // same pairs on each run.
    const auto unit = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 2000; ++i) {
        cutoff.push_back(i % 50 == 0 ? unit() * 400.0f - 200.0f : unit() * 1.4f - 0.2f);
        resonance.push_back(i % 7 == 0 ? unit() * 3.0f - 1.0f : unit());
    }
    // Three copies put each edge at successive indexes, so it meets different places in a group of
    // two or four. The total is 2000 + 7 x 3 = 2021, which leaves one pair over for either group
    // size: the last 3.0e38.
    for (float edge : {-0.02f, 0.0f, -0.0f, 1.0f, 1.98f, 2.0f, 3.0e38f})
        for (int i = 0; i < 3; ++i) cutoff.push_back(edge), resonance.push_back(0.5f);
    const int32_t n = static_cast<int32_t>(cutoff.size());  // odd: the tails run too
    ASSERT_EQ(n % 2, 1);
    for (const float rate : {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        const RateTuning tuning = RateTuning::at(rate);
        std::vector<float> a0(cutoff.size()), a1(cutoff.size()), b1(cutoff.size()), b2(cutoff.size());
        std::vector<float> p(cutoff.size()), q(cutoff.size()), r(cutoff.size());
        tunedTwoPoleCoefficients(cutoff.data(), resonance.data(), n, tuning, a0.data(), a1.data(), b1.data(),
                                 b2.data());
        tunedFourStageCoefficients(cutoff.data(), resonance.data(), n, tuning, p.data(), q.data(), r.data());
        for (int32_t i = 0; i < n; ++i) {
            const TwoPoleCoefficients t = tunedTwoPoleCoefficients(cutoff[i], resonance[i], tuning);
            const FourStageCoefficients f = tunedFourStageCoefficients(cutoff[i], resonance[i], tuning);
            ASSERT_EQ(bits(a0[i]), bits(t.a0)) << rate << " cutoff " << cutoff[i];
            ASSERT_EQ(bits(a1[i]), bits(t.a1)) << rate << " cutoff " << cutoff[i];
            ASSERT_EQ(bits(b1[i]), bits(t.b1)) << rate << " cutoff " << cutoff[i];
            ASSERT_EQ(bits(b2[i]), bits(t.b2)) << rate << " cutoff " << cutoff[i];
            ASSERT_EQ(bits(p[i]), bits(f.p)) << rate << " cutoff " << cutoff[i] << " resonance " << resonance[i];
            ASSERT_EQ(bits(q[i]), bits(f.q)) << rate << " cutoff " << cutoff[i] << " resonance " << resonance[i];
            ASSERT_EQ(bits(r[i]), bits(f.r)) << rate << " cutoff " << cutoff[i] << " resonance " << resonance[i];
        }
    }
}

}  // namespace
