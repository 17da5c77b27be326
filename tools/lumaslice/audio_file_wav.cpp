// WAV reading and writing for builds without libsndfile (Windows): RIFF WAVE
// with 8/16/24/32-bit integer or 32/64-bit float samples, plain or
// WAVE_FORMAT_EXTENSIBLE. Writes 16-bit, 24-bit or 32-bit float.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/audio_file.h"

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xfffe;
// The RIFF size fields are 32 bits.
constexpr uint64_t kMaxRiffBytes = 0xffffffffull;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

bool isWavName(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return lowerCase(path.substr(dot + 1)) == "wav";
}

float decodeSample(const unsigned char* p, uint16_t format, uint16_t bits) {
    if (format == kFormatFloat) {
        if (bits == 32) {
            uint32_t u = le32(p);
            float f;
            std::memcpy(&f, &u, sizeof f);
            return f;
        }
        uint64_t u = static_cast<uint64_t>(le32(p)) | static_cast<uint64_t>(le32(p + 4)) << 32;
        double d;
        std::memcpy(&d, &u, sizeof d);
        return static_cast<float>(d);
    }
    switch (bits) {
        case 8: return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
        case 16: return static_cast<float>(static_cast<int16_t>(le16(p))) / 32768.0f;
        case 24: {
            int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                             static_cast<uint32_t>(p[2]) << 24) >> 8;
            return static_cast<float>(v) / 8388608.0f;
        }
        default: return static_cast<float>(static_cast<double>(static_cast<int32_t>(le32(p))) / 2147483648.0);
    }
}

// Integer formats clip instead of wrapping around; NaN becomes silence.
int32_t toInteger(float v, double scale, int32_t lo, int32_t hi) {
    if (std::isnan(v)) return 0;
    double s = std::nearbyint(static_cast<double>(v) * scale);
    return static_cast<int32_t>(std::clamp(s, static_cast<double>(lo), static_cast<double>(hi)));
}

}  // namespace

std::string audioFormatsHelp() { return "wav"; }

void checkWritableExtension(const std::string& path) {
    if (!isWavName(path)) throw UsageError("'" + path + "': unknown output format (use the extension " + audioFormatsHelp() + ")");
}

AudioBuffer readAudioFile(const std::string& path) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) throw ToolError("cannot read '" + path + "': " + std::strerror(errno));
    unsigned char riff[12];
    if (std::fread(riff, 1, 12, f.get()) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        throw ToolError("cannot read '" + path + "': not a WAV file (this build reads WAV only)");

    uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    for (;;) {
        unsigned char head[8];
        if (std::fread(head, 1, 8, f.get()) != 8) throw ToolError("'" + path + "' has no data chunk");
        const uint32_t size = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (size < 16 || size > 1024) throw ToolError("'" + path + "': broken format chunk");
            std::vector<unsigned char> fmt(size + (size & 1));
            if (std::fread(fmt.data(), 1, fmt.size(), f.get()) != fmt.size()) throw ToolError("'" + path + "': cut short");
            format = le16(&fmt[0]);
            channels = le16(&fmt[2]);
            rate = le32(&fmt[4]);
            blockAlign = le16(&fmt[12]);
            bits = le16(&fmt[14]);
            // The real format is the first two bytes of the sub-format GUID.
            if (format == kFormatExtensible && size >= 40) format = le16(&fmt[24]);
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) throw ToolError("'" + path + "': data before the format chunk");
            const bool pcmOk = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool floatOk = format == kFormatFloat && (bits == 32 || bits == 64);
            if (!pcmOk && !floatOk)
                throw ToolError("'" + path + "': unsupported sample format " + std::to_string(format) + " with " +
                                std::to_string(bits) + " bits");
            if (channels == 0 || rate == 0) throw ToolError("'" + path + "' has no audio channels");
            if (blockAlign != channels * (bits / 8)) throw ToolError("'" + path + "': inconsistent block size");
            // A size past the end (a file cut short or written by a streaming
            // recorder) reads what is there, like libsndfile.
            std::vector<unsigned char> data(size);
            const size_t got = std::fread(data.data(), 1, data.size(), f.get());
            const size_t frames = got / blockAlign;
            AudioBuffer audio;
            audio.sampleRate = rate;
            audio.channels.assign(channels, std::vector<float>(frames));
            const size_t bytes = bits / 8;
            for (size_t i = 0; i < frames; ++i)
                for (size_t c = 0; c < channels; ++c)
                    audio.channels[c][i] = decodeSample(&data[i * blockAlign + c * bytes], format, bits);
            return audio;
        } else {
            if (std::fseek(f.get(), static_cast<long>(size + (size & 1)), SEEK_CUR) != 0)
                throw ToolError("'" + path + "' has no data chunk");
        }
    }
}

