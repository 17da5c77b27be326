/*
 * Runs one LV2 plug-in through lilv: finds it by URI, instantiates it, connects its ports and
 * moves messages, control values and state in and out. The send methods append to one input
 * sequence, which the first message after a block opens and run() closes, plays and empties.
 * Control ports point straight at the floats in controls_, so setControl, a restored state and the
 * plug-in's own outputs meet there. One URID map serves the plug-in, the forge and the state
 * calls, so a number stands for the same URI in all of them.
 */
#include "tools/lv2render/lv2_host.h"

#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// Size of the input and of the notify buffer alike. Both are allocated as uint64_t, 65536 / 8 =
// 8192 elements, which gives the 8-byte alignment that atoms need.
constexpr size_t kAtomBufferBytes = 64 * 1024;

// For nodes made with lilv_new_uri, which the caller owns. Nodes that lilv merely lends, such as a
// port's symbol, must not be wrapped in this.
struct NodeDeleter {
    void operator()(LilvNode* n) const { lilv_node_free(n); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

}  // namespace

// The handles hold this object's address, so it must stay where it is while anyone uses the
// features: a copy or a move would leave the callbacks pointing at the old one. Lambdas without
// captures can serve as the C function pointers LV2 expects.
UridMap::UridMap() {
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->map(uri); };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<UridMap*>(h)->unmap(u); };
}

// Gives a known URI its old number and a new one the next, starting at 1 because LV2 reserves 0
// for "no URID". The first URI gets 1 and sits at uris_[0]; unmap relies on that offset.
LV2_URID UridMap::map(const char* uri) {
    if (auto it = ids_.find(std::string_view(uri)); it != ids_.end()) return it->second;
    const auto id = static_cast<LV2_URID>(uris_.size() + 1);
    ids_.emplace(uri, id);
    uris_.push_back(uri);
    return id;
}

// Returns nullptr for 0 and for numbers not handed out yet.
const char* UridMap::unmap(LV2_URID urid) const {
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1].c_str() : nullptr;
}

// The order matters: the buffers get their final size before ports are pointed at them, and the
// ports are connected before the instance is activated. The audio ports are left to run(), which
// receives their buffers. Throws Lv2HostError when the plug-in is not found or does not
// instantiate.
Lv2Host::Lv2Host(const std::string& pluginUri, double sampleRate, uint32_t maxBlock)
    : rate_(sampleRate), maxBlock_(maxBlock) {
    world_ = lilv_world_new();
    lilv_world_load_all(world_);
    Node uri(lilv_new_uri(world_, pluginUri.c_str()));
    plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), uri.get());
    if (!plugin_) throw Lv2HostError("no LV2 plug-in " + pluginUri + " on the LV2 path");

    const LV2_Feature mapFeature{LV2_URID__map, urids_.mapFeature()};
    const LV2_Feature unmapFeature{LV2_URID__unmap, urids_.unmapFeature()};
    // LV2 wants the list to end in a null pointer.
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, nullptr};
    instance_ = lilv_plugin_instantiate(plugin_, sampleRate, features);
    if (!instance_) throw Lv2HostError("the plug-in " + pluginUri + " did not instantiate");

    // Both are as long as the largest block, since run() uses them in place of null audio
    // pointers.
    silence_.assign(maxBlock, 0.0f);
    scratch_.assign(maxBlock, 0.0f);
    control_.assign(kAtomBufferBytes / sizeof(uint64_t), 0);
    notify_.assign(kAtomBufferBytes / sizeof(uint64_t), 0);
    lv2_atom_forge_init(&forge_, urids_.mapFeature());

    Node audio(lilv_new_uri(world_, LV2_CORE__AudioPort));
    Node controlClass(lilv_new_uri(world_, LV2_CORE__ControlPort));
    Node atom(lilv_new_uri(world_, LV2_ATOM__AtomPort));
    Node input(lilv_new_uri(world_, LV2_CORE__InputPort));
    int audioIns = 0;
    int audioOuts = 0;
    const uint32_t n = lilv_plugin_get_num_ports(plugin_);
    std::vector<float> defaults(n), minimum(n), maximum(n);
    // lilv reports NaN where a port states no value, hence the test for it when the control ports
    // are recorded.
    lilv_plugin_get_port_ranges_float(plugin_, minimum.data(), maximum.data(), defaults.data());
    for (uint32_t i = 0; i < n; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
        const bool in = lilv_port_is_a(plugin_, port, input.get());
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin_, port));
        if (lilv_port_is_a(plugin_, port, audio.get())) {
            // The first two audio ports of each direction become left and right, in the order of
            // their indexes. A mono plug-in leaves the second slot unfilled, and run() skips slots
            // that read UINT32_MAX.
            if (in && audioIns < 2) audioIn_[audioIns++] = i;
            else if (!in && audioOuts < 2) audioOut_[audioOuts++] = i;
        } else if (lilv_port_is_a(plugin_, port, atom.get())) {
            if (in && atomIn_ == UINT32_MAX) atomIn_ = i;
            else if (!in && atomOut_ == UINT32_MAX) atomOut_ = i;
        } else if (lilv_port_is_a(plugin_, port, controlClass.get())) {
            // Inputs and outputs are both kept here by symbol, so control() can also read what the
            // plug-in writes, such as a step display.
            controls_[symbol] = ControlPort{i, std::isnan(defaults[i]) ? 0.0f : defaults[i]};
        }
    }
    // The map does not move its values, so the ports may point into it.
    for (auto& [symbol, c] : controls_) lilv_instance_connect_port(instance_, c.index, &c.value);
    // Connected once for the host's lifetime, so these two vectors must not be resized from here
    // on.
    if (atomIn_ != UINT32_MAX) lilv_instance_connect_port(instance_, atomIn_, control_.data());
    if (atomOut_ != UINT32_MAX) lilv_instance_connect_port(instance_, atomOut_, notify_.data());
    // An empty input sequence until the first message.
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(control_.data());
    // An atom's size leaves out its own header, so an empty sequence has the size of the sequence
    // body alone, 8 bytes, and not 0.
    seq->atom = {sizeof(LV2_Atom_Sequence_Body), urids_.map(LV2_ATOM__Sequence)};
    seq->body = {0, 0};
    lilv_instance_activate(instance_);
}

