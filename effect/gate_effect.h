// The effect object a host talks to: programs, the parameter index space,
// the pattern operations, the default bank and the audio engine's state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "effect/edition.h"
#include "effect/editor_zoom.h"
#include "effect/parameters.h"
#include "engine/gate_engine.h"
#include "engine/host_time.h"
#include "vst/audio_effect.h"

class GateEffect;

// Makes the instance's editor; null when it cannot be created.
AEffEditor* createGateEditor(GateEffect* effect);
using EditorFactory = AEffEditor* (*)(GateEffect* effect);

class GateEffect : public AudioEffectX {
public:
    // The classic edition.
    explicit GateEffect(audioMasterCallback audioMaster, EditorFactory makeEditor = createGateEditor);
    GateEffect(audioMasterCallback audioMaster, const EffectEdition& edition,
               EditorFactory makeEditor = createGateEditor);
    ~GateEffect() override;

    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void process(float** inputs, float** outputs, int32_t sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) override;
    void setProgram(int32_t program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(int32_t index, char* label) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;
    bool getVendorString(char* text) override;
    bool getEffectName(char* name) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override;
    int32_t getPlugCategory() override;
    bool getParameterProperties(int32_t index, VstParameterProperties* properties) override;
    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;

    virtual void resetFilterState();
    virtual void fetchTimeInfo();
    virtual void resetPatternButtons();
    virtual void selectPattern(int32_t tag);
    virtual int32_t getPatternIndex();
    virtual void refreshPattern();
    virtual void processBlock(float** inputs, float** outputs, int32_t sampleFrames);
    virtual void fillLane(int32_t lane, float value);
    virtual void copyPattern();
    virtual void pastePattern();
    virtual void invertLane(int32_t lane);
    virtual void detectByteOrder();

    // Fills the programs from a bank file image as the default bank does (the
    // current program is left at the last one applied); false when the image
    // is corrupted, with what came before the fault applied.
    bool loadBankImage(const unsigned char* data, size_t size);
    // Fills the current program from a program file image ("FxCk").
    bool loadProgramImage(const unsigned char* data, size_t size);

    const EffectEdition& getEdition() const noexcept { return edition; }

    // The editor's zoom in percent (kEditorZooms), part of the instance's
    // saved state in the editions with a strip; always 100 in the classic.
    int32_t getEditorZoom() const noexcept { return editorZoom.load(); }
    // Any other value counts as 100. Virtual: a UI that is not the plug-in
    // itself passes the choice on.
    virtual void setEditorZoom(int32_t percent) noexcept;
    // False where an instance is one program (LV2): the editor then offers
    // no program change.
    virtual bool hasProgramChoice() const noexcept { return true; }

    ProgramRecord& currentRecord() noexcept { return programs[curProgram.load()]; }
    const ProgramRecord& program(int32_t n) const noexcept { return programs[n]; }
    const StepPattern& getClipboard() const noexcept { return clipboard; }
    bool isPatternChangePending() const noexcept { return patternChanged.load(); }

    // Read by the editor.
    Shared<int32_t> currentStep = 0;
    Shared<int32_t> shownStep = 1;
    Shared<float> shownValue[kNumStereoParams];

    // What the host answered to the probes at construction.
    bool hostSendsTimeInfo = false;
    bool hostHasTempoAt = false;
    bool hostIsBuzz = false;

    // Owned by the audio thread.
    GateEngine engine;
    HostTime blockTime;  // the host's time for the block being processed
    float replacingMode = 0.0f;

private:
    void probeHost();
    // A value of any program, as getParameter reads it of the current one.
    float valueOf(const ProgramRecord& r, int32_t index) const;
    // The current program a version 2 bank image names; 0 for older ones.
    int32_t bankCurrentProgram(const unsigned char* data, size_t size) const;
    void putProgramImage(std::vector<unsigned char>& out, const ProgramRecord& r) const;
    void loadDefaultBank();

    const EffectEdition& edition;
    std::vector<unsigned char> chunkImage;  // what the last getChunk handed out
    bool byteSwap = false;
    Shared<bool> patternChanged = false;
    Shared<int32_t> editorZoom = kDefaultEditorZoom;
    ProgramRecord programs[kNumPrograms];
    StepPattern clipboard;
};