void writeAudioFile(const std::string& path, const std::string& formatFrom, const AudioBuffer& audio, SampleFormat format) {
    if (!isWavName(formatFrom)) throw UsageError("'" + formatFrom + "': unknown output format (use " + audioFormatsHelp() + ")");
    const size_t nch = audio.channels.size();
    if (nch == 0) throw ToolError("nothing to write to '" + formatFrom + "': no channels");
    if (nch > 65535 || audio.sampleRate < 1 || audio.sampleRate > 4294967295.0)
        throw ToolError("cannot write this sample rate or channel count to '" + formatFrom + "'");
    if (format == SampleFormat::Automatic) format = SampleFormat::Float;
    const uint16_t bits = format == SampleFormat::Pcm16 ? 16 : format == SampleFormat::Pcm24 ? 24 : 32;
    const uint16_t tag = format == SampleFormat::Float ? kFormatFloat : kFormatPcm;
    const uint64_t frames = static_cast<uint64_t>(audio.frames());
    const uint64_t dataBytes = frames * nch * (bits / 8);
    // Float data needs a fact chunk (4 + 4 + 4 bytes).
    const uint64_t headerBytes = 12 + 8 + 16 + (tag == kFormatFloat ? 12 : 0) + 8;
    if (headerBytes + dataBytes > kMaxRiffBytes) throw ToolError("'" + formatFrom + "' would be larger than WAV allows (4 GB)");

    std::vector<unsigned char> head;
    head.insert(head.end(), {'R', 'I', 'F', 'F'});
    put32(head, static_cast<uint32_t>(headerBytes - 8 + dataBytes + (dataBytes & 1)));
    head.insert(head.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(head, 16);
    put16(head, tag);
    put16(head, static_cast<uint32_t>(nch));
    put32(head, static_cast<uint32_t>(audio.sampleRate));
    put32(head, static_cast<uint32_t>(audio.sampleRate) * static_cast<uint32_t>(nch) * (bits / 8u));
    put16(head, static_cast<uint32_t>(nch * (bits / 8)));
    put16(head, bits);
    if (tag == kFormatFloat) {
        head.insert(head.end(), {'f', 'a', 'c', 't'});
        put32(head, 4);
        put32(head, static_cast<uint32_t>(frames));
    }
    head.insert(head.end(), {'d', 'a', 't', 'a'});
    put32(head, static_cast<uint32_t>(dataBytes));

    File f(std::fopen(path.c_str(), "wb"));
    if (!f) throw ToolError("cannot write '" + path + "': " + std::strerror(errno));
    bool ok = std::fwrite(head.data(), 1, head.size(), f.get()) == head.size();
    std::vector<unsigned char> block;
    for (uint64_t pos = 0; ok && pos < frames; pos += 4096) {
        const uint64_t n = std::min<uint64_t>(4096, frames - pos);
        block.clear();
        for (uint64_t i = pos; i < pos + n; ++i) {
            for (size_t c = 0; c < nch; ++c) {
                const float v = audio.channels[c][i];
                if (format == SampleFormat::Float) {
                    uint32_t u;
                    std::memcpy(&u, &v, sizeof u);
                    put32(block, u);
                } else if (format == SampleFormat::Pcm16) {
                    put16(block, static_cast<uint32_t>(toInteger(v, 32768.0, -32768, 32767)) & 0xffff);
                } else {
                    const uint32_t s = static_cast<uint32_t>(toInteger(v, 8388608.0, -8388608, 8388607));
                    block.push_back(static_cast<unsigned char>(s));
                    block.push_back(static_cast<unsigned char>(s >> 8));
                    block.push_back(static_cast<unsigned char>(s >> 16));
                }
            }
        }
        ok = std::fwrite(block.data(), 1, block.size(), f.get()) == block.size();
    }
    if (ok && (dataBytes & 1)) ok = std::fputc(0, f.get()) != EOF;
    std::FILE* raw = f.release();
    if (std::fclose(raw) != 0 || !ok) throw ToolError("error writing '" + path + "'");
}
