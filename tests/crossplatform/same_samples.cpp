// Renders a fixed set of scenarios through the built plug-in, the way a host
// drives it, and prints one FNV-1a hash of the output's float bits per
// scenario (accumulating output, and replacing output with its noise). The Linux, 32-bit and 64-bit Windows builds must print the same
// lines; scripts/ci.d/40-same-samples.sh compares them. Lumaslice Stereo
// (known by its ID) renders the same scenarios in stereo, and a few of its own.
//
// Everything the plug-in sees is made from integer arithmetic and exact float
// operations, so the host side cannot be the cause of a difference.
//
// Usage: same_samples [--plugin FILE] [--dump DIR]
//   --dump writes each scenario's two output channels as raw little-endian
//   floats to DIR/<scenario>.f32 (channel 0 then channel 1), to find the
//   first sample that differs.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "vst/aeffect.h"

namespace {

// Parameter indices as the host sees them.
constexpr int32_t kMixIndex = 0;
constexpr int32_t kVolumeSmoothIndex = 1;
constexpr int32_t kFilterSmoothIndex = 2;
constexpr int32_t kFactorIndex = 3;
constexpr int32_t kShuffleIndex = 4;
constexpr int32_t kCutoffIndex = 5;
constexpr int32_t kResonanceIndex = 6;
constexpr int32_t kPatternIndex = 7;
constexpr int32_t kFilterModeIndex = 8;
constexpr int32_t kWorkingStep0 = 32;
constexpr int32_t kStoredStep0Index = 80;
constexpr int32_t kStepsPerPatternCount = 48;
constexpr int32_t kHostParamCount = 559;
constexpr int32_t kFilterSwitchIndex = 560;  // Lumaslice Stereo only
constexpr int32_t kStereoId = ('Q' << 24) | ('L' << 16) | ('S' << 8) | '2';

// kPattern values: value * 9 truncated selects the pattern.
constexpr float kPatternValue0 = 0.0f;
constexpr float kPatternValue3 = 0.35f;

// Filter mode values in the middle of each band.
constexpr float kModeLP1 = 0.9f;
constexpr float kModeHP1 = 0.7f;
constexpr float kModeLP2 = 0.5f;
constexpr float kModeHP2 = 0.3f;
constexpr float kModeBand = 0.1f;

enum class Clock {
    NoTimeInfo,      // no time information, no tempoAt: the effect's own tempo
    TempoAtOnly,     // no time information, tempo from tempoAt
    FreeRunning,     // time information with a position that never moves
    HostLocked,      // transport playing, position advancing from a song position
    HostLoop,        // like HostLocked, jumping back every loopLength samples
    TransportStart,  // stopped at 0 for a while, then playing from 0
};

struct Scenario {
    const char* name;
    float filterMode;
    float mix;
    float volumeSmooth;
    float filterSmooth;
    float factor;
    float shuffle;
    float cutoff;
    float resonance;
    Clock clock;
    double tempo;
    float sampleRate;
    int32_t blockSize;           // 0: cycle through kBlockCycle
    int32_t patternChangeBlock;  // block before which kPattern switches to pattern 3; -1 never
    int32_t modeSwitchBlock;     // block before which the filter mode becomes LP2; -1 never
    bool automateCutoff;         // the host moves kCutoff before every block
    int32_t seconds;
    bool replacing = false;      // processReplacing (with its noise) instead of process
    bool filterOff = false;      // Lumaslice Stereo's Filter switch off
};

constexpr int32_t kBlockCycle[] = {1, 17, 64, 333, 512, 1024, 5};

// clang-format off
constexpr Scenario kScenarios[] = {
    // name                 mode       mix    vsm   fsm   fact  shuf  cut   res   clock                  tempo  rate     blk  pat  sw  auto   s
    {"lp1-free",            kModeLP1,  1.0f,  0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.3f, Clock::FreeRunning,    120.0, 44100.f, 512, -1, -1, false, 2},
    {"hp1-free",            kModeHP1,  1.0f,  0.0f, 0.0f, 0.0f, 0.0f, 0.8f, 0.6f, Clock::FreeRunning,    120.0, 44100.f, 512, -1, -1, false, 2},
    {"lp2-free",            kModeLP2,  1.0f,  0.0f, 0.0f, 0.0f, 0.0f, 0.7f, 0.9f, Clock::FreeRunning,    120.0, 44100.f, 512, -1, -1, false, 2},
    {"hp2-free",            kModeHP2,  1.0f,  0.0f, 0.0f, 0.0f, 0.0f, 0.6f, 0.5f, Clock::FreeRunning,    120.0, 44100.f, 512, -1, -1, false, 2},
    {"band-free",           kModeBand, 1.0f,  0.0f, 0.0f, 0.0f, 0.0f, 0.9f, 0.7f, Clock::FreeRunning,    120.0, 44100.f, 512, -1, -1, false, 2},
    {"lp1-mix-half",        kModeLP1,  0.5f,  0.0f, 0.0f, 0.1f, 0.0f, 0.5f, 0.95f, Clock::FreeRunning,   120.0, 44100.f, 256, -1, -1, false, 2},
    {"shuffle-lp2",         kModeLP2,  1.0f,  0.0f, 0.0f, 0.2f, 0.6f, 0.8f, 0.4f, Clock::HostLocked,     133.5, 44100.f, 512, -1, -1, false, 3},
    {"shuffle-factor-max",  kModeHP1,  1.0f,  0.0f, 0.0f, 1.0f, 1.0f, 0.9f, 0.2f, Clock::HostLocked,     174.0, 48000.f, 300, -1, -1, false, 3},
    {"smooth-volume",       kModeLP1,  1.0f,  0.9f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, Clock::FreeRunning,    140.0, 44100.f, 128, -1, -1, false, 2},
    {"smooth-filter",       kModeHP2,  1.0f,  0.0f, 0.95f, 0.0f, 0.0f, 0.9f, 0.8f, Clock::FreeRunning,   140.0, 44100.f, 128, -1, -1, false, 2},
    {"smooth-both-band",    kModeBand, 0.8f,  0.5f, 0.5f, 0.3f, 0.3f, 0.7f, 0.6f, Clock::HostLocked,     98.0,  44100.f, 512, -1, -1, false, 3},
    {"no-time-info",        kModeLP2,  1.0f,  0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.9f, Clock::NoTimeInfo,     0.0,   44100.f, 512, -1, -1, false, 2},
    {"tempo-at-only",       kModeLP1,  1.0f,  0.0f, 0.0f, 0.0f, 0.4f, 0.9f, 0.7f, Clock::TempoAtOnly,    90.0,  44100.f, 512, -1, -1, false, 2},
    {"host-locked",         kModeLP1,  1.0f,  0.0f, 0.0f, 0.0f, 0.0f, 0.8f, 0.6f, Clock::HostLocked,     128.0, 44100.f, 512, -1, -1, false, 2},
    {"host-loop",           kModeLP2,  1.0f,  0.2f, 0.2f, 0.1f, 0.0f, 0.8f, 0.6f, Clock::HostLoop,       125.0, 44100.f, 441, -1, -1, false, 3},
    {"transport-start",     kModeHP1,  1.0f,  0.0f, 0.0f, 0.0f, 0.0f, 0.8f, 0.6f, Clock::TransportStart, 120.0, 44100.f, 512, -1, -1, false, 2},
    {"pattern-change",      kModeLP2,  1.0f,  0.0f, 0.0f, 0.0f, 0.0f, 0.9f, 0.7f, Clock::HostLocked,     120.0, 44100.f, 512, 60, -1, false, 2},
    {"mode-switch",         kModeLP1,  1.0f,  0.0f, 0.0f, 0.0f, 0.0f, 0.9f, 0.7f, Clock::FreeRunning,    120.0, 44100.f, 512, -1, 70, false, 2},
    {"cutoff-automation",   kModeHP2,  1.0f,  0.0f, 0.3f, 0.0f, 0.0f, 0.5f, 0.8f, Clock::HostLocked,     120.0, 44100.f, 64,  -1, -1, true,  2},
    {"block-1",             kModeLP2,  1.0f,  0.3f, 0.3f, 0.2f, 0.5f, 0.8f, 0.8f, Clock::HostLocked,     120.0, 44100.f, 1,   -1, -1, false, 1},
    {"block-4096",          kModeLP2,  1.0f,  0.3f, 0.3f, 0.2f, 0.5f, 0.8f, 0.8f, Clock::HostLocked,     120.0, 44100.f, 4096, -1, -1, false, 2},
    {"block-mixed",         kModeLP2,  1.0f,  0.3f, 0.3f, 0.2f, 0.5f, 0.8f, 0.8f, Clock::HostLocked,     120.0, 44100.f, 0,   30, 90, false, 2},
    // Replacing output adds the instance's own noise, the same on every target.
    {"replacing-lp1",       kModeLP1,  1.0f,  0.0f, 0.0f, 0.0f, 0.0f, 0.8f, 0.6f, Clock::FreeRunning,    120.0, 44100.f, 512, -1, -1, false, 2, true},
    {"replacing-dry",       kModeBand, 0.0f,  0.0f, 0.0f, 0.0f, 0.0f, 0.8f, 0.6f, Clock::HostLocked,     120.0, 44100.f, 256, -1, -1, false, 1, true},
    {"replacing-mixed",     kModeHP2,  0.7f,  0.4f, 0.4f, 0.3f, 0.5f, 0.7f, 0.7f, Clock::HostLoop,       131.0, 48000.f, 0,   40, 80, true,  2, true},
};

// Lumaslice Stereo's own: the filters and glides at other rates, the Filter switch.
constexpr Scenario kStereoScenarios[] = {
    {"stereo-lp1-22050",    kModeLP1,  1.0f,  0.2f, 0.2f, 0.2f, 0.3f, 0.9f, 0.8f, Clock::HostLocked,     120.0, 22050.f, 512, -1, -1, false, 2},
    {"stereo-lp2-96000",    kModeLP2,  1.0f,  0.2f, 0.2f, 0.2f, 0.3f, 0.8f, 0.8f, Clock::HostLocked,     120.0, 96000.f, 512, -1, -1, false, 2},
    {"stereo-band-192000",  kModeBand, 0.9f,  0.4f, 0.4f, 0.3f, 0.6f, 0.7f, 0.9f, Clock::HostLoop,       140.0, 192000.f, 0,  30, 70, true,  1},
    {"stereo-hp2-48000",    kModeHP2,  1.0f,  0.0f, 0.6f, 0.0f, 0.0f, 0.6f, 0.7f, Clock::TransportStart, 99.0,  48000.f, 777, -1, -1, false, 2},
    {"stereo-filter-off",   kModeLP2,  0.8f,  0.3f, 0.3f, 0.2f, 0.5f, 0.8f, 0.8f, Clock::HostLocked,     120.0, 44100.f, 0,   -1, -1, false, 2, true, true},
};
// clang-format on

// A fixed integer stream: the same numbers on every platform.
struct XorShift32 {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // In [-1, 1) in steps of 2^-15: exact in a float.
    float bipolar() { return static_cast<float>(static_cast<int32_t>(next() >> 16) - 32768) / 32768.0f; }
};

// Step values in 0..1 in steps of 1/64, so every value is exact.
float stepValue(uint32_t seed, int32_t element) {
    XorShift32 r{seed * 2654435761u + static_cast<uint32_t>(element) * 40503u + 1u};
    r.next();
    return static_cast<float>(r.next() % 65u) / 64.0f;
}

struct HostState {
    Clock clock = Clock::FreeRunning;
    double tempo = 120.0;
    VstTimeInfo info{};
};
HostState gHost;

intptr_t VSTCALLBACK hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    const bool timeInfo = gHost.clock != Clock::NoTimeInfo && gHost.clock != Clock::TempoAtOnly;
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterGetTime: return timeInfo ? reinterpret_cast<intptr_t>(&gHost.info) : 0;
        case audioMasterCanDo:
            return ptr && std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo") == 0 && timeInfo ? 1 : 0;
        case audioMasterTempoAt:
            return gHost.clock == Clock::TempoAtOnly ? static_cast<intptr_t>(gHost.tempo * 10000.0) : 0;
        case audioMasterGetProductString:
            if (ptr) std::memcpy(ptr, "same_samples", 13);
            return 1;
        default: return 0;
    }
}

