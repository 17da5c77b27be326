// The host side of the VST 2 interface: one PluginInstance per plug-in
// instance, answering its callbacks as the chosen host profile says, and the
// transport that gives every audio block its time information.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "tools/lumaslice/plugin_library.h"
#include "vst/aeffect.h"

// What the host answers about itself. The presets let every host path of a
// plug-in be heard: a full host, one named "Buzz", one without time info.
struct HostProfile {
    std::string product = "lumaslice";  // empty: the host supplies no product string
    std::string vendor = "Lumaslice";
    int32_t vstVersion = 2400;
    bool timeInfo = true;  // answer audioMasterGetTime
    bool tempoAt = true;   // answer audioMasterTempoAt
    std::map<std::string, int32_t> canDo;  // answers of audioMasterCanDo; others are 0

    static HostProfile named(const std::string& name);  // throws UsageError
    static const char* namesHelp();
    int32_t canDoAnswer(const std::string& what) const;
};

// Tempo, metre and song position of a render, in samples.
struct Transport {
    double sampleRate = 44100.0;
    double tempo = 120.0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
    double start = 0.0;  // song position of the first frame
    bool playing = true;
    double loopStart = 0.0;  // loop region [loopStart, loopEnd), active when loopEnd > loopStart
    double loopEnd = 0.0;

    double samplesPerQuarter() const { return sampleRate * 60.0 / tempo; }
    // Whole quarter notes in a bar of the time signature (3 in 6/8), at least 1.
    int32_t quartersPerBar() const { return std::max(1, timeSigNumerator * 4 / std::max(1, timeSigDenominator)); }
    bool looping() const { return playing && loopEnd > loopStart; }
    // Song position after `frames` frames of playback.
    double positionAfter(int64_t frames) const;
    // Frames from there to the loop end, or -1 when no loop end lies ahead.
    int64_t framesToLoopEnd(int64_t frames) const;
    VstTimeInfo timeInfoAfter(int64_t frames, bool first) const;
};

class PluginInstance {
public:
    // Creates and opens an instance; throws ToolError when the plug-in refuses.
    // The transport gives the sample rate and the tempo that the plug-in may
    // ask for while it is being constructed.
    PluginInstance(std::shared_ptr<PluginLibrary> library, HostProfile profile, const Transport& transport = Transport{});
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    AEffect* effect() const { return effect_; }
    const HostProfile& profile() const { return profile_; }
    // Either edition of Lumaslice: the same parameter layout, the tool's aliases and picture.
    bool isOurs() const;
    bool isClassic() const;
    // The Stereo edition: two channels, every sample's step from the quarter-note position.
    bool isStereoEdition() const;

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    void setParameter(int32_t index, float value) { effect_->setParameter(effect_, index, value); }
    float getParameter(int32_t index) const { return effect_->getParameter(effect_, index); }
    // Text requests with a generous, always terminated buffer.
    std::string text(int32_t opcode, int32_t index = 0);
    std::string paramName(int32_t index) { return text(effGetParamName, index); }
    std::string paramLabel(int32_t index) { return text(effGetParamLabel, index); }
    std::string paramDisplay(int32_t index) { return text(effGetParamDisplay, index); }
    std::string programName() { return text(effGetProgramName); }

    void setSampleRate(double rate);
    void setBlockSize(int32_t frames);
    void resume();   // mains on and start processing
    void suspend();  // stop processing and mains off
    bool resumed() const { return resumed_; }

    // The time information the next blocks see; call before process.
    void setTimeInfo(const VstTimeInfo& info) { timeInfo_ = info; }
    void process(float** inputs, float** outputs, int32_t frames, bool replacing);

    int64_t automateCount() const { return automateCount_.load(std::memory_order_relaxed); }

    // Host callback; public so that the entry can be given it.
    static intptr_t VSTCALLBACK callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                         float opt);

private:
    intptr_t answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    std::shared_ptr<PluginLibrary> library_;
    HostProfile profile_;
    AEffect* effect_ = nullptr;
    bool resumed_ = false;
    VstTimeInfo timeInfo_{};
    std::atomic<double> sampleRate_{44100.0};
    std::atomic<int32_t> blockSize_{512};
    std::atomic<int64_t> automateCount_{0};
};

constexpr int32_t kLumasliceId = fourCharCode('Q', 'L', 'S', 'L');
constexpr int32_t kLumasliceStereoId = fourCharCode('Q', 'L', 'S', '2');

// The four characters of a unique ID, unprintable ones as '.'.
std::string fourCharText(int32_t id);
