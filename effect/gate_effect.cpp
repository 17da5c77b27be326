#include "effect/gate_effect.h"

#include <cstring>

namespace {
constexpr int32_t kUniqueId = fourCharCode('Q', 'L', 'S', 'L');
constexpr int32_t kTimeInfoProbeMask = kVstPpqPosValid | kVstTempoValid;
constexpr int kHostProductBufferSize = 100;
}  // namespace

GateEffect::GateEffect(audioMasterCallback master, EditorFactory makeEditor)
    : AudioEffectX(master, kNumPrograms, kNumHostParams) {
    clipboard.setDefaults();  // what a paste before any copy writes
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(kUniqueId);
    canMono(true);
    canProcessReplacing(true);
    hasVu(false);
    needIdle();

    setEditor(makeEditor ? makeEditor(this) : nullptr);

    // The records already hold their defaults.
    setProgram(0);
    fillLane(kWholePattern, 0.0f);

    // The engine, the step marker and the redraw cache hold their start values.
    probeHost();
    resetFilterState();

    detectByteOrder();
    loadDefaultBank();
}

GateEffect::~GateEffect() = default;

void GateEffect::probeHost() {
    getTimeInfo(kTimeInfoProbeMask);
    hostSendsTimeInfo = canHostDo("sendVstTimeInfo") != 0;
    hostHasTempoAt = tempoAt(0) != 0;

    char product[kHostProductBufferSize] = {};
    getHostProductString(product);
    product[kHostProductBufferSize - 1] = 0;  // a host that writes no terminator
    hostIsBuzz = std::memcmp(product, "Buzz", 5) == 0;
}

bool GateEffect::getVendorString(char* text) {
    if (!text) return false;
    std::strcpy(text, "quillhaven");
    return true;
}

void GateEffect::detectByteOrder() {
    const char magic[4] = {'C', 'c', 'n', 'K'};
    int32_t native = 0;
    std::memcpy(&native, magic, sizeof native);
    byteSwap = native != kChunkMagic;
}
