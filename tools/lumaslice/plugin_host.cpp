/*
 * Runs a VST 2 plug-in from the host side. The PluginInstance constructor calls the module's
 * entry, checks the descriptor and opens it; later requests go out through dispatch, and audio
 * through process between resume and suspend. Calls coming back land in the static callback, which
 * finds the instance and lets answer reply from its HostProfile and current state. Transport turns
 * a frame count into a song position and the time information handed over before a block.
 */
#include "tools/lumaslice/plugin_host.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "tools/lumaslice/args.h"

namespace {

// The instance being constructed on this thread: its callbacks arrive before
// the entry has returned the descriptor and `user` can point back at us.
thread_local PluginInstance* tConstructing = nullptr;
// Per thread, so a callback arriving on another thread while audio runs is not taken for one from
// inside process.
thread_local bool tInAudio = false;

// 1 means yes and -1 no; a capability missing here is answered with 0, meaning unknown.
const std::map<std::string, int32_t>& fullHostAnswers() {
    static const std::map<std::string, int32_t> answers = {
        {"sendVstTimeInfo", 1},   {"supplyIdle", 1},         {"startStopProcess", 1}, {"sizeWindow", 1},
        {"sendVstEvents", -1},    {"sendVstMidiEvent", -1},  {"receiveVstEvents", -1}, {"receiveVstMidiEvent", -1},
        {"supportShell", -1},     {"shellCategory", -1},     {"offline", -1},          {"openFileSelector", -1},
        {"closeFileSelector", -1}, {"acceptIOChanges", -1},  {"reportConnectionChanges", -1},
    };
    return answers;
}

// The size includes the terminator and must be at least 1, since size - 1 would wrap at 0. Longer
// text is cut: a size of 64 keeps 63 characters.
void copyText(void* ptr, const std::string& text, size_t size) {
    if (!ptr) return;
    auto* out = static_cast<char*>(ptr);
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

}  // namespace

HostProfile HostProfile::named(const std::string& name) {
    HostProfile p;
    p.canDo = fullHostAnswers();
    if (name == "default") return p;
    if (name == "buzz") {
        p.product = "Buzz";
        return p;
    }
    if (name == "tempo-only") {
        p.timeInfo = false;
        // Dropped together with timeInfo, so that the canDo answer does not promise what
        // audioMasterGetTime then refuses.
        p.canDo.erase("sendVstTimeInfo");
        return p;
    }
    if (name == "bare") {
        // Empty strings make answer return 0 without touching the plug-in's buffer.
        p.product.clear();
        p.vendor.clear();
        p.timeInfo = false;
        p.tempoAt = false;
        p.canDo.clear();
        return p;
    }
    throw UsageError("unknown host profile '" + name + "' (" + namesHelp() + ")");
}

const char* HostProfile::namesHelp() {
    return "default: full time info and tempo; buzz: the same, product string \"Buzz\"; "
           "tempo-only: no time info, tempoAt only; bare: no time info, no tempoAt, no product, "
           "canDo unknown";
}

int32_t HostProfile::canDoAnswer(const std::string& what) const {
    auto it = canDo.find(what);
    return it == canDo.end() ? 0 : it->second;
}

double Transport::positionAfter(int64_t frames) const {
    if (!playing) return start;
    double p = start + static_cast<double>(frames);
    // Wraps only if playback began before the loop end; a start at or past it plays straight on.
    // With start 0 and loop 100 to 300, frame 750 overshoots by 450, and 450 mod 200 is 50, so the
    // position is 150.
    if (looping() && start < loopEnd && p >= loopEnd) p = loopStart + std::fmod(p - loopEnd, loopEnd - loopStart);
    return p;
}

int64_t Transport::framesToLoopEnd(int64_t frames) const {
    if (!looping()) return -1;
    double p = positionAfter(frames);
    if (p >= loopEnd) return -1;
    // Rounded up so that this many frames really reach the end: from 0 to an end at 100.5 gives
    // 101, after which positionAfter has wrapped to loopStart + 0.5. As p is below loopEnd, the
    // result is at least 1.
    return static_cast<int64_t>(std::ceil(loopEnd - p));
}

VstTimeInfo Transport::timeInfoAfter(int64_t frames, bool first) const {
    VstTimeInfo t{};
    t.samplePos = positionAfter(frames);
    t.sampleRate = sampleRate;
    t.nanoSeconds = static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
    t.ppqPos = t.samplePos / samplesPerQuarter();
    t.tempo = tempo;
    // Kept fractional, unlike the quartersPerBar method: 7/8 gives 3.5 here and 3 there.
    double quartersPerBar = timeSigNumerator * 4.0 / timeSigDenominator;
    // The small term keeps a position that rounding left just under a bar line from falling into
    // the bar before. In 6/8 a bar has 3 quarters, so position 7.5 gives floor(2.5) * 3 = 6.
    t.barStartPos = std::floor(t.ppqPos / quartersPerBar + 1e-9) * quartersPerBar;
    t.timeSigNumerator = timeSigNumerator;
    t.timeSigDenominator = timeSigDenominator;
    t.flags = kVstNanosValid | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
    if (playing) t.flags |= kVstTransportPlaying;
    if (looping()) {
        t.cycleStartPos = loopStart / samplesPerQuarter();
        t.cycleEndPos = loopEnd / samplesPerQuarter();
        t.flags |= kVstTransportCycleActive | kVstCyclePosValid;
    }
    if (first) t.flags |= kVstTransportChanged;
    return t;
}

// Time information and sample rate are set in the initialiser list because the entry may already
// ask for them through the callback.
PluginInstance::PluginInstance(std::shared_ptr<PluginLibrary> library, HostProfile profile, const Transport& transport)
    : library_(std::move(library)), profile_(std::move(profile)), timeInfo_(transport.timeInfoAfter(0, true)),
      sampleRate_(transport.sampleRate) {
    VstEntryProc entry = library_->entry();
    if (!entry) throw ToolError("'" + library_->path() + "' is not a VST 2 plug-in (no VSTPluginMain or main)");
    tConstructing = this;
    AEffect* e = entry(&PluginInstance::callback);
    tConstructing = nullptr;
    if (!e) throw ToolError("'" + library_->path() + "' made no instance (its entry returned null)");
    if (e->magic != kEffectMagic) throw ToolError("'" + library_->path() + "' returned a descriptor without the VstP magic");
    if (!e->dispatcher || !e->setParameter || !e->getParameter)
        throw ToolError("'" + library_->path() + "' returned a descriptor with null functions");
    // From here the callback finds this instance through user. It must be set before effOpen,
    // since tConstructing is null again and callbacks made while opening would otherwise reach
    // nobody.
    e->user = this;
    effect_ = e;
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate_.load()));
    dispatch(effSetBlockSize, 0, blockSize_.load());
}

