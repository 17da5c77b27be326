// The picture of a render: input and output envelopes over time and, for
// Lumaslice, the step grid, the step being played and the three pattern lanes.
// A render feeds a PictureTrack block by block; it keeps only what the picture
// draws (per pixel column of the plot), so its size does not grow with the
// render's length. One layout routine draws through a Painter; Linux paints
// with cairo, Windows into plain pixels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lumaslice/picture_palette.h"
#include "tools/lumaslice/step_model.h"

struct PlotArea {
    double x0, x1, width;  // plot columns run from x0 to x1
    double top, bottom;    // of the whole plot region
};
PlotArea plotArea(int width, int height, bool hasSteps);

struct StepSpan {
    int64_t frame;  // first frame where this step plays
    int32_t step;   // 0 to 15
};

class PictureTrack {
public:
    // `columns` pixel columns over `frames` frames of render.
    PictureTrack(int columns, int64_t frames);

    // The render's channel 0 of input and output; with `outputRight` the
    // output envelope is the peak of both channels.
    void addAudio(int64_t frame, int32_t frames, const float* input, const float* output, const float* outputRight = nullptr);
    // The lane values (what the effect aims for) that every step plays.
    void setStepValues(const std::array<std::array<float, 16>, 3>& values);
    void addSteps(int64_t frame, int32_t frames, const BlockSteps& steps);
    void addSteps(int64_t frame, int32_t frames, const std::vector<StepRun>& runs);

    int columns() const { return columns_; }
    int64_t frames() const { return frames_; }
    bool hasSteps() const { return stepsSeen_; }
    // Step spans while they are few enough to draw one by one; empty once
    // there are more than the plot has pixels for.
    const std::vector<StepSpan>& spans() const { return spans_; }
    bool spansOverflowed() const { return overflowed_; }
    int64_t stepChanges() const { return stepChanges_; }

    struct Range {
        float lo = 0.0f, hi = 0.0f;
        bool seen = false;
    };
    const Range& input(int column) const { return input_[static_cast<size_t>(column)]; }
    const Range& output(int column) const { return output_[static_cast<size_t>(column)]; }
    // Lane values played in a column: the range and the time-weighted mean.
    const Range& lane(int lane, int column) const { return lanes_[static_cast<size_t>(lane)][static_cast<size_t>(column)]; }
    float laneMean(int lane, int column) const;
    bool patternStartsIn(int column) const { return patternStarts_[static_cast<size_t>(column)] != 0; }
    const std::array<std::array<float, 16>, 3>& stepValues() const { return values_; }

private:
    int columnOf(int64_t frame) const;
    void addSegment(int64_t from, int64_t to, int32_t step);

    int columns_;
    int64_t frames_;
    std::vector<Range> input_, output_;
    std::array<std::vector<Range>, 3> lanes_;
    std::array<std::vector<double>, 3> laneSums_;
    std::vector<double> laneFrames_;
    std::vector<unsigned char> patternStarts_;
    std::array<std::array<float, 16>, 3> values_{};
    std::vector<StepSpan> spans_;
    bool overflowed_ = false;
    bool stepsSeen_ = false;
    int32_t lastStep_ = -1;
    int64_t stepChanges_ = 0;
};

struct PictureData {
    std::string title;     // plug-in, program, input
    std::string subtitle;  // tempo, metre, host, block size
    std::string settings;  // the knobs as the editor shows them, or ""
    std::string outputLabel = "output";  // the legend's name of the output envelope
    double sampleRate = 44100.0;
    double startPosition = 0.0;  // song position of frame 0, in samples
    double samplesPerQuarter = 22050.0;
    int beatsPerBar = 4;
    int32_t beatsPerPattern = 1;
    const PictureTrack* track = nullptr;
    std::array<std::array<float, 16>, 3> pattern{};  // the raw lanes: volume, cutoff, resonance
};

// What a picture back-end draws with. Coordinates are pixels from the top left.
class Painter {
public:
    virtual ~Painter() = default;
    virtual void rect(double x, double y, double w, double h, palette::Colour c, double alpha = -1.0) = 0;
    virtual void vline(double x, double y0, double y1, palette::Colour c, double width = 1.0) = 0;
    virtual void hline(double x0, double x1, double y, palette::Colour c) = 0;
    // Text on baseline y; align 0 puts x at its left, 0.5 at its middle, 1 at its right.
    virtual void text(double x, double y, const std::string& s, double size, palette::Colour c, bool bold = false,
                      double align = 0.0) = 0;
    // Width the text takes, so that labels keep apart where they are drawn.
    virtual double textWidth(const std::string& s, double size, bool bold = false) = 0;
};

void drawPicture(Painter& painter, const PictureData& data, int width, int height);

bool picturesSupported();
// Throws UsageError for a format the build cannot write.
void checkPictureExtension(const std::string& path);
// Writes `path`; the format comes from the extension of `formatFrom`.
void writePicture(const std::string& path, const std::string& formatFrom, const PictureData& data, int width, int height);
// Writes an image of 0x00RRGGBB words, rows top to bottom, in the format of
// the extension of `path` (checked with checkPictureExtension).
void writeImage(const std::string& path, const uint32_t* pixels, int width, int height);
