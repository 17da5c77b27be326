// WAV reading and writing for builds without libsndfile (Windows): RIFF WAVE
// with 8/16/24/32-bit integer or 32/64-bit float samples, plain or
// WAVE_FORMAT_EXTENSIBLE. Writes 16-bit, 24-bit or 32-bit float, streamed:
// the header's sizes are filled in when the file is finished.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/audio_file.h"

namespace {

// Format tags as stored in the fmt chunk. Extensible only says that the real tag follows later in
// the chunk.
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xfffe;
// The RIFF size fields are 32 bits.
constexpr uint64_t kMaxRiffBytes = 0xffffffffull;

// The result of fclose is dropped here, so WavWriter::finish closes the file itself to learn
// whether the last bytes were written.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Builds the value byte by byte, so it does not depend on the machine's byte order or on
// alignment. The casts keep a top byte of 0x80 or more from being shifted into the sign bit of an
// int.
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Writes the low 16 bits, low byte first; higher bits of v are dropped.
void put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// Both kinds of slash count as separators, so a dot in a directory name is not taken for an
// extension on Windows either.
bool isWavName(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return lowerCase(path.substr(dot + 1)) == "wav";
}

// Turns one stored sample into a float, integers scaled so that the most negative value becomes
// -1.0. Expects a format and width that openAudioFile has accepted: any float width other than 32
// is read as 64 bits, and any integer width not listed as 32.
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
        // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1.0, 128 gives 0.0 and 255
        // gives about 0.992.
        case 8: return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
        case 16: return static_cast<float>(static_cast<int16_t>(le16(p))) / 32768.0f;
        case 24: {
            // The three bytes go into the top of the word so that the shift back down extends the
            // sign. Bytes 00 00 80 form 0x80000000, which shifts to -8388608 and decodes to -1.0.
            int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                             static_cast<uint32_t>(p[2]) << 24) >> 8;
            return static_cast<float>(v) / 8388608.0f;
        }
        // A double holds every 32-bit integer exactly, so rounding happens just once, in the final
        // conversion to float.
        default: return static_cast<float>(static_cast<double>(static_cast<int32_t>(le32(p))) / 2147483648.0);
    }
}

// Integer formats clip instead of wrapping around; NaN becomes silence.
int32_t toInteger(float v, double scale, int32_t lo, int32_t hi) {
    // Tested first because std::clamp would let a NaN through, and converting that to an integer
    // is undefined.
    if (std::isnan(v)) return 0;
    double s = std::nearbyint(static_cast<double>(v) * scale);
    // Clamped while still a double, since converting an out-of-range double is undefined. At 16
    // bits, 1.0 scales to 32768 and is held at 32767, while -1.0 gives exactly -32768.
    return static_cast<int32_t>(std::clamp(s, static_cast<double>(lo), static_cast<double>(hi)));
}

// Seeks on 64-bit offsets: a WAV file may be up to 4 GB.
int seekTo(std::FILE* f, int64_t offset, int whence) {
#if defined(_WIN32)
    return _fseeki64(f, offset, whence);
#else
    return fseeko(f, static_cast<off_t>(offset), whence);
#endif
}
int64_t tellOf(std::FILE* f) {
#if defined(_WIN32)
    return _ftelli64(f);
#else
    return static_cast<int64_t>(ftello(f));
#endif
}

// Streams the frames of a data chunk. The file must already stand on the first sample, since reads
// simply continue from the current position, and the format fields must have passed the checks in
// openAudioFile.
class WavReader final : public AudioSource {
public:
    WavReader(File file, std::string path, uint16_t format, uint16_t channels, uint16_t bits, uint32_t rate, int64_t frames)
        : file_(std::move(file)), path_(std::move(path)), format_(format), channels_(channels), bits_(bits), rate_(rate),
          frames_(frames) {}
    int32_t channels() const override { return channels_; }
    int64_t frames() const override { return frames_; }
    double sampleRate() const override { return rate_; }
    void read(float* const* out, int32_t frames) override {
        const size_t bytes = bits_ / 8u, blockAlign = bytes * channels_;
        // done_ counts requested frames and may run past frames_, which the clamp turns into 0.
        // With 10000 frames read in blocks of 4096, the third call has 1808 left and fills the
        // other 2288 with silence.
        const int64_t have = std::clamp<int64_t>(frames_ - done_, 0, frames);
        raw_.resize(static_cast<size_t>(have) * blockAlign);
        // frames_ was limited to what the file held when it was opened, so a short read here is an
        // error and not the normal end.
        if (have > 0 && std::fread(raw_.data(), 1, raw_.size(), file_.get()) != raw_.size())
            throw ToolError("error reading '" + path_ + "'");
        for (int64_t i = 0; i < have; ++i)
            for (size_t c = 0; c < channels_; ++c)
                out[c][i] = decodeSample(&raw_[static_cast<size_t>(i) * blockAlign + c * bytes], format_, bits_);
        for (size_t c = 0; c < channels_; ++c) std::fill(out[c] + have, out[c] + frames, 0.0f);
        done_ += frames;
    }

private:
    File file_;
    std::string path_;
    uint16_t format_, channels_, bits_;
    uint32_t rate_;
    int64_t frames_;
    int64_t done_ = 0;
    std::vector<unsigned char> raw_;
};