// Goes backwards through the constructor: the instance is deactivated, then freed, and the world
// goes last because the plug-in's description belongs to it.
Lv2Host::~Lv2Host() {
    if (instance_) {
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
    lilv_world_free(world_);
}

// The port is connected to this float, so the plug-in sees the value at its next run(). The value
// is not held to the port's range.
void Lv2Host::setControl(const std::string& symbol, float value) {
    auto it = controls_.find(symbol);
    if (it == controls_.end()) throw Lv2HostError("the plug-in has no control port '" + symbol + "'");
    it->second.value = value;
}

// For an output port this is what the plug-in last wrote, or the port's default before the first
// run().
float Lv2Host::control(const std::string& symbol) const {
    auto it = controls_.find(symbol);
    if (it == controls_.end()) throw Lv2HostError("the plug-in has no control port '" + symbol + "'");
    return it->second.value;
}

// Opens the sequence at the start of the buffer if no message is waiting, then stamps the next
// event. The caller must write exactly one atom afterwards. `frame` counts from the start of the
// coming block, and messages have to be sent in rising order of frame, since LV2 expects sorted
// events and the forge does not sort them.
LV2_Atom_Forge& Lv2Host::beginMessage(int64_t frame) {
    if (!sequenceOpen_) {
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(control_.data()), kAtomBufferBytes);
        lv2_atom_forge_sequence_head(&forge_, &sequenceFrame_, 0);
        sequenceOpen_ = true;
    }
    lv2_atom_forge_frame_time(&forge_, frame);
    return forge_;
}

// Nothing to close for a single message: the sequence stays open for more until run() pops it.
void Lv2Host::endMessage() {}

namespace {
// Writes a patch:Set up to the key of its value and leaves the object open. The caller has to add
// one value atom and then pop `frame`.
void setHead(LV2_Atom_Forge& f, LV2_Atom_Forge_Frame& frame, UridMap& u, const char* property) {
    lv2_atom_forge_object(&f, &frame, 0, u.map(LV2_PATCH__Set));
    lv2_atom_forge_key(&f, u.map(LV2_PATCH__property));
    lv2_atom_forge_urid(&f, u.map(property));
    lv2_atom_forge_key(&f, u.map(LV2_PATCH__value));
}
}  // namespace

void Lv2Host::sendSetFloat(const char* property, float value, int64_t frame) {
    LV2_Atom_Forge& f = beginMessage(frame);
    setHead(f, messageFrame_, urids_, property);
    lv2_atom_forge_float(&f, value);
    // Closes the object but not the sequence around it. Forge frames form a stack, so this pop
    // must come before run() pops the sequence.
    lv2_atom_forge_pop(&f, &messageFrame_);
}

