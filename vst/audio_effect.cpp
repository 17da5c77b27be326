/*
 * Carries the host's calls from the C descriptor to the C++ effect, and the effect's requests back
 * to the host. The descriptor's object field leads each entry function to its effect, and a
 * CallScope is held while the call runs. AudioEffectX answers the later opcodes and passes the
 * rest down to AudioEffect, where an unknown one gives 0. effClose goes through beginClose
 * instead, which sets the closing mark in callState; after that the opcode and parameter entries
 * answer 0 or do nothing, and callHost no longer reaches the host.
 */
#include "vst/audio_effect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The constructor stores an AudioEffect pointer in object, so the cast back must name that same
// class and not a derived one.
AudioEffect* effectOf(AEffect* e) noexcept { return e ? static_cast<AudioEffect*>(e->object) : nullptr; }

extern "C" {
intptr_t VSTCALLBACK dispatchEffectClass(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                         float opt) {
    AudioEffect* effect = effectOf(e);
    if (!effect) return 0;
    AudioEffect::CallScope scope(*effect);
    // Tested before isClosing, as beginClose checks and sets the mark in one step. The first close
    // answers 1, a repeated one 0.
    if (opcode == effClose) return effect->beginClose() ? 1 : 0;
    if (effect->isClosing()) return 0;  // for the host the effect is gone
    return effect->dispatcher(opcode, index, value, ptr, opt);
}

void VSTCALLBACK processClass(AEffect* e, float** inputs, float** outputs, int32_t frames) {
    AudioEffect* effect = effectOf(e);
    if (!effect) return;
    AudioEffect::CallScope scope(*effect);
    effect->process(inputs, outputs, frames);
}

void VSTCALLBACK processReplacingClass(AEffect* e, float** inputs, float** outputs, int32_t frames) {
    AudioEffect* effect = effectOf(e);
    if (!effect) return;
    AudioEffect::CallScope scope(*effect);
    effect->processReplacing(inputs, outputs, frames);
}

void VSTCALLBACK setParameterClass(AEffect* e, int32_t index, float value) {
    AudioEffect* effect = effectOf(e);
    if (!effect) return;
    AudioEffect::CallScope scope(*effect);
    if (!effect->isClosing()) effect->setParameter(index, value);
}

float VSTCALLBACK getParameterClass(AEffect* e, int32_t index) {
    AudioEffect* effect = effectOf(e);
    if (!effect) return 0.0f;
    AudioEffect::CallScope scope(*effect);
    // A closing effect reads as 0 for every parameter.
    return effect->isClosing() ? 0.0f : effect->getParameter(index);
}
}

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback master, int32_t programs, int32_t params)
    : audioMaster(master), numPrograms(programs), numParams(params) {
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffectClass;
    cEffect.process = processClass;
    cEffect.setParameter = setParameterClass;
    cEffect.getParameter = getParameterClass;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = 0;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = fourCharCode('N', 'o', 'E', 'f');
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingClass;
    // Null goes with effFlagsCanDoubleReplacing being absent from flags; a class that sets that
    // flag must fill in this pointer too.
    cEffect.processDoubleReplacing = nullptr;
}

AudioEffect::~AudioEffect() {
    delete editor;
    editor = nullptr;
}