// The array reference of size 5 accepts four-character literals only; the loop leaves out the
// terminating zero.
void putTag(std::vector<unsigned char>& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(tag[i]));
}

// Builds everything that precedes the samples. The length depends on the tag alone, so the header
// written with 0 frames at the start can later be overwritten in place by the final one.
std::vector<unsigned char> wavHeader(uint16_t tag, size_t nch, uint32_t rate, uint16_t bits, uint64_t frames) {
    const uint64_t dataBytes = frames * nch * (bits / 8);
    // RIFF header 12, fmt header 8 and body 16, an optional fact chunk of 12, and the data header
    // 8: 44 bytes for PCM and 56 for float.
    const uint64_t headerBytes = 12 + 8 + 16 + (tag == kFormatFloat ? 12 : 0) + 8;
    std::vector<unsigned char> head;
    head.reserve(headerBytes);
    putTag(head, "RIFF");
    // The RIFF size leaves out its own first 8 bytes but includes the pad byte after odd data. One
    // mono 24-bit frame has 3 data bytes, giving 44 - 8 + 3 + 1 = 40, while the data chunk still
    // states 3.
    put32(head, static_cast<uint32_t>(headerBytes - 8 + dataBytes + (dataBytes & 1)));
    putTag(head, "WAVE");
    putTag(head, "fmt ");
    put32(head, 16);
    put16(head, tag);
    put16(head, static_cast<uint32_t>(nch));
    put32(head, rate);
    // Bytes per second, followed by bytes per frame: 16-bit stereo at 44100 gives 176400 and 4.
    put32(head, rate * static_cast<uint32_t>(nch) * (bits / 8u));
    put16(head, static_cast<uint32_t>(nch * (bits / 8)));
    put16(head, bits);
    // Float data needs a fact chunk.
    if (tag == kFormatFloat) {
        putTag(head, "fact");
        put32(head, 4);
        put32(head, static_cast<uint32_t>(frames));
    }
    putTag(head, "data");
    put32(head, static_cast<uint32_t>(dataBytes));
    return head;
}

// Writes a provisional header, then the blocks, then the real header. finish has to be called
// after the last block; without it the header keeps stating 0 frames.
class WavWriter final : public AudioSink {
public:
    WavWriter(File file, std::string path, std::string name, size_t channels, uint32_t rate, SampleFormat format)
        : file_(std::move(file)), path_(std::move(path)), name_(std::move(name)), channels_(channels), rate_(rate),
          format_(format), bits_(format == SampleFormat::Pcm16 ? 16 : format == SampleFormat::Pcm24 ? 24 : 32),
          tag_(format == SampleFormat::Float ? kFormatFloat : kFormatPcm) {
        // The frame count is not known yet; this header reserves the space that finish fills in.
        const std::vector<unsigned char> head = wavHeader(tag_, channels_, rate_, bits_, 0);
        headerBytes_ = head.size();
        check(std::fwrite(head.data(), 1, head.size(), file_.get()) == head.size());
    }
    void write(const float* const* channels, int32_t frames) override {
        frames_ += static_cast<uint64_t>(frames);
        // Checked before the block is written, so the 32-bit size fields cannot overflow. The 1
        // leaves room for the pad byte. 16-bit stereo fits up to 1073741812 frames.
        if (headerBytes_ + frames_ * channels_ * (bits_ / 8u) + 1 > kMaxRiffBytes)
            throw ToolError("'" + name_ + "' would be larger than WAV allows (4 GB)");
        block_.clear();
        for (int32_t i = 0; i < frames; ++i) {
            for (size_t c = 0; c < channels_; ++c) {
                const float v = channels[c][i];
                if (format_ == SampleFormat::Float) {
                    uint32_t u;
                    std::memcpy(&u, &v, sizeof u);
                    put32(block_, u);
                } else if (format_ == SampleFormat::Pcm16) {
                    // The conversion to unsigned keeps the two's complement bits: -2 becomes
                    // 0xfffffffe, and its low half is stored as fe ff.
                    put16(block_, static_cast<uint32_t>(toInteger(v, 32768.0, -32768, 32767)) & 0xffff);
                } else {
                    const uint32_t s = static_cast<uint32_t>(toInteger(v, 8388608.0, -8388608, 8388607));
                    block_.push_back(static_cast<unsigned char>(s));
                    block_.push_back(static_cast<unsigned char>(s >> 8));
                    block_.push_back(static_cast<unsigned char>(s >> 16));
                }
            }
        }
        check(std::fwrite(block_.data(), 1, block_.size(), file_.get()) == block_.size());
    }
    void finish() override {
        const uint64_t dataBytes = frames_ * channels_ * (bits_ / 8u);
        // RIFF chunks start on even offsets, so odd data gets a pad byte. It must be written
        // before the seek, while the file still stands at the end of the samples.
        if (dataBytes & 1) check(std::fputc(0, file_.get()) != EOF);
        const std::vector<unsigned char> head = wavHeader(tag_, channels_, rate_, bits_, frames_);
        check(seekTo(file_.get(), 0, SEEK_SET) == 0);
        check(std::fwrite(head.data(), 1, head.size(), file_.get()) == head.size());
        // Ownership is given up before closing, so that FileCloser does not close the file a
        // second time if the check throws. fclose also flushes buffered data, so a full disk may
        // show up only here.
        std::FILE* raw = file_.release();
        check(std::fclose(raw) == 0);
    }

private:
    void check(bool ok) const {
        if (!ok) throw ToolError("error writing '" + path_ + "'");
    }