void Lv2Host::sendSetInt(const char* property, int32_t value, int64_t frame) {
    LV2_Atom_Forge& f = beginMessage(frame);
    setHead(f, messageFrame_, urids_, property);
    lv2_atom_forge_int(&f, value);
    lv2_atom_forge_pop(&f, &messageFrame_);
}

void Lv2Host::sendSetString(const char* property, const std::string& value, int64_t frame) {
    LV2_Atom_Forge& f = beginMessage(frame);
    setHead(f, messageFrame_, urids_, property);
    // The length excludes the terminator, which the forge adds itself: "abc" is passed as 3 and
    // stored with size 4.
    lv2_atom_forge_string(&f, value.c_str(), static_cast<uint32_t>(value.size()));
    lv2_atom_forge_pop(&f, &messageFrame_);
}

void Lv2Host::sendSetFloats(const char* property, const std::vector<float>& values, int64_t frame) {
    LV2_Atom_Forge& f = beginMessage(frame);
    setHead(f, messageFrame_, urids_, property);
    // The vector atom carries its element size and type ahead of the data: 48 floats make 8 + 48 x
    // 4 = 200 bytes of body.
    lv2_atom_forge_vector(&f, sizeof(float), urids_.map(LV2_ATOM__Float), static_cast<uint32_t>(values.size()),
                          values.data());
    lv2_atom_forge_pop(&f, &messageFrame_);
}

