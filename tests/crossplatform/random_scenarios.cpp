// Renders many random scenarios through the built plug-in, the way a host
// drives it, and prints one FNV-1a hash of the output's float bits per
// scenario. The listing is compared with one recorded from an earlier build
// (random_scenarios.expected): a rewrite of the audio path must keep every
// sample, including the odd ones that a few fixed scenarios never reach
// (values out of range or not finite, denormal input, overlapping buffers,
// zero-length blocks, program and pattern changes between blocks).
//
// Each line: index, hash, and the classes of odd input the scenario used
// (N non-finite values, H huge values, D denormal input, I non-finite input;
// '-' none), so an intended change of behaviour for one class shows as
// changed lines of that class only.
//
// Usage: random_scenarios [--plugin FILE] [--count N] [--first K]
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "vst/aeffect.h"

namespace {

// Host-visible layout of the classic edition, as an outside host sees it.
constexpr int32_t kGlobalCount = 9;
constexpr int32_t kPatternParam = 7;
constexpr int32_t kWorkingStep0 = 32;
constexpr int32_t kHostParamCount = 559;
constexpr int32_t kProgramCount = 30;
constexpr int32_t kMaxBlock = 4096;

struct SplitMix64 {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    bool chance(uint32_t percent) { return below(100) < percent; }
    // k / 2^24 over [0, 1]: exact in a float.
    float unit() { return static_cast<float>(below((1u << 24) + 1)) / 16777216.0f; }
    float bipolar() { return unit() * 2.0f - 1.0f; }
};

enum Odd : unsigned { kNonFinite = 1, kHuge = 2, kDenormalInput = 4, kNonFiniteInput = 8 };

// A parameter value: mostly in range, sometimes beyond it; in a wild
// scenario also huge or not finite now and then.
float randomValue(SplitMix64& r, unsigned& odd, bool wild) {
    const uint32_t kind = r.below(100);
    if (kind < 80 || (!wild && kind >= 92)) return r.unit();
    if (kind < 92) return r.unit() * 6.0f - 2.5f;
    if (kind < 96) {
        odd |= kHuge;
        const float huge[] = {1e30f, -1e30f, 3e38f, -3e38f, 1e7f, -1e7f};
        return huge[r.below(6)];
    }
    odd |= kNonFinite;
    const float special[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    return special[r.below(3)];
}

enum class Clock { None, TempoAt, Free, Locked, Loop, Jumps, Start };

struct HostState {
    Clock clock = Clock::Free;
    double tempo = 120.0;
    VstTimeInfo info{};
    bool buzz = false;
};
HostState gHost;

intptr_t VSTCALLBACK hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    const bool timeInfo = gHost.clock != Clock::None && gHost.clock != Clock::TempoAt;
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterGetTime: return timeInfo ? reinterpret_cast<intptr_t>(&gHost.info) : 0;
        case audioMasterCanDo:
            return ptr && std::strcmp(static_cast<const char*>(ptr), "sendVstTimeInfo") == 0 && timeInfo ? 1 : 0;
        case audioMasterTempoAt: {
            if (gHost.clock != Clock::TempoAt || !std::isfinite(gHost.tempo)) return 0;
            const double t = gHost.tempo * 10000.0;
            return std::fabs(t) < 2e9 ? static_cast<intptr_t>(t) : 0;
        }
        case audioMasterGetProductString: {
            const char* name = gHost.buzz ? "Buzz" : "random_scenarios";
            if (ptr) std::memcpy(ptr, name, std::strlen(name) + 1);
            return 1;
        }
        default: return 0;
    }
}

struct Scenario {
    unsigned odd = 0;
    float sampleRate = 44100.0f;
    int64_t frames = 0;
    bool replacing = false;
    int layout = 0;  // 0 separate, 1 in place, 2 one buffer for both inputs, 3 output overlapping the input
    int32_t fixedBlock = 0;  // 0: random sizes
    int64_t loopLength = 0;
};