// The effect owns the editor from here on and deletes it in its destructor. The flag follows the
// pointer, so a null editor tells the host there is no window to open.
void AudioEffect::setEditor(AEffEditor* newEditor) noexcept {
    editor = newEditor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

// Every request to the host passes here. A 0 can mean the host said no, there is no host callback,
// or the effect is closing, and callers cannot tell which.
intptr_t AudioEffect::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return audioMaster && !isClosing() ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

bool AudioEffect::beginClose() {
    // fetch_or returns the state before the mark was added, so of two threads closing at once just
    // one sees it clear and goes on. The other bits of callState stay as they were.
    if (callState.fetch_or(kClosingMark, std::memory_order_acq_rel) & kClosingMark) return false;
    // The editor goes at once: its window must not outlive the host's answer.
    if (editor) editor->close();
    // Calls the dispatcher directly, because the entry function turns opcodes away once the mark
    // is set. Neither the editor's close nor this one can call the host any more, as callHost
    // already answers 0.
    dispatcher(effClose, 0, 0, nullptr, 0.0f);
    return true;
}

void AudioEffect::setParameterAutomated(int32_t index, float value) {
    // The effect takes the value before the host hears of it, so a host that reads the parameter
    // back during the call gets the new one.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
        case effOpen: open(); return 0;
        case effClose: close(); return 0;
        case effSetProgram:
            // With 16 programs, 0 to 15 are taken; 16 or -1 is ignored and the current program
            // stays.
            if (value >= 0 && value < numPrograms) setProgram(static_cast<int32_t>(value));
            return 0;
        case effGetProgram: return getProgram();
        case effSetProgramName:
            if (ptr) setProgramName(static_cast<char*>(ptr));
            return 0;
        case effGetProgramName:
            if (ptr) getProgramName(static_cast<char*>(ptr));
            return 0;
        case effGetParamLabel:
            if (ptr) getParameterLabel(index, static_cast<char*>(ptr));
            return 0;
        case effGetParamDisplay:
            if (ptr) getParameterDisplay(index, static_cast<char*>(ptr));
            return 0;
        case effGetParamName:
            if (ptr) getParameterName(index, static_cast<char*>(ptr));
            return 0;
        // Scales a level of 0 to 1 to a whole number, cutting the fraction: 0.5 gives 16383.
        case effGetVu: return static_cast<intptr_t>(getVu() * 32767.0f);
        case effSetSampleRate: setSampleRate(opt); return 0;
        case effSetBlockSize: setBlockSize(static_cast<int32_t>(value)); return 0;
        case effMainsChanged:
            if (value) resume();
            else suspend();
            return 0;
        case effEditGetRect:
            if (editor && ptr) return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
            return 0;
        case effEditOpen: return editor && editor->open(ptr) ? 1 : 0;
        case effEditClose:
            if (editor) editor->close();
            return 0;
        case effEditIdle:
            if (editor) editor->idle();
            return 0;
        case effIdentify: return fourCharCode('N', 'v', 'E', 'f');
        // A nonzero index asks for one program, zero for the bank. getChunk puts the address of
        // its data where ptr points.
        case effGetChunk: return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
        case effSetChunk:
            return ptr ? setChunk(ptr, static_cast<int32_t>(value), index != 0) : 0;
        default: return 0;
    }
}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
        case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
        case effString2Parameter:
            return ptr && string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
        case effGetProgramNameIndexed:
            // The arguments swap places: the category from value goes first, then the program from
            // index.
            return ptr && getProgramNameIndexed(static_cast<int32_t>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
        case effGetPlugCategory: return getPlugCategory();
        case effGetParameterProperties:
            return ptr && getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
        case effSetBypass: return setBypass(value != 0) ? 1 : 0;
        case effGetEffectName: return ptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetVendorString: return ptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetProductString: return ptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetVendorVersion: return getVendorVersion();
        // Passed on as a number, not squeezed to 0 or 1, since the interface has three answers: 1
        // for yes, -1 for no and 0 for don't know.
        case effCanDo: return ptr ? canDo(static_cast<char*>(ptr)) : 0;
        case effGetTailSize: return getGetTailSize();
        case effGetVstVersion: return getVstVersion();
        case effEditKeyDown:
            // A 0, given also when there is no editor, tells the host the key was not used.
            return editor && editor->onKeyDown(index, static_cast<int32_t>(value), opt) ? 1 : 0;
        case effEditKeyUp:
            return editor && editor->onKeyUp(index, static_cast<int32_t>(value), opt) ? 1 : 0;
        case effSetEditKnobMode:
            return editor && editor->setKnobMode(static_cast<int32_t>(value)) ? 1 : 0;
        default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstTimeInfo* AudioEffectX::getTimeInfo(int32_t filter) {
    // The struct belongs to the host and the pointer can be null, always so once the effect is
    // closing. Check it first, then the flags for each field, and copy what must last.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

int32_t AudioEffectX::tempoAt(int32_t pos) { return static_cast<int32_t>(callHost(audioMasterTempoAt, 0, pos)); }

int32_t AudioEffectX::canHostDo(const char* text) {
    // Any answer but "don't know" counts, a "no" included.
    return callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text)) != 0 ? 1 : 0;
}

bool AudioEffectX::getHostProductString(char* text) {
    // The host writes into text, which needs room for kVstMaxProductStrLen characters. On false,
    // don't rely on what it holds.
    return callHost(audioMasterGetProductString, 0, 0, text) != 0;
}

bool AudioEffectX::needIdle() { return callHost(audioMasterNeedIdle) != 0; }
bool AudioEffectX::beginEdit(int32_t index) { return callHost(audioMasterBeginEdit, index) != 0; }
bool AudioEffectX::endEdit(int32_t index) { return callHost(audioMasterEndEdit, index) != 0; }
bool AudioEffectX::sizeWindow(int32_t width, int32_t height) {
    // The width travels in index and the height in value.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

// Writes at most seven characters and the zero, so text needs kVstMaxParamStrLen bytes. NaN and
// the infinities are handled first because the number formats below are meant for finite values.
void AudioEffect::float2string(float value, char* text) {
    constexpr int kMaxChars = kVstMaxParamStrLen - 1;
    if (std::isnan(value)) {
        std::strcpy(text, "NaN");
        return;
    }
    if (std::isinf(value)) {
        std::strcpy(text, value > 0 ? "+Inf" : "-Inf");
        return;
    }
    // Large enough for the longest float with five decimals: a sign, 39 digits, the point and 5
    // decimals are 46 characters.
    char buffer[64];
    const double v = value;
    // As many decimals as fit; beyond that, the shortest exponent form.
    for (int decimals = 5; decimals >= 0; --decimals) {
        // 0.5 fits at once as "0.50000", -0.5 needs one decimal less, "-0.5000", and 12345.678
        // ends as "12345.7". Tiny values fit here too and show as zeros, so they never reach the
        // exponent form.
        const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
        if (n > 0 && n <= kMaxChars) {
            // snprintf's count leaves out the terminating zero, so one more byte is copied.
            std::memcpy(text, buffer, static_cast<size_t>(n) + 1);
            return;
        }
    }
    for (int decimals = 1; decimals >= 0; --decimals) {
        // Reached from eight whole digits up, sign included: 12345678 becomes "1.2e+07", while
        // -12345678 has to drop its decimal and becomes "-1e+07".
        const int n = std::snprintf(buffer, sizeof buffer, "%.*e", decimals, v);
        if (n > 0 && n <= kMaxChars) {
            std::memcpy(text, buffer, static_cast<size_t>(n) + 1);
            return;
        }
    }
    // A last resort, so that text is set on every path.
    std::strcpy(text, v < 0 ? "-Huge" : "Huge");
}
