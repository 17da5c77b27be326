#include <sndfile.h>

#include <algorithm>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/audio_file.h"

namespace {

std::string extensionOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return lowerCase(path.substr(dot + 1));
}

int containerFor(const std::string& path) {
    std::string ext = extensionOf(path);
    if (ext == "wav") return SF_FORMAT_WAV;
    if (ext == "flac") return SF_FORMAT_FLAC;
    if (ext == "aif" || ext == "aiff") return SF_FORMAT_AIFF;
    if (ext == "ogg" || ext == "oga") return SF_FORMAT_OGG;
    return 0;
}

struct SndFile {
    SNDFILE* file = nullptr;
    ~SndFile() {
        if (file) sf_close(file);
    }
};

}  // namespace

std::string audioFormatsHelp() { return "wav, flac, aif/aiff, ogg"; }

void checkWritableExtension(const std::string& path) {
    if (!containerFor(path))
        throw UsageError("'" + path + "': unknown output format (use the extension " + audioFormatsHelp() + ")");
}

AudioBuffer readAudioFile(const std::string& path) {
    SF_INFO info{};
    SndFile in;
    in.file = sf_open(path.c_str(), SFM_READ, &info);
    if (!in.file) throw ToolError("cannot read '" + path + "': " + sf_strerror(nullptr));
    if (info.channels <= 0 || info.samplerate <= 0) throw ToolError("'" + path + "' has no audio channels");
    AudioBuffer audio;
    audio.sampleRate = info.samplerate;
    audio.channels.assign(static_cast<size_t>(info.channels), {});
    std::vector<float> block(static_cast<size_t>(info.channels) * 4096);
    for (;;) {
        sf_count_t got = sf_readf_float(in.file, block.data(), 4096);
        if (got <= 0) break;
        for (int c = 0; c < info.channels; ++c)
            for (sf_count_t i = 0; i < got; ++i)
                audio.channels[static_cast<size_t>(c)].push_back(block[static_cast<size_t>(i * info.channels + c)]);
    }
    if (sf_error(in.file) != SF_ERR_NO_ERROR) throw ToolError("error reading '" + path + "': " + sf_strerror(in.file));
    return audio;
}

void writeAudioFile(const std::string& path, const std::string& formatFrom, const AudioBuffer& audio, SampleFormat format) {
    int container = containerFor(formatFrom);
    if (!container) throw UsageError("'" + formatFrom + "': unknown output format (use " + audioFormatsHelp() + ")");
    int subtype = 0;
    if (container == SF_FORMAT_OGG) {
        subtype = SF_FORMAT_VORBIS;
    } else {
        if (format == SampleFormat::Automatic) format = container == SF_FORMAT_WAV ? SampleFormat::Float : SampleFormat::Pcm24;
        if (format == SampleFormat::Float && container == SF_FORMAT_FLAC)
            throw UsageError("FLAC holds no float samples; use --format pcm16 or pcm24");
        subtype = format == SampleFormat::Pcm16 ? SF_FORMAT_PCM_16 : format == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(audio.sampleRate);
    info.channels = static_cast<int>(audio.channels.size());
    info.format = container | subtype;
    if (info.channels <= 0) throw ToolError("nothing to write to '" + formatFrom + "': no channels");
    if (!sf_format_check(&info)) throw ToolError("libsndfile cannot write this sample rate/channel count/format to '" + formatFrom + "'");
    SndFile out;
    out.file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!out.file) throw ToolError("cannot write '" + path + "': " + sf_strerror(nullptr));
    // Integer formats clip instead of wrapping around.
    sf_command(out.file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const int64_t frames = audio.frames();
    const size_t nch = audio.channels.size();
    std::vector<float> block(nch * 4096);
    for (int64_t pos = 0; pos < frames; pos += 4096) {
        int64_t n = std::min<int64_t>(4096, frames - pos);
        for (int64_t i = 0; i < n; ++i)
            for (size_t c = 0; c < nch; ++c) block[static_cast<size_t>(i) * nch + c] = audio.channels[c][static_cast<size_t>(pos + i)];
        if (sf_writef_float(out.file, block.data(), n) != n) throw ToolError("error writing '" + path + "': " + sf_strerror(out.file));
    }
    if (sf_close(out.file) != 0) {
        out.file = nullptr;
        throw ToolError("error finishing '" + path + "'");
    }
    out.file = nullptr;
}
