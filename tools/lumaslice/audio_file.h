// Audio files in and out. Linux reads and writes through libsndfile (WAV,
// FLAC, AIFF, Ogg); other builds bring their own small WAV back-end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AudioBuffer {
    double sampleRate = 44100.0;
    std::vector<std::vector<float>> channels;  // one vector per channel, all the same length

    int64_t frames() const { return channels.empty() ? 0 : static_cast<int64_t>(channels[0].size()); }
};

enum class SampleFormat { Automatic, Pcm16, Pcm24, Float };

// Throws ToolError naming the file and the reason.
AudioBuffer readAudioFile(const std::string& path);
// The container comes from the extension of `formatFrom` (the final name), so
// that a temporary file of any name can be written.
void writeAudioFile(const std::string& path, const std::string& formatFrom, const AudioBuffer& audio, SampleFormat format);
// Throws UsageError when the extension names no format this build writes.
void checkWritableExtension(const std::string& path);
std::string audioFormatsHelp();
