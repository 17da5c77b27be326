/*
 * Serves an in-memory buffer as an audio source and moves whole files between disk and an
 * AudioBuffer. The whole-file functions reach the disk through openAudioFile and createAudioFile,
 * so they work with whichever back-end is built, and they pass the audio on in blocks of
 * kWholeFileBlock frames. Samples stay in one array per channel throughout.
 */
#include <algorithm>

#include "tools/lumaslice/audio_file.h"

void MemorySource::read(float* const* out, int32_t frames) {
    // Once at_ has passed the end the remainder is negative and the clamp makes it 0. With 100
    // frames left and 256 asked for, 100 are copied and 156 zeroed.
    const int64_t have = std::clamp<int64_t>(audio_.frames() - at_, 0, frames);
    for (size_t c = 0; c < audio_.channels.size(); ++c) {
        const float* from = audio_.channels[c].data() + at_;
        std::copy_n(from, have, out[c]);
        std::fill(out[c] + have, out[c] + frames, 0.0f);
    }
    at_ += frames;
}

namespace {
constexpr int32_t kWholeFileBlock = 4096;
}

AudioBuffer readAudioFile(const std::string& path) {
    std::unique_ptr<AudioSource> in = openAudioFile(path);
    AudioBuffer audio;
    audio.sampleRate = in->sampleRate();
    audio.channels.assign(static_cast<size_t>(in->channels()), std::vector<float>(static_cast<size_t>(in->frames())));
    std::vector<std::vector<float>> block(audio.channels.size(), std::vector<float>(kWholeFileBlock));
    std::vector<float*> at(audio.channels.size());
    for (size_t c = 0; c < at.size(); ++c) at[c] = block[c].data();
    for (int64_t pos = 0; pos < in->frames(); pos += kWholeFileBlock) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(kWholeFileBlock, in->frames() - pos));
        in->read(at.data(), n);
        for (size_t c = 0; c < at.size(); ++c) std::copy_n(block[c].begin(), n, audio.channels[c].begin() + pos);
    }
    return audio;
}

void writeAudioFile(const std::string& path, const std::string& formatFrom, const AudioBuffer& audio, SampleFormat format) {
    std::unique_ptr<AudioSink> out =
        createAudioFile(path, formatFrom, static_cast<int32_t>(audio.channels.size()), audio.sampleRate, format);
    std::vector<const float*> at(audio.channels.size());
    for (int64_t pos = 0; pos < audio.frames(); pos += kWholeFileBlock) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(kWholeFileBlock, audio.frames() - pos));
        for (size_t c = 0; c < at.size(); ++c) at[c] = audio.channels[c].data() + pos;
        out->write(at.data(), n);
    }
    // Has to follow the last block: it completes the file and throws if that fails.
    out->finish();
}