// Sets what the host reports for the block that starts at rendered samples.
void updateTimeInfo(int64_t rendered, float sampleRate) {
    VstTimeInfo& t = gHost.info;
    t = VstTimeInfo{};
    t.sampleRate = sampleRate;
    t.tempo = gHost.tempo;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.flags = kVstTempoValid | kVstPpqPosValid;
    constexpr int64_t kSongStart = 1234567;
    const int64_t loopLength = static_cast<int64_t>(sampleRate) * 5 / 4;
    int64_t pos = 0;
    bool playing = true;
    switch (gHost.clock) {
        case Clock::NoTimeInfo:
        case Clock::TempoAtOnly:
        case Clock::FreeRunning: playing = false; break;
        case Clock::HostLocked: pos = kSongStart + rendered; break;
        case Clock::HostLoop: pos = rendered % loopLength; break;
        case Clock::TransportStart: {
            const int64_t start = static_cast<int64_t>(sampleRate) / 2;
            playing = rendered >= start;
            pos = playing ? rendered - start : 0;
            break;
        }
    }
    t.samplePos = static_cast<double>(pos);
    t.ppqPos = static_cast<double>(pos) * gHost.tempo / 60.0 / sampleRate;
    if (playing) t.flags |= kVstTransportPlaying;
}