// Sends the song position in a fixed 4/4 metre. Bars count from 0, so bar 2 with barBeat 1.5 is 2
// x 4 + 1.5 = 9.5 quarter notes from the start. Speed 0 means stopped, 1 normal playback.
void Lv2Host::sendPosition(int64_t bar, float barBeat, float beatsPerMinute, float speed, int64_t frame) {
    LV2_Atom_Forge& f = beginMessage(frame);
    lv2_atom_forge_object(&f, &messageFrame_, 0, urids_.map(LV2_TIME__Position));
    lv2_atom_forge_key(&f, urids_.map(LV2_TIME__bar));
    lv2_atom_forge_long(&f, bar);
    lv2_atom_forge_key(&f, urids_.map(LV2_TIME__barBeat));
    lv2_atom_forge_float(&f, barBeat);
    lv2_atom_forge_key(&f, urids_.map(LV2_TIME__beatsPerBar));
    lv2_atom_forge_float(&f, 4.0f);
    lv2_atom_forge_key(&f, urids_.map(LV2_TIME__beatUnit));
    lv2_atom_forge_int(&f, 4);
    lv2_atom_forge_key(&f, urids_.map(LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float(&f, beatsPerMinute);
    lv2_atom_forge_key(&f, urids_.map(LV2_TIME__speed));
    lv2_atom_forge_float(&f, speed);
    lv2_atom_forge_pop(&f, &messageFrame_);
}

// With a null `property` the request names no property at all. Any answer comes through the notify
// port during a later run().
void Lv2Host::sendGet(const char* property, int64_t frame) {
    LV2_Atom_Forge& f = beginMessage(frame);
    lv2_atom_forge_object(&f, &messageFrame_, 0, urids_.map(LV2_PATCH__Get));
    if (property) {
        lv2_atom_forge_key(&f, urids_.map(LV2_PATCH__property));
        lv2_atom_forge_urid(&f, urids_.map(property));
    }
    lv2_atom_forge_pop(&f, &messageFrame_);
}

// Plays one block together with the messages queued for it. A null input is heard as silence and a
// null output is discarded. The length is checked before anything changes, so messages still wait
// after the exception.
void Lv2Host::run(const float* left, const float* right, float* outLeft, float* outRight, uint32_t frames) {
    if (frames > maxBlock_) throw Lv2HostError("a block longer than the host's largest");
    if (sequenceOpen_) {
        lv2_atom_forge_pop(&forge_, &sequenceFrame_);
        sequenceOpen_ = false;
    }
    const float* ins[2] = {left ? left : silence_.data(), right ? right : silence_.data()};
    float* outs[2] = {outLeft ? outLeft : scratch_.data(), outRight ? outRight : scratch_.data()};
    for (int c = 0; c < 2; ++c) {
        // Reconnected for each block because the caller may pass different buffers every time. The
        // cast is there because one connect call, taking a plain pointer, serves inputs and
        // outputs.
        if (audioIn_[c] != UINT32_MAX) lilv_instance_connect_port(instance_, audioIn_[c], const_cast<float*>(ins[c]));
        if (audioOut_[c] != UINT32_MAX) lilv_instance_connect_port(instance_, audioOut_[c], outs[c]);
    }
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(notify_.data());
    // By LV2 convention the host announces the room in an output buffer as a Chunk, here 65536 - 8
    // = 65528 bytes, and the plug-in replaces it with its sequence. It must be set again before
    // each run, or the last answer's size would be taken for the capacity.
    out->atom = {static_cast<uint32_t>(kAtomBufferBytes - sizeof(LV2_Atom)), urids_.map(LV2_ATOM__Chunk)};
    lilv_instance_run(instance_, frames);
    // The messages went with this block; the next starts empty.
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(control_.data());
    // Without this reset, a block with no new message would deliver the previous messages again.
    seq->atom = {sizeof(LV2_Atom_Sequence_Body), urids_.map(LV2_ATOM__Sequence)};
    seq->body = {0, 0};
}

// lilv calls this for each port value while it restores a state. Numbers are converted to float,
// so an int 3 arrives as 3.0. An unknown symbol, a null value or a type whose size does not fit
// leaves the ports as they are.
void Lv2Host::setPortValue(const char* symbol, void* self, const void* value, uint32_t size, uint32_t type) {
    auto* host = static_cast<Lv2Host*>(self);
    auto it = host->controls_.find(symbol);
    if (it == host->controls_.end() || !value) return;
    UridMap& u = host->urids_;
    if (type == u.map(LV2_ATOM__Float) && size == sizeof(float)) std::memcpy(&it->second.value, value, sizeof(float));
    else if (type == u.map(LV2_ATOM__Double) && size == sizeof(double)) it->second.value = static_cast<float>(*static_cast<const double*>(value));
    else if (type == u.map(LV2_ATOM__Int) && size == sizeof(int32_t)) it->second.value = static_cast<float>(*static_cast<const int32_t*>(value));
    else if (type == u.map(LV2_ATOM__Long) && size == sizeof(int64_t)) it->second.value = static_cast<float>(*static_cast<const int64_t*>(value));
}

// The counterpart for saving: hands lilv the port's current float, or nullptr for a symbol that is
// no control port.
const void* Lv2Host::getPortValue(const char* symbol, void* self, uint32_t* size, uint32_t* type) {
    auto* host = static_cast<Lv2Host*>(self);
    auto it = host->controls_.find(symbol);
    if (it == host->controls_.end()) return nullptr;
    *size = sizeof(float);
    *type = host->urids_.map(LV2_ATOM__Float);
    return &it->second.value;
}

void Lv2Host::applyPreset(const std::string& presetUri) {
    Node uri(lilv_new_uri(world_, presetUri.c_str()));
    // Loading the world reads the bundles' manifests, while a preset's values may sit in a file
    // the manifest refers to. This loads that file, so the state can be built from it.
    lilv_world_load_resource(world_, uri.get());
    LilvState* state = lilv_state_new_from_world(world_, urids_.mapFeature(), uri.get());
    if (!state) throw Lv2HostError("no preset " + presetUri);
    restoreState(state);
    lilv_state_free(state);
}

// One folder serves for all of lilv's file roles; an empty name passes null for each of them. The
// state belongs to the caller, who frees it with lilv_state_free.
LilvState* Lv2Host::saveState(const std::string& folder) {
    const char* dir = folder.empty() ? nullptr : folder.c_str();
    const LV2_Feature mapFeature{LV2_URID__map, urids_.mapFeature()};
    const LV2_Feature unmapFeature{LV2_URID__unmap, urids_.unmapFeature()};
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, nullptr};
    return lilv_state_new_from_instance(plugin_, instance_, urids_.mapFeature(), dir, dir, dir, dir, getPortValue, this,
                                        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
}

// Restores the plug-in's own state and, through setPortValue, the control ports, whose new values
// the plug-in reads at the next run(). The state is not freed here.
void Lv2Host::restoreState(const LilvState* state) {
    const LV2_Feature mapFeature{LV2_URID__map, urids_.mapFeature()};
    const LV2_Feature* features[] = {&mapFeature, nullptr};
    lilv_state_restore(state, instance_, setPortValue, this, 0, features);
}
