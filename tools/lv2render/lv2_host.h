// A small LV2 host over lilv: one instance of a plug-in with stereo audio,
// an atom input and output, control ports by symbol, presets and state. The
// render tool and the LV2 tests drive plug-ins through it as a host would.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class Lv2HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// URIs to numbers, both ways, as urid:map and urid:unmap give them.
class UridMap {
public:
    UridMap();
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid) const;
    LV2_URID_Map* mapFeature() { return &map_; }
    LV2_URID_Unmap* unmapFeature() { return &unmap_; }

private:
    std::map<std::string, LV2_URID, std::less<>> ids_;  // found by view: no allocation for a known URI
    std::vector<std::string> uris_;
    LV2_URID_Map map_{};
    LV2_URID_Unmap unmap_{};
};

class Lv2Host {
public:
    // Loads every bundle on LV2_PATH (lilv's default path without it).
    Lv2Host(const std::string& pluginUri, double sampleRate, uint32_t maxBlock = 4096);
    ~Lv2Host();
    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    LilvWorld* world() { return world_; }
    const LilvPlugin* plugin() const { return plugin_; }
    LilvInstance* instance() { return instance_; }
    UridMap& urids() { return urids_; }

    // A control port's value by symbol; throws for a symbol the plug-in lacks.
    void setControl(const std::string& symbol, float value);
    float control(const std::string& symbol) const;

    // Atoms for the next block's atom input, at the frame given.
    LV2_Atom_Forge& beginMessage(int64_t frame);
    void endMessage();
    void sendSetFloat(const char* property, float value, int64_t frame = 0);
    void sendSetInt(const char* property, int32_t value, int64_t frame = 0);
    void sendSetString(const char* property, const std::string& value, int64_t frame = 0);
    void sendSetFloats(const char* property, const std::vector<float>& values, int64_t frame = 0);
    void sendGet(const char* property = nullptr, int64_t frame = 0);
    // A time:Position with bar, barBeat, beatsPerBar 4, beatUnit 4, tempo and speed.
    void sendPosition(int64_t bar, float barBeat, float beatsPerMinute, float speed, int64_t frame = 0);

    // One block of frames (at most maxBlock) from the two inputs to the two outputs.
    void run(const float* left, const float* right, float* outLeft, float* outRight, uint32_t frames);
    // What the atom output held after the last block.
    const LV2_Atom_Sequence* notifications() const {
        return reinterpret_cast<const LV2_Atom_Sequence*>(notify_.data());
    }

    // The preset's port values and state, as a host's preset menu applies them.
    void applyPreset(const std::string& presetUri);
    // lilv's own state: made from the instance, restored into it.
    LilvState* saveState(const std::string& folder = "");
    void restoreState(const LilvState* state);

private:
    struct ControlPort {
        uint32_t index;
        float value;
    };
    static void setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);
    static const void* getPortValue(const char* symbol, void* self, uint32_t* size, uint32_t* type);

    UridMap urids_;
    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    LilvInstance* instance_ = nullptr;
    double rate_;
    uint32_t maxBlock_;
    std::map<std::string, ControlPort> controls_;
    std::vector<uint64_t> control_;  // the atom input, 8-byte aligned
    std::vector<uint64_t> notify_;
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame sequenceFrame_{};
    LV2_Atom_Forge_Frame messageFrame_{};
    bool sequenceOpen_ = false;
    std::vector<float> silence_;
    std::vector<float> scratch_;
    uint32_t audioIn_[2] = {UINT32_MAX, UINT32_MAX};
    uint32_t audioOut_[2] = {UINT32_MAX, UINT32_MAX};
    uint32_t atomIn_ = UINT32_MAX;
    uint32_t atomOut_ = UINT32_MAX;
};
