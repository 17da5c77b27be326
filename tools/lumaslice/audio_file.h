// Audio files in and out, streamed block by block so that memory does not
// grow with a file's length. Linux reads and writes through libsndfile (WAV,
// FLAC, AIFF, Ogg); other builds bring their own small WAV back-end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AudioBuffer {
    double sampleRate = 44100.0;
    std::vector<std::vector<float>> channels;  // one vector per channel, all the same length

    int64_t frames() const { return channels.empty() ? 0 : static_cast<int64_t>(channels[0].size()); }
};

enum class SampleFormat { Automatic, Pcm16, Pcm24, Float };

// Frames come out one channel per array; past the end they are silence.
class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual int32_t channels() const = 0;
    virtual int64_t frames() const = 0;
    virtual double sampleRate() const = 0;
    // Reads the next `frames` frames; throws ToolError on a read error.
    virtual void read(float* const* out, int32_t frames) = 0;
};

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual void write(const float* const* channels, int32_t frames) = 0;
    // Completes the file (headers, flush); throws ToolError.
    virtual void finish() = 0;
};

// Throws ToolError naming the file and the reason.
std::unique_ptr<AudioSource> openAudioFile(const std::string& path);
// The container comes from the extension of `formatFrom` (the final name), so
// that a temporary file of any name can be written.
std::unique_ptr<AudioSink> createAudioFile(const std::string& path, const std::string& formatFrom, int32_t channels,
                                           double sampleRate, SampleFormat format);
// Throws UsageError when the extension names no format this build writes.
void checkWritableExtension(const std::string& path);
// Throws UsageError when the container of `path` cannot hold `format`.
void checkSampleFormat(const std::string& path, SampleFormat format);
std::string audioFormatsHelp();

// A buffer held in memory as a source (the demo loop).
class MemorySource final : public AudioSource {
public:
    explicit MemorySource(const AudioBuffer& audio) : audio_(audio) {}
    int32_t channels() const override { return static_cast<int32_t>(audio_.channels.size()); }
    int64_t frames() const override { return audio_.frames(); }
    double sampleRate() const override { return audio_.sampleRate; }
    void read(float* const* out, int32_t frames) override;

private:
    const AudioBuffer& audio_;
    int64_t at_ = 0;
};

// Whole files, for tests and small jobs.
AudioBuffer readAudioFile(const std::string& path);
void writeAudioFile(const std::string& path, const std::string& formatFrom, const AudioBuffer& audio, SampleFormat format);
