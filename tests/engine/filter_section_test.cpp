#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/filter_section.h"
#include "tests/engine/engine_rig.h"

namespace {

constexpr float kSilence = -0.0001f;  // cancels the engine's input offset: the filter sees 0.0
constexpr float kLp1 = 1.0f, kHp1 = 0.7f, kLp2 = 0.5f, kHp2 = 0.3f, kBand = 0.1f;
constexpr int32_t kSettle = 600;  // glides of the volume, cutoff and resonance are done

// The coefficients in double, from the glided cutoff and resonance.
struct TwoPole {
    double a0, a1, b1, b2;
    TwoPole(double cutoff, double resonance) {
        const double f = cutoff * 0.32 + 0.015;
        const double d = 1.0 - resonance * 0.99;
        const double c = 1.0 / std::tan(f * 3.14159265358979 / 2.0);
        a0 = 1.0 / ((c + d) * c + 1.0);
        a1 = 2.0 * a0 - 0.2 * (2.0 * a0) * (2.0 * a0);
        b1 = 2.0 * (1.0 - c * c) * a0;
        b2 = (1.0 - c * d + c * c) * a0;
    }
};

struct FourStage {
    double p, r;
    FourStage(double cutoff, double resonance) {
        const double f = cutoff * 0.5 + 0.01;
        const double g = 1.0 - f;
        p = (g * 0.7 + 1.0) * f;
        r = ((g * g * 5.6 + (1.0 - g)) * g * 0.5 + 1.0) * resonance;
    }
};

double softClip(double s) { return s - s * s * s * 0.166667; }

// Mix 1.0 and a full volume lane: the output is the filter output.
class FilterRig : public EngineRig {
public:
    FilterRig(float mode, float cutoff, float resonance) {
        program.filterMode = mode;
        program.cutoff = cutoff;
        program.resonance = resonance;
        setLane(kLaneResonance, 1.0f);
        cutoff_ = cutoff;
        resonance_ = resonance * 0.92f + 0.08f;
    }
    template <typename Input>
    std::vector<float> run(int32_t frames, Input input) {
        return renderSamples(*this, frames, input);
    }
    std::vector<float> settleThenImpulse(float amplitude, int32_t after) {
        // The engine adds 0.0001 to the input: the filter sees amplitude + 0.0001 once.
        return run(kSettle + after, [&](int32_t n) { return n == kSettle ? amplitude : kSilence; });
    }
    double cutoff() const { return cutoff_; }
    double resonance() const { return resonance_; }

private:
    double cutoff_, resonance_;
};

double relativeError(double got, double want) { return std::fabs(got - want) / std::fabs(want); }

TEST(FilterSection, ModeThresholdsBelongToTheModeAbove) {
    struct Case {
        float mode;
        int32_t structure;
    };
    const Case cases[] = {{1.0f, kTwoPoleStructure}, {0.8f, kTwoPoleStructure}, {0.6f, kTwoPoleStructure},
                          {std::nextafter(0.6f, 0.0f), kFourStageStructure}, {0.4f, kFourStageStructure},
                          {0.2f, kFourStageStructure}, {0.0f, kFourStageStructure}};
    for (const Case& c : cases) {
        FilterRig rig(c.mode, 0.5f, 0.5f);
        rig.run(1, [](int32_t) { return 0.0f; });
        EXPECT_EQ(rig.engine.filter.filterStructure, c.structure) << c.mode;
    }
    // Which output each threshold gives: the first sample of an impulse.
    const double a = 0.5f + 0.0001f;
    FilterRig lp1(0.8f, 0.5f, 0.5f), hp1(0.6f, 0.5f, 0.5f);
    const double a0 = TwoPole(0.5, lp1.resonance()).a0;
    EXPECT_LT(relativeError(lp1.settleThenImpulse(0.5f, 1)[kSettle], a * a0), 1e-5);
    EXPECT_LT(relativeError(hp1.settleThenImpulse(0.5f, 1)[kSettle], a - a * a0), 1e-5);
    FilterRig lp2(0.4f, 0.5f, 0.5f), hp2(0.2f, 0.5f, 0.5f);
    const double p = FourStage(0.5, lp2.resonance()).p;
    const double s4 = softClip(a * p * p * p * p);
    EXPECT_LT(relativeError(lp2.settleThenImpulse(0.5f, 1)[kSettle], s4), 1e-5);
    EXPECT_LT(relativeError(hp2.settleThenImpulse(0.5f, 1)[kSettle], a - s4), 1e-5);
}

TEST(FilterSection, ImpulseResponsesPerMode) {
    const double a = 0.5f + 0.0001f;
    struct Case {
        float mode;
        float cutoff, resonance;
    };
    for (const Case& c : {Case{kLp1, 0.3f, 0.9f}, Case{kHp1, 0.8f, 0.2f}, Case{kLp2, 0.3f, 0.9f},
                          Case{kHp2, 0.8f, 0.2f}, Case{kBand, 0.6f, 0.6f}}) {
        FilterRig rig(c.mode, c.cutoff, c.resonance);
        const std::vector<float> out = rig.settleThenImpulse(0.5f, 2);
        const float y0 = out[kSettle], y1 = out[kSettle + 1];
        if (c.mode >= 0.6f) {
            const TwoPole k(rig.cutoff(), rig.resonance());
            const double lp0 = a * k.a0, lp1 = a * k.a1 - k.b1 * lp0;
            const bool low = c.mode >= 0.8f;
            EXPECT_LT(relativeError(y0, low ? lp0 : a - lp0), 1e-5) << c.mode;
            EXPECT_LT(relativeError(y1, low ? lp1 : -lp1), 1e-5) << c.mode;
        } else {
            const double p = FourStage(rig.cutoff(), rig.resonance()).p;
            const double s3 = a * p * p * p, s4 = softClip(s3 * p);
            const double want = c.mode >= 0.4f ? s4 : c.mode >= 0.2f ? a - s4 : (s3 - s4) * 3.0;
            EXPECT_LT(relativeError(y0, want), 1e-5) << c.mode;
        }
    }
}

TEST(FilterSection, ConstantInputsSettleAtTheDcGainOfEachMode) {
    const float level = 0.25f;
    const double x = static_cast<double>(level + 0.0001f);
    for (float mode : {kLp1, kHp1, kLp2, kHp2, kBand}) {
        FilterRig rig(mode, 0.5f, 0.5f);
        const double settled = rig.run(6000, [&](int32_t) { return level; }).back();
        double want = 0.0;
        if (mode >= 0.6f) {
            // The a1' term leaves 1 - 0.2 a0 at DC (about 0.987 here) to the low-pass.
            const double a0 = TwoPole(rig.cutoff(), rig.resonance()).a0;
            EXPECT_NEAR(1.0 - 0.2 * a0, 0.987, 0.002);
            want = mode >= 0.8f ? (1.0 - 0.2 * a0) * x : 0.2 * a0 * x;
        } else {
            // Stages 1 to 3 pass DC at unity (1 + q = 2p), so s3 = u. Stage 4 feeds
            // back its clipped output: s4raw (1 + q) = 2p u + q (s4raw - s4) and
            // s4 = s4raw - s4raw^3 0.166667; the loop closes with u = x - r s4.
            const FourStage k(rig.cutoff(), rig.resonance());
            const double q = 2.0 * k.p - 1.0;
            const auto lastStage = [&](double u) {
                double raw = u;
                for (int i = 0; i < 50; ++i) raw = u + q * (raw - softClip(raw)) / (2.0 * k.p);
                return softClip(raw);
            };
            double lo = 0.0, hi = x;  // u + r s4(u) rises with u: bisect
            for (int i = 0; i < 100; ++i) {
                const double mid = 0.5 * (lo + hi);
                (mid + k.r * lastStage(mid) < x ? lo : hi) = mid;
            }
            const double u = lo;
            const double s4 = lastStage(u);
            want = mode >= 0.4f ? s4 : mode >= 0.2f ? u - s4 : (u - s4) * 3.0;
        }
        EXPECT_NEAR(settled, want, 2e-6 + 1e-4 * std::fabs(want)) << mode;
    }
}

// At half the sample rate, far above every corner here: the two-pole filter's
// response at z = -1, (2 a0 - a1) / (1 - b1 + b2), and zero for each stage of
// the four-stage one, p (1 + z^-1) / (1 + q z^-1). The high-passes subtract
// those from the input.
TEST(FilterSection, GainAtHalfTheSampleRate) {
    constexpr float kAmplitude = 0.25f;
    struct Case {
        float mode;
        bool twoPole, highPass;  // band: the difference of two stages, each with no gain there
    };
    for (const Case& c : {Case{kLp1, true, false}, Case{kHp1, true, true}, Case{kLp2, false, false},
                          Case{kHp2, false, true}, Case{kBand, false, false}}) {
        FilterRig rig(c.mode, 0.5f, 0.5f);
        const std::vector<float> out =
            rig.run(6000, [](int32_t n) { return (n % 2 ? -kAmplitude : kAmplitude) + kSilence; });
        double lowPass = 0.0;
        if (c.twoPole) {
            const TwoPole k(rig.cutoff(), rig.resonance());
            lowPass = (2.0 * k.a0 - k.a1) / (1.0 - k.b1 + k.b2);
            EXPECT_LT(lowPass, 0.01);
        }
        const double gain = c.highPass ? 1.0 - lowPass : lowPass;
        // Half the swing between two samples: what passes of the offset cancels.
        const double amplitude = std::fabs(out[5999] - out[5998]) / 2.0;
        EXPECT_NEAR(amplitude, gain * kAmplitude, 2e-5) << c.mode;
    }
}

TEST(FilterSection, ModeChangeKeepsTheMemoryWithinAStructureOnly) {
    const auto sine = [](int32_t n) { return 0.5f * static_cast<float>(std::sin(n * 0.05)); };
    FilterRig reference(kLp1, 0.4f, 0.6f);
    const std::vector<float> low = reference.run(2000, sine);

    // LP1 to HP1 at sample 1000: the same memory, so HP1 = x - y of the uninterrupted low-pass.
    FilterRig rig(kLp1, 0.4f, 0.6f);
    rig.run(1000, sine);
    rig.program.filterMode = kHp1;
    const std::vector<float> high = renderSamples(rig, 1000, [&](int32_t n) { return sine(n + 1000); });
    for (int32_t n = 0; n < 1000; ++n) {
        const float x = sine(n + 1000) + 0.0001f;
        ASSERT_EQ(high[static_cast<size_t>(n)], x - low[static_cast<size_t>(n + 1000)]) << n;
    }

    // HP1 to LP2: both memories cleared at that sample.
    rig.program.filterMode = kLp2;
    rig.run(1, [](int32_t) { return kSilence; });
    const FilterSection& f = rig.engine.filter;
    EXPECT_EQ(f.filterStructure, kFourStageStructure);
    EXPECT_EQ(f.twoPoleIn1, 0.0f);
    EXPECT_EQ(f.twoPoleOut1, 0.0f);
    EXPECT_EQ(f.twoPoleOut2, 0.0f);
    EXPECT_EQ(f.fourStageOut4, 0.0f);
}

// A square of twice full scale at 441 Hz into LP2 at full cutoff and resonance
// runs the four-stage filter away: each time a memory stops being finite the
// filter starts clean, and the output stays finite throughout.
TEST(FilterSection, RunawayFilterRecovers) {
    FilterRig rig(kLp2, 1.0f, 1.0f);
    const auto square = [](int32_t n) { return (n / 50) % 2 == 0 ? 2.0f : -2.0f; };
    const std::vector<float> out = rig.run(44100, square);
    int32_t zeros = 0;
    for (float v : out) {
        ASSERT_TRUE(std::isfinite(v));
        if (v == 0.0f) ++zeros;
    }
    EXPECT_GT(zeros, 0) << "the square did not run the filter away";
    EXPECT_LT(zeros, 44100 / 10) << "the filter does not come back";
    const std::vector<float> after = rig.run(2000, [](int32_t) { return 0.0f; });
    for (float v : after) ASSERT_TRUE(std::isfinite(v));
}

TEST(FilterSection, NonFiniteInputPoisonsOnlyItsOwnSample) {
    const auto sine = [](int32_t n) { return 0.5f * static_cast<float>(std::sin(n * 0.03)); };
    for (float mode : {kLp1, kHp1, kLp2, kHp2, kBand}) {
        for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            FilterRig clean(mode, 0.6f, 0.5f), hit(mode, 0.6f, 0.5f);
            const std::vector<float> want = clean.run(4000, sine);
            const std::vector<float> got = hit.run(4000, [&](int32_t n) { return n == 1000 ? bad : sine(n); });
            for (int32_t n = 1001; n < 4000; ++n) ASSERT_TRUE(std::isfinite(got[static_cast<size_t>(n)])) << n;
            // The filter forgets the restart.
            EXPECT_NEAR(got.back(), want.back(), 1e-4) << mode;
        }
    }
}

