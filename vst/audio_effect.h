// Our effect base: owns the AEffect descriptor, routes the host's requests to
// virtual operations and makes the calls an effect sends back to its host.
#pragma once

#include <atomic>
#include <cstdint>

#include "vst/aeff_editor.h"
#include "vst/aeffect.h"
#include "core/shared.h"

class AudioEffect {
public:
    AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    AEffect* getAeffect() noexcept { return &cEffect; }

    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}

    virtual void process(float** /*inputs*/, float** /*outputs*/, int32_t /*sampleFrames*/) {}
    virtual void processReplacing(float** /*inputs*/, float** /*outputs*/, int32_t /*sampleFrames*/) {}

    virtual void setParameter(int32_t /*index*/, float /*value*/) {}
    virtual float getParameter(int32_t /*index*/) { return 0.0f; }
    virtual void setParameterAutomated(int32_t index, float value);

    virtual int32_t getProgram() { return curProgram; }
    virtual void setProgram(int32_t program) { curProgram = program; }
    virtual void setProgramName(char* /*name*/) {}
    virtual void getProgramName(char* name) { *name = 0; }
    virtual void getParameterLabel(int32_t /*index*/, char* label) { *label = 0; }
    virtual void getParameterDisplay(int32_t /*index*/, char* text) { *text = 0; }
    virtual void getParameterName(int32_t /*index*/, char* text) { *text = 0; }
    virtual float getVu() { return 0.0f; }
    virtual int32_t getChunk(void** /*data*/, bool /*isPreset*/) { return 0; }
    virtual int32_t setChunk(void* /*data*/, int32_t /*byteSize*/, bool /*isPreset*/) { return 0; }
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32_t size) { blockSize = size; }

    void setUniqueID(int32_t id) noexcept { cEffect.uniqueID = id; }
    void setNumInputs(int32_t n) noexcept { cEffect.numInputs = n; }
    void setNumOutputs(int32_t n) noexcept { cEffect.numOutputs = n; }
    void setInitialDelay(int32_t delay) noexcept { cEffect.initialDelay = delay; }
    void canProcessReplacing(bool state = true) noexcept { setFlag(effFlagsCanReplacing, state); }
    void hasVu(bool state = true) noexcept { setFlag(effFlagsHasVu, state); }
    void canMono(bool state = true) noexcept { setFlag(effFlagsCanMono, state); }
    void programsAreChunks(bool state = true) noexcept { setFlag(effFlagsProgramChunks, state); }

    // Takes ownership of the editor (null for none) and announces it to the host.
    void setEditor(AEffEditor* newEditor) noexcept;
    AEffEditor* getEditor() const noexcept { return editor; }

    audioMasterCallback getAudioMaster() const noexcept { return audioMaster; }
    // A host callback that is null answers 0 to everything, and so does a
    // host that closed the effect: for it the effect is gone.
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);

    // Writes a parameter value as text that always fits a host buffer of 8 bytes.
    static void float2string(float value, char* text);

    // Held by every entry point for the length of the host's call (and by
    // handlers of window events that call the host). A host may close the
    // effect from inside a call the effect makes to it; the effect is then
    // deleted when the outermost call in progress returns.
    class CallScope {
    public:
        explicit CallScope(AudioEffect& effect) noexcept : effect_(effect) {
            effect_.callState.fetch_add(1, std::memory_order_acq_rel);
        }
        ~CallScope() {
            if (effect_.callState.fetch_sub(1, std::memory_order_acq_rel) == (kClosingMark | 1)) delete &effect_;
        }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        AudioEffect& effect_;
    };

    // True once the host closed the effect; any thread.
    bool isClosing() const noexcept { return (callState.load(std::memory_order_acquire) & kClosingMark) != 0; }
    // The host's effClose: closes the editor and the effect at once and leaves
    // the deletion to the outermost CallScope. False when already closing.
    bool beginClose();

protected:
    void setFlag(int32_t flag, bool state) noexcept {
        cEffect.flags = state ? (cEffect.flags | flag) : (cEffect.flags & ~flag);
    }

    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    Shared<float> sampleRate = 44100.0f;
    Shared<int32_t> blockSize = 1024;
    int32_t numPrograms;
    int32_t numParams;
    Shared<int32_t> curProgram = 0;
    AEffect cEffect{};

private:
    static constexpr uint32_t kClosingMark = 0x80000000u;
    // Calls in progress, on every thread, plus kClosingMark.
    std::atomic<uint32_t> callState{0};
};

class AudioEffectX : public AudioEffect {
public:
    using AudioEffect::AudioEffect;

    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

    virtual bool canParameterBeAutomated(int32_t /*index*/) { return true; }
    virtual bool string2parameter(int32_t /*index*/, char* /*text*/) { return false; }
    virtual bool getProgramNameIndexed(int32_t /*category*/, int32_t /*index*/, char* /*text*/) { return false; }
    virtual int32_t getPlugCategory() { return 0; }
    virtual bool getParameterProperties(int32_t /*index*/, VstParameterProperties* /*properties*/) { return false; }
    virtual bool setBypass(bool /*onOff*/) { return false; }
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual int32_t getVendorVersion() { return 0; }
    virtual int32_t canDo(char* /*text*/) { return 0; }
    virtual int32_t getGetTailSize() { return 0; }
    virtual int32_t getVstVersion() { return 2200; }

    // Calls to the host.
    VstTimeInfo* getTimeInfo(int32_t filter);
    int32_t tempoAt(int32_t pos);
    int32_t canHostDo(const char* text);
    bool getHostProductString(char* text);
    bool needIdle();
    bool beginEdit(int32_t index);
    bool endEdit(int32_t index);
    // Asks the host to give the editor's window this size; true when it did.
    bool sizeWindow(int32_t width, int32_t height);
};