// Stops processing before closing. library_ is released only after this body, so the module is
// still held while effClose runs.
PluginInstance::~PluginInstance() {
    if (!effect_) return;
    if (resumed_) suspend();
    dispatch(effClose);
}

bool PluginInstance::isClassic() const { return effect_->uniqueID == kLumasliceId; }
bool PluginInstance::isStereoEdition() const { return effect_->uniqueID == kLumasliceStereoId; }
bool PluginInstance::isOurs() const { return isClassic() || isStereoEdition(); }

intptr_t PluginInstance::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

// The buffer starts zeroed and its last byte is cleared again afterwards, so the conversion to a
// string stops even if the plug-in filled all 256 bytes.
std::string PluginInstance::text(int32_t opcode, int32_t index) {
    char buffer[256] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

void PluginInstance::setSampleRate(double rate) {
    // Stored before the dispatch, so a plug-in that asks for the rate while handling the change
    // gets the new one; setBlockSize keeps the same order.
    sampleRate_ = rate;
    dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
}

void PluginInstance::setBlockSize(int32_t frames) {
    blockSize_ = frames;
    dispatch(effSetBlockSize, 0, frames);
}

// Repeated calls do nothing, so the plug-in sees balanced on and off requests; suspend undoes the
// two steps in reverse order.
void PluginInstance::resume() {
    if (resumed_) return;
    dispatch(effMainsChanged, 0, 1);
    dispatch(effStartProcess);
    resumed_ = true;
}

void PluginInstance::suspend() {
    if (!resumed_) return;
    dispatch(effStopProcess);
    dispatch(effMainsChanged, 0, 0);
    resumed_ = false;
}

// Uses the accumulating process when replacing is not wanted or not offered. With neither function
// the outputs stay as they were.
void PluginInstance::process(float** inputs, float** outputs, int32_t frames, bool replacing) {
    tInAudio = true;
    if (replacing && effect_->processReplacing)
        effect_->processReplacing(effect_, inputs, outputs, frames);
    else if (effect_->process)
        effect_->process(effect_, inputs, outputs, frames);
    tInAudio = false;
}

intptr_t VSTCALLBACK PluginInstance::callback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                              float opt) {
    PluginInstance* self = nullptr;
    // The magic is checked before user is read. During construction user is not yet ours and
    // normally null, so the lookup falls back to tConstructing; with no instance at all, only the
    // version request gets a non-zero answer.
    if (effect && effect->magic == kEffectMagic && effect->user) self = static_cast<PluginInstance*>(effect->user);
    if (!self) self = tConstructing;
    if (!self) return opcode == audioMasterVersion ? 2400 : 0;
    return self->answer(opcode, index, value, ptr, opt);
}