// A NaN knob reaches the glided value at once (a glide lands on a target it
// cannot measure), and with it the coefficients.
// A knob that is not finite plays as its default for as long as it stays so,
// and the filter carries on from there when a finite value comes back.
TEST(FilterSection, NonFiniteKnobsPlayAsTheirDefaults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Knob {
        Shared<float> ProgramValues::*field;
        float fallback;
    };
    const Knob knobs[] = {{&ProgramValues::cutoff, kDefaultCutoff}, {&ProgramValues::resonance, kDefaultResonance}};
    for (float mode : {kLp1, kHp1, kLp2, kHp2, kBand}) {
        for (const Knob& knob : knobs) {
            FilterRig odd(mode, 0.5f, 0.5f), plain(mode, 0.5f, 0.5f);
            const auto input = [](int32_t n) { return n % 7 == 0 ? 0.3f : -0.1f; };
            odd.run(kSettle, input);
            plain.run(kSettle, input);
            odd.program.*knob.field = nan;
            plain.program.*knob.field = knob.fallback;
            EXPECT_EQ(odd.run(200, input), plain.run(200, input)) << mode;
            odd.program.*knob.field = 0.5f;
            plain.program.*knob.field = 0.5f;
            const std::vector<float> back = odd.run(kSettle, input);
            EXPECT_EQ(back, plain.run(kSettle, input)) << mode;
            EXPECT_NE(back.back(), 0.0f) << mode;
        }
    }
}

}  // namespace
