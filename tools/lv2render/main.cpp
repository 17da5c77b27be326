// lv2render: renders an audio file through an LV2 plug-in as a host would,
// with no transport messages (the plug-in runs free), for comparisons with
// the VST 2 editions rendered by `lumaslice render`.
//
//   lv2render URI --input IN.wav --output OUT.wav [--preset URI] [--set SYMBOL=VALUE]...
//             [--name TEXT] [--block N]
//   lv2render --noise OUT.wav [--seconds S] [--rate HZ]   (a stereo noise input)
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lv2/uris.h"
#include "tools/lv2render/lv2_host.h"

namespace {

// Samples are held per channel, one vector each. Every channel must have the same length, since
// writeAudio takes the frame count from channel 0 and reads the others up to it.
struct Audio {
    double rate = 44100.0;
    std::vector<std::vector<float>> channels;
};

Audio readAudio(const std::string& path) {
    // libsndfile wants the info zeroed before a read, because it fills in the format from the file
    // itself.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    // With no handle to ask, a null argument makes sf_strerror report why the last open failed.
    if (!f) throw Lv2HostError("cannot read " + path + ": " + sf_strerror(nullptr));
    std::vector<float> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(f, interleaved.data(), info.frames);
    sf_close(f);
    Audio a;
    a.rate = info.samplerate;
    // Channels are sized by the frames really read, not by the header's count, so a file cut short
    // gives a shorter render and no padding. In the interleaved buffer, frame 3 of channel 1 in a
    // stereo file lies at 3 * 2 + 1 = 7.
    a.channels.assign(static_cast<size_t>(info.channels), std::vector<float>(static_cast<size_t>(got)));
    for (sf_count_t i = 0; i < got; ++i)
        for (int c = 0; c < info.channels; ++c)
            a.channels[static_cast<size_t>(c)][static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * info.channels + c)];
    return a;
}

void writeAudio(const std::string& path, const Audio& a) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(a.rate);
    info.channels = static_cast<int>(a.channels.size());
    // Float samples keep peaks beyond full scale and add no rounding to 16 or 24 bits, which would
    // show up when two renders are compared.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) throw Lv2HostError("cannot write " + path + ": " + sf_strerror(nullptr));
    const size_t frames = a.channels.empty() ? 0 : a.channels[0].size();
    std::vector<float> interleaved(frames * a.channels.size());
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < a.channels.size(); ++c) interleaved[i * a.channels.size() + c] = a.channels[c][i];
    const bool ok = sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(frames)) == static_cast<sf_count_t>(frames);
    // sf_close stands first in the condition so that the file is closed even after a short write.
    // Its own result counts too, as the last data may only reach the disk then.
    if (sf_close(f) != 0 || !ok) throw Lv2HostError("cannot write " + path);
}

int usage() {
    std::fprintf(stderr,
                 "usage: lv2render URI --input IN --output OUT [--preset URI] [--set SYMBOL=VALUE]... [--name TEXT] [--block N]\n"
                 "       lv2render --noise OUT [--seconds S] [--rate HZ]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::string uri, input, output, preset, name, noise;
        std::vector<std::string> sets;
        uint32_t block = 512;
        double seconds = 4.0;
        double rate = 44100.0;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            // Takes the next argument whatever it looks like, a leading '-' included, and moves
            // the loop's own index past it. An option at the very end throws, which exits with 1,
            // while an unknown option exits with 2.
            const auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw Lv2HostError(a + " needs a value");
                return argv[++i];
            };
            if (a == "--input") input = value();
            else if (a == "--output") output = value();
            else if (a == "--preset") preset = value();
            else if (a == "--set") sets.push_back(value());
            else if (a == "--name") name = value();
            else if (a == "--block") block = static_cast<uint32_t>(std::stoul(value()));
            else if (a == "--noise") noise = value();
            else if (a == "--seconds") seconds = std::stod(value());
            else if (a == "--rate") rate = std::stod(value());
            else if (!a.empty() && a[0] != '-' && uri.empty()) uri = a;
            else return usage();
        }
        if (!noise.empty()) {
            Audio a;
            a.rate = rate;
            // The fixed seed makes the noise repeat from run to run. The generator's numbers are
            // set by the C++ standard but the distribution's are not, so another standard library
            // may give other samples.
            std::mt19937 random(20261224);
            std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
            // By default 4.0 * 44100 = 176400 frames. Both channels draw in turn from one
            // generator, so left and right differ.
            a.channels.assign(2, std::vector<float>(static_cast<size_t>(seconds * rate)));
            for (auto& c : a.channels)
                for (float& s : c) s = sample(random);
            writeAudio(noise, a);
            return 0;
        }
        // A block of 0 would never move the render loop forward.
        if (uri.empty() || input.empty() || output.empty() || block == 0) return usage();

        const Audio in = readAudio(input);
        if (in.channels.empty()) throw Lv2HostError(input + " holds no channels");
        // The block size is also the host's maxBlock, so no run() below can ask for more than it
        // allows.
        Lv2Host host(uri, in.rate, block);
        // The preset goes in before the --set values, so that a value given by hand wins over the
        // preset's.
        if (!preset.empty()) host.applyPreset(preset);
        for (const std::string& s : sets) {
            const auto eq = s.find('=');
            if (eq == std::string::npos) throw Lv2HostError("--set " + s + ": expected SYMBOL=VALUE");
            // Only the first '=' splits: "gain=0.5" sets the port "gain" to 0.5.
            host.setControl(s.substr(0, eq), std::stof(s.substr(eq + 1)));
        }
        // Queued for the atom input of the first block, at frame 0.
        if (!name.empty()) host.sendSetString(lv2uri::kName, name);

        Audio out;
        out.rate = in.rate;
        const size_t frames = in.channels[0].size();
        out.channels.assign(2, std::vector<float>(frames));
        // A mono file feeds both inputs, as `lumaslice render` feeds it.
        const float* left = in.channels[0].data();
        // 1 % 1 is 0 and 1 % 2 is 1; with six channels it is still 1, so channels past the second
        // are not heard.
        const float* right = in.channels[1 % in.channels.size()].data();
        // The last block may be shorter: 1000 frames at 512 run as 512 and 488. The render ends
        // with the input, so a tail that rings on is not written.
        for (size_t done = 0; done < frames;) {
            const auto n = static_cast<uint32_t>(std::min<size_t>(block, frames - done));
            host.run(left + done, right + done, out.channels[0].data() + done, out.channels[1].data() + done, n);
            done += n;
        }
        writeAudio(output, out);
        return 0;
    } catch (const std::exception& e) {
        // Numbers that std::stoul, std::stod or std::stof cannot parse end up here too.
        std::fprintf(stderr, "lv2render: %s\n", e.what());
        return 1;
    }
}
