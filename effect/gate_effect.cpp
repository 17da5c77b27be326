#include "effect/gate_effect.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr int32_t kTimeInfoProbeMask = kVstPpqPosValid | kVstTempoValid;
constexpr int kHostProductBufferSize = 100;
}  // namespace

GateEffect::GateEffect(audioMasterCallback master, EditorFactory makeEditor)
    : GateEffect(master, kClassicEdition, makeEditor) {}

GateEffect::GateEffect(audioMasterCallback master, const EffectEdition& e, EditorFactory makeEditor)
    : AudioEffectX(master, kNumPrograms, e.numHostParams), edition(e) {
    clipboard.setDefaults();  // what a paste before any copy writes
    engine.setEdition(edition.engine);
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(edition.uniqueId);
    programsAreChunks(edition.programChunks);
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

GateEffect::~GateEffect() {
    // The editor reaches into the whole effect while it closes (a stroke
    // ends its edits), so it goes before the effect's own parts.
    delete editor;
    editor = nullptr;
}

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

namespace {

bool copyText(char* to, const char* text, size_t size) {
    if (!to || !text) return false;
    std::snprintf(to, size, "%s", text);
    return true;
}

}  // namespace

bool GateEffect::getEffectName(char* name) { return copyText(name, edition.effectName, kVstMaxEffectNameLen); }

bool GateEffect::getProductString(char* text) {
    return copyText(text, edition.productString, kVstMaxProductStrLen);
}

int32_t GateEffect::getVendorVersion() { return edition.vendorVersion; }

void GateEffect::setEditorZoom(int32_t percent) noexcept {
    editorZoom = edition.editorStrip ? knownEditorZoom(percent) : kDefaultEditorZoom;
}

int32_t GateEffect::getPlugCategory() { return edition.category; }

bool GateEffect::getParameterProperties(int32_t index, VstParameterProperties* properties) {
    return properties && edition.texts->properties(index, *properties);
}

void GateEffect::detectByteOrder() {
    const char magic[4] = {'C', 'c', 'n', 'K'};
    int32_t native = 0;
    std::memcpy(&native, magic, sizeof native);
    byteSwap = native != kChunkMagic;
}
