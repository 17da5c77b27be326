// The picture of a render: input and output envelopes over time and, for
// Lumaslice, the step grid, the step being played and the three pattern lanes.
// Linux draws PNG with cairo; a build without a picture back-end says so.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lumaslice/step_model.h"

struct PictureData {
    std::string title;     // plug-in and program
    std::string subtitle;  // tempo, metre, host, block size
    double sampleRate = 44100.0;
    const std::vector<float>* input = nullptr;   // channel 0
    const std::vector<float>* output = nullptr;  // channel 0
    double startPosition = 0.0;                  // song position of frame 0, in samples
    double samplesPerQuarter = 22050.0;
    int beatsPerBar = 4;
    bool hasSteps = false;
    StepModel steps;
    std::array<std::array<float, 16>, 3> lanes{};  // volume, cutoff, resonance
    double samplesPerStep = 0.0;
};

bool picturesSupported();
// Throws UsageError for a format the build cannot write.
void checkPictureExtension(const std::string& path);
// Writes `path`; the format comes from the extension of `formatFrom`.
void writePicture(const std::string& path, const std::string& formatFrom, const PictureData& data, int width, int height);
// Writes an image of 0x00RRGGBB words, rows top to bottom, in the format of
// the extension of `path` (checked with checkPictureExtension).
void writeImage(const std::string& path, const uint32_t* pixels, int width, int height);
