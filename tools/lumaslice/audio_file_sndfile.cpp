/*
 * Reads and writes audio files through libsndfile, translating between its interleaved samples and
 * the one-array-per-channel blocks of AudioSource and AudioSink. The two factory functions check
 * the request, open the handle and pass it to a reader or writer, which owns it from then on. File
 * names matter only for output, where the extension selects the container; for input libsndfile
 * recognises the format itself. A writer must be ended with finish for a failure while closing to
 * be reported.
 */
#include <sndfile.h>

#include <algorithm>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/audio_file.h"

namespace {

// A dot before the last slash belongs to a directory, so "takes.old/loop" has no extension. Of
// several dots the last one counts: "loop.v2.wav" gives "wav".
std::string extensionOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return lowerCase(path.substr(dot + 1));
}

// Returns 0 for an unknown extension, which callers test as false.
int containerFor(const std::string& path) {
    std::string ext = extensionOf(path);
    if (ext == "wav") return SF_FORMAT_WAV;
    if (ext == "flac") return SF_FORMAT_FLAC;
    if (ext == "aif" || ext == "aiff") return SF_FORMAT_AIFF;
    if (ext == "ogg" || ext == "oga") return SF_FORMAT_OGG;
    return 0;
}

// Owns the libsndfile handle for both directions. Copying is deleted because two copies would
// close the same handle.
class SndFile {
public:
    SndFile(SNDFILE* file, int channels) : file_(file), channels_(channels) {}
    ~SndFile() {
        if (file_) sf_close(file_);
    }
    SndFile(const SndFile&) = delete;
    SndFile& operator=(const SndFile&) = delete;

protected:
    SNDFILE* file_;
    int channels_;
    std::vector<float> interleaved_;
};

class SndReader final : public AudioSource, SndFile {
public:
    SndReader(SNDFILE* file, const SF_INFO& info, std::string path)
        : SndFile(file, info.channels), frames_(info.frames), rate_(info.samplerate), path_(std::move(path)) {}
    int32_t channels() const override { return channels_; }
    int64_t frames() const override { return frames_; }
    double sampleRate() const override { return rate_; }
    void read(float* const* out, int32_t frames) override {
        interleaved_.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels_));
        sf_count_t got = done_ < frames_ ? sf_readf_float(file_, interleaved_.data(), frames) : 0;
        // An error can come with a short count instead of a negative one, so the handle's own
        // error state is checked too. A short read without an error is padded with silence below.
        if (got < 0 || sf_error(file_) != SF_ERR_NO_ERROR) throw ToolError("error reading '" + path_ + "': " + sf_strerror(file_));
        done_ += frames;
        std::fill(interleaved_.begin() + got * channels_, interleaved_.end(), 0.0f);
        // Stereo frame 3, channel 1 sits at index 3 * 2 + 1 = 7.
        for (int c = 0; c < channels_; ++c)
            for (int32_t i = 0; i < frames; ++i) out[c][i] = interleaved_[static_cast<size_t>(i) * channels_ + c];
    }

private:
    int64_t frames_;
    double rate_;
    std::string path_;
    int64_t done_ = 0;
};

class SndWriter final : public AudioSink, SndFile {
public:
    SndWriter(SNDFILE* file, int channels, std::string path) : SndFile(file, channels), path_(std::move(path)) {}
    void write(const float* const* channels, int32_t frames) override {
        interleaved_.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels_));
        for (int32_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels_; ++c) interleaved_[static_cast<size_t>(i) * channels_ + c] = channels[c][i];
        if (sf_writef_float(file_, interleaved_.data(), frames) != frames)
            throw ToolError("error writing '" + path_ + "': " + sf_strerror(file_));
    }
    void finish() override {
        // file_ is cleared before closing so that the destructor does not close the handle again,
        // even when the throw below unwinds.
        SNDFILE* f = file_;
        file_ = nullptr;
        if (sf_close(f) != 0) throw ToolError("error finishing '" + path_ + "'");
    }

private:
    std::string path_;
};

}  // namespace

std::string audioFormatsHelp() { return "wav, flac, aif/aiff, ogg"; }

void checkWritableExtension(const std::string& path) {
    if (!containerFor(path))
        throw UsageError("'" + path + "': unknown output format (use the extension " + audioFormatsHelp() + ")");
}

// An unknown extension passes here; checkWritableExtension and createAudioFile are the ones that
// reject it.
void checkSampleFormat(const std::string& path, SampleFormat format) {
    const int container = containerFor(path);
    if (container == SF_FORMAT_OGG && format != SampleFormat::Automatic)
        throw UsageError("'" + path + "': Ogg Vorbis is lossy and has no sample format; leave --format at auto");
    if (container == SF_FORMAT_FLAC && format == SampleFormat::Float)
        throw UsageError("'" + path + "': FLAC holds no float samples; use --format pcm16 or pcm24");
}

std::unique_ptr<AudioSource> openAudioFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw ToolError("cannot read '" + path + "': " + sf_strerror(nullptr));
    // The reader takes the handle before the checks below, so that a throw there closes the file.
    auto reader = std::make_unique<SndReader>(file, info, path);
    if (info.channels <= 0 || info.samplerate <= 0) throw ToolError("'" + path + "' has no audio channels");
    return reader;
}

std::unique_ptr<AudioSink> createAudioFile(const std::string& path, const std::string& formatFrom, int32_t channels,
                                           double sampleRate, SampleFormat format) {
    // All checks come before sf_open, which truncates an existing file when writing; a refused
    // request leaves that file as it was.
    const int container = containerFor(formatFrom);
    if (!container) throw UsageError("'" + formatFrom + "': unknown output format (use " + audioFormatsHelp() + ")");
    checkSampleFormat(formatFrom, format);
    int subtype = SF_FORMAT_VORBIS;
    if (container != SF_FORMAT_OGG) {
        // Automatic becomes float for WAV and 24-bit for FLAC and AIFF. Ogg skips this and keeps
        // the Vorbis subtype.
        if (format == SampleFormat::Automatic) format = container == SF_FORMAT_WAV ? SampleFormat::Float : SampleFormat::Pcm24;
        subtype = format == SampleFormat::Pcm16 ? SF_FORMAT_PCM_16 : format == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = channels;
    info.format = container | subtype;
    if (info.channels <= 0) throw ToolError("nothing to write to '" + formatFrom + "': no channels");
    if (!sf_format_check(&info)) throw ToolError("libsndfile cannot write this sample rate/channel count/format to '" + formatFrom + "'");
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // No handle exists after a failed open, so the reason is asked for with a null one.
    if (!file) throw ToolError("cannot write '" + path + "': " + sf_strerror(nullptr));
    // Integer formats clip instead of wrapping around.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return std::make_unique<SndWriter>(file, channels, path);
}
