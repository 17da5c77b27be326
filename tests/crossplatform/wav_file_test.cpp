// The WAV back-end of the Windows tool, checked on Linux against libsndfile:
// what one writes the other must read back, sample for sample.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/audio_file.h"

namespace {

// The stem keeps the tests in this file from writing over one another, since they share the test
// directory.
std::string tempName(const std::string& stem) {
    return ::testing::TempDir() + "wav_file_test_" + stem + ".wav";
}

// Full-scale steps, silence, small values and out-of-range ones.
AudioBuffer testSignal(int channels, double rate) {
    AudioBuffer a;
    a.sampleRate = rate;
    a.channels.assign(static_cast<size_t>(channels), {});
    // 37 is odd, so the values run through all 256 levels from -1.0 to 127/128 before they repeat.
    // The 11 per channel shifts the channels apart, so swapped channels show up: frame 0 is
    // -128/128 in channel 0 and -117/128 in channel 1. Multiples of 1/128 are exact in float, so
    // the float formats can be held to an exact match.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 1001; ++i) a.channels[static_cast<size_t>(c)].push_back(static_cast<float>((i * 37 + c * 11) % 256 - 128) / 128.0f);
    a.channels[0][10] = 1.5f;
    a.channels[0][11] = -2.0f;
    a.channels[0][12] = 0.0f;
    return a;
}

std::vector<std::vector<float>> readWithSndfile(const std::string& path, SF_INFO& info) {
    // libsndfile wants the format field zero when it opens a file for reading, and the caller's
    // struct comes in uninitialised.
    info = {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    // A fatal assertion can't be used in a function that returns a value, so a failed open is
    // recorded and an empty result goes back; the caller checks info.channels before it indexes.
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (!f) return {};
    std::vector<float> interleaved(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    std::vector<std::vector<float>> out(static_cast<size_t>(info.channels));
    // Sample c of frame i sits at i * channels + c: with 3 channels, frame 2 of channel 1 is
    // element 7.
    for (sf_count_t i = 0; i < info.frames; ++i)
        for (int c = 0; c < info.channels; ++c) out[static_cast<size_t>(c)].push_back(interleaved[static_cast<size_t>(i * info.channels + c)]);
    return out;
}

void writeWithSndfile(const std::string& path, const AudioBuffer& a, int format) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(a.sampleRate);
    info.channels = static_cast<int>(a.channels.size());
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // Without clipping, libsndfile lets values outside -1..1 wrap around in the integer formats,
    // and the 1.5 and -2.0 of testSignal would not come back as full scale.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<float> interleaved;
    for (int64_t i = 0; i < a.frames(); ++i)
        for (const auto& ch : a.channels) interleaved.push_back(ch[static_cast<size_t>(i)]);
    sf_writef_float(f, interleaved.data(), a.frames());
    sf_close(f);
}

struct FormatCase {
    const char* name;
    SampleFormat ours;
    int sndfile;
    // Zero also marks a format that does not clip: expected() tests for it.
    float tolerance;  // one step of the integer format, or exact
};

const FormatCase kFormats[] = {
    {"float", SampleFormat::Float, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0f},
    {"pcm16", SampleFormat::Pcm16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0f / 32767.0f},
    {"pcm24", SampleFormat::Pcm24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1.0f / 8388607.0f},
};

// Integer formats clip; float keeps what it was given.
float expected(float v, const FormatCase& f) { return f.tolerance == 0.0f ? v : std::clamp(v, -1.0f, 1.0f); }

TEST(WavFile, WhatWeWriteLibsndfileReads) {
    for (const FormatCase& f : kFormats) {
        SCOPED_TRACE(f.name);
        // Three channels make a 24-bit frame 9 bytes long, so code that counts on stereo or on
        // even frame sizes fails here.
        const AudioBuffer a = testSignal(3, 48000.0);
        const std::string path = tempName(std::string("ours_") + f.name);
        writeAudioFile(path, path, a, f.ours);
        SF_INFO info;
        auto got = readWithSndfile(path, info);
        ASSERT_EQ(info.channels, 3);
        EXPECT_EQ(info.samplerate, 48000);
        // Just the sample encoding is compared; the container bits are masked off, so a plain and
        // an extensible header both pass.
        EXPECT_EQ((info.format & SF_FORMAT_SUBMASK), (f.sndfile & SF_FORMAT_SUBMASK));
        ASSERT_EQ(info.frames, a.frames());
        // The 1.01 leaves room for float rounding at the limit. For float the product stays 0, so
        // the match has to be exact.
        for (size_t c = 0; c < 3; ++c)
            for (size_t i = 0; i < got[c].size(); ++i)
                ASSERT_NEAR(got[c][i], expected(a.channels[c][i], f), f.tolerance * 1.01f) << "channel " << c << " frame " << i;
        std::remove(path.c_str());
    }
}

TEST(WavFile, WhatLibsndfileWritesWeRead) {
    struct Case {
        const char* name;
        int format;
        float tolerance;
        bool clips;
    };
    // The tolerance is about one step of the integer format. For pcm32 float sets the limit
    // instead: its spacing just below 1.0 is about 6e-8, coarser than a 32-bit step.
    const Case cases[] = {
        {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0f, false},
        {"double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0.0f, false},
        {"pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0f / 32767.0f, true},
        {"pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1.0f / 8388607.0f, true},
        {"pcm32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1e-7f, true},
        {"pcm8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1.0f / 127.0f, true},
        {"extensible float", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 0.0f, false},
        {"extensible pcm24", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 1.0f / 8388607.0f, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const AudioBuffer a = testSignal(2, 44100.0);
        const std::string path = tempName(std::string("sndfile_") + k.name);
        writeWithSndfile(path, a, k.format);
        const AudioBuffer got = readAudioFile(path);
        EXPECT_EQ(got.sampleRate, 44100.0);
        ASSERT_EQ(got.channels.size(), 2u);
        ASSERT_EQ(got.frames(), a.frames());
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < got.channels[c].size(); ++i) {
                const float want = k.clips ? std::clamp(a.channels[c][i], -1.0f, 1.0f) : a.channels[c][i];
                ASSERT_NEAR(got.channels[c][i], want, k.tolerance * 1.01f + 1e-9f) << "channel " << c << " frame " << i;
            }
        std::remove(path.c_str());
    }
}

TEST(WavFile, FloatRoundTripKeepsEveryBit) {
    AudioBuffer a;
    // Values that a conversion or a comparison could lose: a negative zero, a subnormal (1e-42 is
    // below the smallest normal float, about 1.2e-38), the largest float, one beyond full scale
    // and infinity.
    a.channels = {{0.0f, -0.0f, 1e-42f, std::numeric_limits<float>::max(), -3.25f,
                   std::numeric_limits<float>::infinity()}};
    const std::string path = tempName("roundtrip");
    writeAudioFile(path, path, a, SampleFormat::Automatic);
    const AudioBuffer got = readAudioFile(path);
    ASSERT_EQ(got.channels.size(), 1u);
    ASSERT_EQ(got.channels[0].size(), a.channels[0].size());
    // Bytes are compared because -0.0 == 0.0 is true and would hide a lost sign.
    for (size_t i = 0; i < a.channels[0].size(); ++i)
        EXPECT_EQ(std::memcmp(&got.channels[0][i], &a.channels[0][i], sizeof(float)), 0) << "frame " << i;
    std::remove(path.c_str());
}

TEST(WavFile, NanBecomesSilenceInIntegerFormats) {
    AudioBuffer a;
    // NaN passes through a clamp and has no integer value, so the writer must treat it on its own.
    // The 0.5 after it shows that the next sample is not disturbed.
    a.channels = {{std::numeric_limits<float>::quiet_NaN(), 0.5f}};
    const std::string path = tempName("nan");
    writeAudioFile(path, path, a, SampleFormat::Pcm16);
    const AudioBuffer got = readAudioFile(path);
    EXPECT_EQ(got.channels[0][0], 0.0f);
    EXPECT_NEAR(got.channels[0][1], 0.5f, 1.0f / 32767.0f);
    std::remove(path.c_str());
}

TEST(WavFile, BadFilesAreReportedByName) {
    const std::string text = tempName("text");
    std::ofstream(text) << "not a wave file at all";
    const std::string cut = tempName("cut");
    {
        const AudioBuffer a = testSignal(1, 44100.0);
        writeAudioFile(cut, cut, a, SampleFormat::Float);
        std::ifstream in(cut, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, 40);  // inside the fact chunk
    }
    for (const std::string& path : {text, cut, tempName("missing")}) {
        // Written out instead of EXPECT_THROW because the message is checked too: it must contain
        // the path.
        try {
            readAudioFile(path);
            ADD_FAILURE() << path << " was read";
        } catch (const ToolError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(checkWritableExtension("out.flac"), UsageError);
    EXPECT_NO_THROW(checkWritableExtension("OUT.WAV"));
    std::remove(text.c_str());
    std::remove(cut.c_str());
}

// A data chunk longer than the file (a recorder that stopped early) gives
// the whole frames that are there.
TEST(WavFile, DataCutShortGivesTheFramesThatArePresent) {
    const std::string path = tempName("short");
    AudioBuffer a = testSignal(2, 44100.0);
    writeAudioFile(path, path, a, SampleFormat::Float);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // A stereo float frame takes 2 * 4 = 8 bytes, so the 1001 frames are the last 8008 bytes and
    // what comes before them is header.
    const size_t header = bytes.size() - static_cast<size_t>(a.frames()) * 8;
    // Keeps 100 whole frames and 5 bytes of the next: one sample of channel 0 and a byte of
    // channel 1. The header still announces 1001 frames, so the reader has to go by the bytes
    // present and drop the partial frame.
    std::ofstream(path, std::ios::binary) << bytes.substr(0, header + 100 * 8 + 5);
    const AudioBuffer got = readAudioFile(path);
    ASSERT_EQ(got.frames(), 100);
    EXPECT_EQ(got.channels[1][99], a.channels[1][99]);
    std::remove(path.c_str());
}

}  // namespace
