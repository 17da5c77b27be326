// The picture's layout, drawn through a painter that records what it is
// asked to draw: labels that keep apart at every length and width, and step
// numbers that do not drop out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tools/lumaslice/picture.h"
#include "tools/lumaslice/progress.h"

namespace {

struct Text {
    double x, y, width;
    std::string s;
};

class RecordingPainter final : public Painter {
public:
    void rect(double, double, double, double, palette::Colour, double) override { ++rects; }
    void vline(double, double, double, palette::Colour, double) override {}
    void hline(double, double, double, palette::Colour) override {}
    void text(double x, double y, const std::string& s, double size, palette::Colour, bool bold, double align) override {
        const double w = textWidth(s, size, bold);
        texts.push_back({x - align * w, y, w, s});
    }
    // A generous estimate of a proportional font, wider than DejaVu Sans.
    double textWidth(const std::string& s, double size, bool) override { return 0.62 * size * static_cast<double>(s.size()); }

    std::vector<Text> texts;
    int rects = 0;
};

struct Render {
    double seconds;
    double tempo;
    float factor;
};

// A render of `seconds` through the step model with 512-frame blocks, as the
// tool feeds the picture.
PictureData picture(const Render& r, int width, int height, PictureTrack& track) {
    const double rate = 44100;
    Transport transport;
    transport.tempo = r.tempo;
    const HostProfile host = HostProfile::named("default");
    StepTracker steps(host, r.tempo, static_cast<float>(rate), r.factor, 0.0f);
    std::array<std::array<float, 16>, 3> lanes{};
    for (size_t s = 0; s < 16; ++s) lanes[0][s] = lanes[1][s] = s % 2 == 0 ? 1.0f : 0.2f;
    track.setStepValues(lanes);
    std::vector<float> in(512, 0.5f), out(512, 0.25f);
    for (int64_t f = 0; f < track.frames(); f += 512) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(512, track.frames() - f));
        track.addAudio(f, n, in.data(), out.data());
        track.addSteps(f, n, steps.advance(transport.timeInfoAfter(f, f == 0), n));
    }
    PictureData d;
    d.title = "title";
    d.sampleRate = rate;
    d.samplesPerQuarter = transport.samplesPerQuarter();
    d.beatsPerBar = 4;
    d.track = &track;
    d.pattern = lanes;
    (void)width;
    (void)height;
    return d;
}

PictureTrack trackFor(const Render& r, int width, int height) {
    return PictureTrack(static_cast<int>(plotArea(width, height, true).width), static_cast<int64_t>(r.seconds * 44100));
}

TEST(PictureLayout, TimeLabelsNeverOverlap) {
    const Render renders[] = {{7.74, 124, 0.3f}, {60, 120, 0.0f}, {600, 120, 0.0f}, {600, 174, 0.3f}, {3600, 128, 0.0f}};
    for (const Render& r : renders)
        for (int width : {700, 900, 1400, 2400}) {
            const int height = 720;
            PictureTrack track = trackFor(r, width, height);
            PictureData d = picture(r, width, height, track);
            RecordingPainter p;
            drawPicture(p, d, width, height);
            // The axis labels share the baseline below the lanes.
            std::vector<Text> axis;
            for (const Text& t : p.texts)
                if (t.y == height - 40 + 18) axis.push_back(t);
            ASSERT_GE(axis.size(), 3u) << r.seconds << " s at " << width;
            std::sort(axis.begin(), axis.end(), [](const Text& a, const Text& b) { return a.x < b.x; });
            for (size_t i = 1; i < axis.size(); ++i)
                EXPECT_LT(axis[i - 1].x + axis[i - 1].width, axis[i].x)
                    << r.seconds << " s at " << width << ": '" << axis[i - 1].s << "' runs into '" << axis[i].s << "'";
            // Long renders count in minutes, short ones in bars.
            const bool bars = std::any_of(axis.begin(), axis.end(), [](const Text& t) { return t.s.rfind("bar ", 0) == 0; });
            if (r.seconds <= 60) {
                EXPECT_TRUE(bars) << r.seconds << " s at " << width;
            }
            if (r.seconds >= 3600) {
                EXPECT_FALSE(bars) << r.seconds << " s at " << width;
            }
        }
}

// With 512-frame blocks the steps are 1024 or 1536 frames wide in turn; the
// numbers 1, 5, 9 and 13 must all stay, once per pattern, at any width.
TEST(PictureLayout, StepNumbersStayAtEveryWidth) {
    const Render r{7.74, 124, 0.3f};
    for (int width = 600; width <= 2000; width += 50) {
        PictureTrack track = trackFor(r, width, 720);
        PictureData d = picture(r, width, 720, track);
        RecordingPainter p;
        drawPicture(p, d, width, 720);
        const double panel = plotArea(width, 720, true).x1;
        std::map<std::string, int> counts;
        for (const Text& t : p.texts)
            if (t.x < panel && t.s.find_first_not_of("0123456789") == std::string::npos) ++counts[t.s];
        ASSERT_GT(counts["1"], 0) << width;
        for (const char* n : {"5", "9", "13"}) EXPECT_EQ(counts[n], counts["1"]) << "step " << n << " at width " << width;
    }
}

TEST(PictureLayout, NarrowStepsDrawAsEnvelopes) {
    const Render r{600, 120, 0.0f};
    PictureTrack track = trackFor(r, 1400, 720);
    PictureData d = picture(r, 1400, 720, track);
    EXPECT_TRUE(track.spansOverflowed());
    RecordingPainter p;
    drawPicture(p, d, 1400, 720);
    EXPECT_TRUE(std::any_of(p.texts.begin(), p.texts.end(), [](const Text& t) { return t.s.find("steps per pixel") != std::string::npos; }));
    // Alternating 1.0 and 0.2 steps average to 0.6 in every column.
    for (int c = 0; c < track.columns(); c += 97) {
        EXPECT_NEAR(track.laneMean(0, c), 0.6f, 0.02f) << c;
        EXPECT_EQ(track.lane(0, c).lo, 0.2f);
        EXPECT_EQ(track.lane(0, c).hi, 1.0f);
    }
}

}  // namespace

namespace {

// The progress line never reaches the terminal's last column (a full line
// wraps there and scrolls), at any width and any part done.
TEST(ProgressLine, FitsTheTerminal) {
    for (int columns : {20, 40, 41, 60, 80, 200})
        for (double done : {0.0, 0.004, 0.5, 0.999, 1.0, 1.5}) {
            const std::string line = ProgressBar::line("processing and writing", done, columns);
            EXPECT_LT(line.size(), static_cast<size_t>(columns)) << columns << " columns: " << line;
            if (columns >= 60) {
                EXPECT_NE(line.find('['), std::string::npos) << line;
            }
        }
    EXPECT_NE(ProgressBar::line("x", 1.5, 80).find("100%"), std::string::npos);
}

}  // namespace