uint64_t fnv1a(const std::vector<float>& a, const std::vector<float>& b) {
    uint64_t h = 14695981039346656037ull;
    for (const std::vector<float>* v : {&a, &b}) {
        for (float f : *v) {
            uint32_t bits;
            std::memcpy(&bits, &f, sizeof bits);
            for (int i = 0; i < 4; ++i) {
                h ^= (bits >> (8 * i)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    }
    return h;
}

using EntryProc = AEffect*(VSTCALLBACK*)(audioMasterCallback);

struct Plugin {
    void* library = nullptr;
    EntryProc entry = nullptr;

    bool load(const char* file) {
#if defined(_WIN32)
        HMODULE module = LoadLibraryA(file);
        library = module;
        if (module) entry = reinterpret_cast<EntryProc>(reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
#else
        library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        if (library) entry = reinterpret_cast<EntryProc>(dlsym(library, "VSTPluginMain"));
#endif
        return entry != nullptr;
    }
    // Whether the plug-in is Lumaslice Stereo, from an instance's ID.
    bool isStereo() const {
        gHost = HostState{};
        AEffect* e = entry(hostCallback);
        if (!e) return false;
        const bool stereo = e->uniqueID == kStereoId;
        e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
        return stereo;
    }
    // The module stays loaded until the process ends, as in a host: the leak
    // checker that runs at exit must still find its code.
};

intptr_t dispatch(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                  float opt = 0.0f) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

struct Result {
    uint64_t hash = 0;
    int64_t samples = 0;
    std::string problem;
    std::vector<float> out0, out1;
};

Result render(EntryProc entry, const Scenario& s) {
    Result result;
    gHost = HostState{};
    gHost.clock = s.clock;
    gHost.tempo = s.tempo;
    updateTimeInfo(0, s.sampleRate);

    AEffect* e = entry(hostCallback);
    if (!e || e->magic != kEffectMagic) {
        result.problem = "no effect";
        return result;
    }
    const int32_t maxBlock = 4096;
    dispatch(e, effOpen);
    dispatch(e, effSetSampleRate, 0, 0, nullptr, s.sampleRate);
    dispatch(e, effSetBlockSize, 0, maxBlock);
    dispatch(e, effSetProgram, 0, 0);

    // Every value the scenario depends on is set here, so the factory bank
    // (present or not) cannot change the result.
    uint32_t seed = 2166136261u;
    for (const char* c = s.name; *c; ++c) seed = (seed ^ static_cast<unsigned char>(*c)) * 16777619u;
    e->setParameter(e, kPatternIndex, kPatternValue0);
    for (int32_t i = kStoredStep0Index; i < kHostParamCount; ++i) e->setParameter(e, i, stepValue(seed, i));
    for (int32_t k = 0; k < kStepsPerPatternCount; ++k)
        e->setParameter(e, kWorkingStep0 + k, stepValue(seed, kStoredStep0Index + k));
    e->setParameter(e, kMixIndex, s.mix);
    e->setParameter(e, kVolumeSmoothIndex, s.volumeSmooth);
    e->setParameter(e, kFilterSmoothIndex, s.filterSmooth);
    e->setParameter(e, kFactorIndex, s.factor);
    e->setParameter(e, kShuffleIndex, s.shuffle);
    e->setParameter(e, kCutoffIndex, s.cutoff);
    e->setParameter(e, kResonanceIndex, s.resonance);
    e->setParameter(e, kFilterModeIndex, s.filterMode);
    const bool stereo = e->uniqueID == kStereoId;
    if (stereo) e->setParameter(e, kFilterSwitchIndex, s.filterOff ? 0.0f : 1.0f);
    dispatch(e, effMainsChanged, 0, 1);
    dispatch(e, effStartProcess);

    const int64_t total = static_cast<int64_t>(s.sampleRate) * s.seconds;
    std::vector<float> in0(static_cast<size_t>(total)), in1(static_cast<size_t>(total));
    result.out0.resize(static_cast<size_t>(total));
    result.out1.resize(static_cast<size_t>(total));
    XorShift32 noise{0x9e3779b9u ^ seed};
    for (int64_t i = 0; i < total; ++i) {
        // Noise plus a saw, with a loud stretch that drives the clipper.
        const float saw = static_cast<float>(i % 200) / 100.0f - 1.0f;
        const float loud = (i / 20000) % 3 == 2 ? 1.75f : 0.5f;
        in0[static_cast<size_t>(i)] = (noise.bipolar() * 0.5f + saw * 0.5f) * loud;
        in1[static_cast<size_t>(i)] = noise.bipolar();
        // Accumulating output adds to what is there.
        result.out0[static_cast<size_t>(i)] = static_cast<float>(i % 64) / 256.0f;
        result.out1[static_cast<size_t>(i)] = static_cast<float>(i % 50) / 128.0f - 0.25f;
    }
    const std::vector<float> out1Before = result.out1;

    int64_t rendered = 0;
    int32_t block = 0;
    while (rendered < total) {
        int32_t n = s.blockSize > 0 ? s.blockSize
                                    : kBlockCycle[block % static_cast<int32_t>(std::size(kBlockCycle))];
        if (n > total - rendered) n = static_cast<int32_t>(total - rendered);
        if (block == s.patternChangeBlock) e->setParameter(e, kPatternIndex, kPatternValue3);
        if (block == s.modeSwitchBlock) e->setParameter(e, kFilterModeIndex, kModeLP2);
        if (s.automateCutoff) e->setParameter(e, kCutoffIndex, static_cast<float>(block % 97) / 96.0f);
        updateTimeInfo(rendered, s.sampleRate);
        float* inputs[2] = {in0.data() + rendered, in1.data() + rendered};
        float* outputs[2] = {result.out0.data() + rendered, result.out1.data() + rendered};
        (s.replacing ? e->processReplacing : e->process)(e, inputs, outputs, n);
        rendered += n;
        ++block;
    }
    dispatch(e, effStopProcess);
    dispatch(e, effMainsChanged, 0, 0);
    dispatch(e, effClose);

    for (const std::vector<float>* out : {&result.out0, &result.out1}) {
        for (float f : *out) {
            if (!std::isfinite(f)) {
                result.problem = "non-finite output";
                break;
            }
        }
    }
    if (stereo) {
        if (result.out1 == out1Before) result.problem = "the second channel was not processed";
    } else if (s.replacing) {
        for (float f : result.out1)
            if (f != 0.0f) {
                result.problem = "replacing output left the second channel not silent";
                break;
            }
    } else if (result.out1 != out1Before) {
        result.problem = "accumulating output changed the second channel";
    }
    result.samples = total;
    result.hash = fnv1a(result.out0, result.out1);
    return result;
}

bool writeRaw(const std::string& file, const Result& r) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(r.out0.data(), sizeof(float), r.out0.size(), f) == r.out0.size() &&
              std::fwrite(r.out1.data(), sizeof(float), r.out1.size(), f) == r.out1.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string plugin = LUMASLICE_PLUGIN_FILE;
    std::string dumpDir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--plugin" && i + 1 < argc) plugin = argv[++i];
        else if (a == "--dump" && i + 1 < argc) dumpDir = argv[++i];
        else {
            std::fprintf(stderr, "usage: same_samples [--plugin FILE] [--dump DIR]\n");
            return 2;
        }
    }
    Plugin p;
    if (!p.load(plugin.c_str())) {
        std::fprintf(stderr, "same_samples: cannot load %s\n", plugin.c_str());
        return 1;
    }
    int status = 0;
    std::vector<uint64_t> seen;
    std::vector<const Scenario*> scenarios;
    for (const Scenario& s : kScenarios) scenarios.push_back(&s);
    if (p.isStereo())
        for (const Scenario& s : kStereoScenarios) scenarios.push_back(&s);
    for (const Scenario* scenario : scenarios) {
        const Scenario& s = *scenario;
        const Result r = render(p.entry, s);
        std::printf("%-20s %016llx %lld\n", s.name, static_cast<unsigned long long>(r.hash),
                    static_cast<long long>(r.samples));
        if (!r.problem.empty()) {
            std::fprintf(stderr, "same_samples: %s: %s\n", s.name, r.problem.c_str());
            status = 1;
        }
        // Two scenarios with one result mean a setting had no effect: the
        // scenario would not test what its name says.
        for (uint64_t h : seen) {
            if (h == r.hash) {
                std::fprintf(stderr, "same_samples: %s renders like an earlier scenario\n", s.name);
                status = 1;
            }
        }
        seen.push_back(r.hash);
        if (!dumpDir.empty() && !writeRaw(dumpDir + "/" + s.name + ".f32", r)) {
            std::fprintf(stderr, "same_samples: cannot write %s/%s.f32\n", dumpDir.c_str(), s.name);
            status = 1;
        }
    }
    std::fflush(stdout);
    return status;
}