intptr_t PluginInstance::answer(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    (void)index;
    (void)opt;
    switch (opcode) {
        case audioMasterAutomate:
            // Relaxed order is enough because the count stands alone and guards no other data.
            automateCount_.fetch_add(1, std::memory_order_relaxed);
            return 0;
        case audioMasterVersion:
            return profile_.vstVersion;
        case audioMasterIdle:
        case audioMasterNeedIdle:
        case audioMasterUpdateDisplay:
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
        case audioMasterIOChanged:
            return 1;
        case audioMasterGetTime:
            // Hands out the address of the member, not a copy: the plug-in reads whatever
            // setTimeInfo stored last.
            return profile_.timeInfo ? reinterpret_cast<intptr_t>(&timeInfo_) : 0;
        case audioMasterTempoAt:
            // Tempo is passed as an integer in units of 1/10000 BPM, so 120 becomes 1200000. The
            // position asked about is ignored; the current tempo is the answer.
            return profile_.tempoAt && timeInfo_.tempo > 0.0 ? static_cast<intptr_t>(std::lround(timeInfo_.tempo * 10000.0))
                                                             : 0;
        case audioMasterGetSampleRate:
            // The fraction is dropped: 44100.5 is reported as 44100.
            return static_cast<intptr_t>(sampleRate_.load());
        case audioMasterGetBlockSize:
            return blockSize_.load();
        case audioMasterGetCurrentProcessLevel:
            return tInAudio ? 2 : 1;
        case audioMasterGetVendorString:
            if (profile_.vendor.empty()) return 0;
            copyText(ptr, profile_.vendor, kVstMaxVendorStrLen);
            return 1;
        case audioMasterGetProductString:
            if (profile_.product.empty()) return 0;
            copyText(ptr, profile_.product, kVstMaxProductStrLen);
            return 1;
        case audioMasterGetVendorVersion:
            return 1000;
        case audioMasterCanDo:
            return ptr ? profile_.canDoAnswer(static_cast<const char*>(ptr)) : 0;
        case audioMasterGetLanguage:
            return 1;  // English
        case audioMasterSizeWindow:
            return 1;
        default:
            (void)value;
            return 0;
    }
}

std::string fourCharText(int32_t id) {
    std::string s(4, '.');
    for (int i = 0; i < 4; ++i) {
        // Takes the highest byte first, through unsigned so that a negative id shifts in zeros:
        // 0x41004243 gives "A.BC".
        auto c = static_cast<unsigned char>((static_cast<uint32_t>(id) >> (24 - 8 * i)) & 0xff);
        if (c >= 32 && c < 127) s[static_cast<size_t>(i)] = static_cast<char>(c);
    }
    return s;
}