    File file_;
    // path_ is the file being written and appears in I/O errors; name_ is the final name, used
    // when the audio is too long for WAV.
    std::string path_, name_;
    size_t channels_;
    uint32_t rate_;
    SampleFormat format_;
    uint16_t bits_, tag_;
    size_t headerBytes_ = 0;
    uint64_t frames_ = 0;
    std::vector<unsigned char> block_;
};

}  // namespace

std::string audioFormatsHelp() { return "wav"; }

void checkWritableExtension(const std::string& path) {
    if (!isWavName(path)) throw UsageError("'" + path + "': unknown output format (use the extension " + audioFormatsHelp() + ")");
}

// WAV holds every SampleFormat, so there is nothing to refuse.
void checkSampleFormat(const std::string&, SampleFormat) {}

// Walks the chunks until the data chunk and returns a reader placed on its first sample. Chunks
// other than fmt and data are skipped, and fmt has to come before data.
std::unique_ptr<AudioSource> openAudioFile(const std::string& path) {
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
            // 16 bytes are the fields read below; the upper limit keeps a damaged size from
            // causing a huge allocation.
            if (size < 16 || size > 1024) throw ToolError("'" + path + "': broken format chunk");
            // An odd-sized chunk is followed by a pad byte, which is read along so that the next
            // header starts in the right place.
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
            // Also guarantees that blockAlign is not 0 for the division below, since channels and
            // bits have been checked by now.
            if (blockAlign != channels * (bits / 8)) throw ToolError("'" + path + "': inconsistent block size");
            // A size past the end (a file cut short or written by a streaming
            // recorder) reads what is there, like libsndfile.
            const int64_t dataStart = tellOf(f.get());
            if (dataStart < 0 || seekTo(f.get(), 0, SEEK_END) != 0) throw ToolError("cannot read '" + path + "'");
            // A stated size of 0xffffffff with 1000 bytes left gives 1000. The division below then
            // drops an incomplete last frame: 10 bytes at 4 per frame make 2 frames.
            const int64_t available = std::min<int64_t>(size, tellOf(f.get()) - dataStart);
            if (seekTo(f.get(), dataStart, SEEK_SET) != 0) throw ToolError("cannot read '" + path + "'");
            return std::make_unique<WavReader>(std::move(f), path, format, channels, bits, rate,
                                               std::max<int64_t>(available, 0) / blockAlign);
        } else {
            // Widened before the pad byte is added, so that a size of 0xffffffff does not wrap to
            // 0. Seeking past the end can succeed; the next header read then fails and ends the
            // loop.
            if (seekTo(f.get(), static_cast<int64_t>(size) + (size & 1), SEEK_CUR) != 0)
                throw ToolError("'" + path + "' has no data chunk");
        }
    }
}

std::unique_ptr<AudioSink> createAudioFile(const std::string& path, const std::string& formatFrom, int32_t channels,
                                           double sampleRate, SampleFormat format) {
    if (!isWavName(formatFrom)) throw UsageError("'" + formatFrom + "': unknown output format (use " + audioFormatsHelp() + ")");
    if (channels <= 0) throw ToolError("nothing to write to '" + formatFrom + "': no channels");
    // The header stores the channel count in 16 bits and the rate in 32. Checked before fopen,
    // which would empty an existing file.
    if (channels > 65535 || sampleRate < 1 || sampleRate > 4294967295.0)
        throw ToolError("cannot write this sample rate or channel count to '" + formatFrom + "'");
    // Must be settled here: WavWriter would take Automatic for 32-bit PCM in the header but store
    // 24-bit samples.
    if (format == SampleFormat::Automatic) format = SampleFormat::Float;
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) throw ToolError("cannot write '" + path + "': " + std::strerror(errno));
    return std::make_unique<WavWriter>(std::move(f), path, formatFrom, static_cast<size_t>(channels),
                                       static_cast<uint32_t>(sampleRate), format);
}