// Every NaN hashes alike: which NaN an operation returns depends on the
// order of its operands, which a compiler may swap.
uint64_t fnv1a(uint64_t h, const float* data, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        uint32_t bits = 0x7fc00000u;
        if (!std::isnan(data[k])) std::memcpy(&bits, &data[k], sizeof bits);
        for (int i = 0; i < 4; ++i) {
            h ^= (bits >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

void updateTimeInfo(SplitMix64& r, const Scenario& s, int64_t rendered, int64_t& jumpBase) {
    VstTimeInfo& t = gHost.info;
    t = VstTimeInfo{};
    t.sampleRate = s.sampleRate;
    t.tempo = gHost.tempo;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.flags = kVstTempoValid | kVstPpqPosValid;
    double pos = 0.0;
    bool playing = true;
    switch (gHost.clock) {
        case Clock::None:
        case Clock::TempoAt:
        case Clock::Free: playing = false; break;
        case Clock::Locked: pos = 777777.0 + static_cast<double>(rendered); break;
        case Clock::Loop: pos = static_cast<double>(rendered % s.loopLength); break;
        case Clock::Jumps:
            if (r.chance(10)) {
                const double odd[] = {-123456.0, 5e9, -5e18, 1e300, std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(), 0.0, 4410.5};
                jumpBase = static_cast<int64_t>(r.below(1000000));
                if (r.chance(30)) {
                    t.samplePos = odd[r.below(8)];
                    t.flags |= kVstTransportPlaying;
                    return;
                }
            }
            pos = static_cast<double>(jumpBase + rendered);
            playing = r.chance(90);
            break;
        case Clock::Start: {
            const int64_t start = s.frames / 3;
            playing = rendered >= start;
            pos = playing ? static_cast<double>(rendered - start) : 0.0;
            break;
        }
    }
    t.samplePos = pos;
    t.ppqPos = pos * gHost.tempo / 60.0 / s.sampleRate;
    if (playing) t.flags |= kVstTransportPlaying;
    if (r.chance(3)) t.flags &= ~kVstTempoValid;
}

using EntryProc = AEffect*(VSTCALLBACK*)(audioMasterCallback);

intptr_t dispatch(AEffect* e, int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                  float opt = 0.0f) {
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

void setRandomGlobals(AEffect* e, SplitMix64& r, unsigned& odd, bool wild) {
    for (int32_t i = 0; i < kGlobalCount; ++i) {
        if (i == kPatternParam) continue;
        // Shuffle and smoothing are often off in real programs.
        const bool zero = (i == 1 || i == 2 || i == 4) && r.chance(30);
        e->setParameter(e, i, zero ? 0.0f : randomValue(r, odd, wild));
    }
}

uint64_t render(EntryProc entry, uint64_t seed, unsigned& oddOut) {
    SplitMix64 r{seed};
    Scenario s;
    const float rates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f, 192000.0f, 8000.0f, 44100.0f, 0.0f};
    s.sampleRate = rates[r.below(r.chance(98) ? 7 : 8)];
    s.frames = 1 + r.below(r.chance(80) ? 12000 : 60000);
    s.replacing = r.chance(50);
    s.layout = static_cast<int>(r.below(4));
    s.fixedBlock = r.chance(50) ? static_cast<int32_t>(1 + r.below(r.chance(50) ? 64 : kMaxBlock)) : 0;
    s.loopLength = 1 + r.below(100000);

    gHost = HostState{};
    gHost.clock = static_cast<Clock>(r.below(7));
    gHost.buzz = r.chance(5);
    gHost.tempo = 20.0 + r.below(280000) / 1000.0;
    if (r.chance(3)) {
        const double odd[] = {0.0, -120.0, 1e40, std::numeric_limits<double>::quiet_NaN(), 1e-3};
        gHost.tempo = odd[r.below(5)];
    }

    AEffect* e = entry(hostCallback);
    if (!e || e->magic != kEffectMagic) return 0;
    dispatch(e, effOpen);
    dispatch(e, effSetSampleRate, 0, 0, nullptr, s.sampleRate);
    dispatch(e, effSetBlockSize, 0, kMaxBlock);
    const int32_t program = static_cast<int32_t>(r.below(kProgramCount));
    dispatch(e, effSetProgram, 0, program);

    // Every value is set, so the factory bank (present or not) cannot change the result.
    unsigned odd = 0;
    const bool wild = r.chance(25);
    e->setParameter(e, kPatternParam, 0.0f);
    for (int32_t i = kWorkingStep0; i < kHostParamCount; ++i)
        e->setParameter(e, i, r.chance(99) ? r.unit() : randomValue(r, odd, wild));
    setRandomGlobals(e, r, odd, wild);
    dispatch(e, effMainsChanged, 0, 1);
    dispatch(e, effStartProcess);

    const size_t n = static_cast<size_t>(s.frames);
    const size_t pad = 64;
    std::vector<float> a(n + 2 * pad), b(n + 2 * pad), c(n + 2 * pad), d(n + 2 * pad);
    const bool denormals = r.chance(5), specials = r.chance(3);
    for (size_t i = 0; i < a.size(); ++i) {
        // One draw per statement: the order of operands is the compiler's choice.
        const float level = r.bipolar();
        a[i] = level * (r.chance(5) ? 2.0f : 0.7f);
        b[i] = r.bipolar();
        c[i] = static_cast<float>(i % 64) / 256.0f;
        d[i] = static_cast<float>(i % 50) / 128.0f - 0.25f;
        if (denormals && r.chance(20)) {
            a[i] = static_cast<float>(1 + r.below(1000)) * 1e-41f;
            odd |= kDenormalInput;
        }
        if (specials && r.chance(1)) {
            const float special[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), 1e30f};
            a[i] = special[r.below(4)];
            odd |= kNonFiniteInput;
        }
    }

    int64_t rendered = 0, jumpBase = 0;
    while (rendered < s.frames) {
        int32_t len = s.fixedBlock > 0 ? s.fixedBlock : static_cast<int32_t>(r.below(r.chance(50) ? 33 : kMaxBlock + 1));
        if (len > s.frames - rendered) len = static_cast<int32_t>(s.frames - rendered);
        // Between blocks, as automation and editors do.
        if (r.chance(8)) {
            const auto index = static_cast<int32_t>(r.below(kGlobalCount));
            e->setParameter(e, index, randomValue(r, odd, wild));
        }
        if (r.chance(4)) {
            const auto index = kWorkingStep0 + static_cast<int32_t>(r.below(48));
            e->setParameter(e, index, r.unit());
        }
        if (r.chance(2)) e->setParameter(e, kPatternParam, r.unit());
        if (r.chance(1)) dispatch(e, effSetProgram, 0, static_cast<intptr_t>(r.below(kProgramCount)));
        if (r.chance(1)) setRandomGlobals(e, r, odd, wild);
        updateTimeInfo(r, s, rendered, jumpBase);

        const size_t at = pad + static_cast<size_t>(rendered);
        float* in0 = a.data() + at;
        float* in1 = s.layout == 2 ? in0 : b.data() + at;
        float* out0 = s.layout == 1 ? in0 : s.layout == 3 ? a.data() + at + 3 : c.data() + at;
        float* out1 = d.data() + at;
        float* inputs[2] = {in0, in1};
        float* outputs[2] = {out0, out1};
        (s.replacing ? e->processReplacing : e->process)(e, inputs, outputs, len);
        rendered += len;
    }
    dispatch(e, effStopProcess);
    dispatch(e, effMainsChanged, 0, 0);
    dispatch(e, effClose);

    uint64_t h = 14695981039346656037ull;
    for (const std::vector<float>* v : {&a, &c, &d}) h = fnv1a(h, v->data(), v->size());
    oddOut = odd;
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    std::string plugin = LUMASLICE_PLUGIN_FILE;
    long first = 0, count = 3000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--plugin" && i + 1 < argc) plugin = argv[++i];
        else if (arg == "--count" && i + 1 < argc) count = std::strtol(argv[++i], nullptr, 10);
        else if (arg == "--first" && i + 1 < argc) first = std::strtol(argv[++i], nullptr, 10);
        else {
            std::fprintf(stderr, "usage: random_scenarios [--plugin FILE] [--count N] [--first K]\n");
            return 2;
        }
    }
    EntryProc entry = nullptr;
#if defined(_WIN32)
    HMODULE module = LoadLibraryA(plugin.c_str());
    if (module) entry = reinterpret_cast<EntryProc>(reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
#else
    // Stays loaded until the process ends, as in a host.
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library) entry = reinterpret_cast<EntryProc>(dlsym(library, "VSTPluginMain"));
#endif
    if (!entry) {
        std::fprintf(stderr, "random_scenarios: cannot load %s\n", plugin.c_str());
        return 1;
    }
    for (long k = first; k < first + count; ++k) {
        unsigned odd = 0;
        const uint64_t h = render(entry, 0x5eed0000ull + static_cast<uint64_t>(k), odd);
        char classes[5] = {};
        int c = 0;
        if (odd & kNonFinite) classes[c++] = 'N';
        if (odd & kHuge) classes[c++] = 'H';
        if (odd & kDenormalInput) classes[c++] = 'D';
        if (odd & kNonFiniteInput) classes[c++] = 'I';
        if (c == 0) classes[0] = '-';
        std::printf("%05ld %016llx %s\n", k, static_cast<unsigned long long>(h), classes);
    }
    return 0;
}
