// The effect object a host talks to: programs, the parameter index space,
// the pattern operations, the default bank and the audio engine's state.
#pragma once

#include <cstddef>
#include <cstdint>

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
    explicit GateEffect(audioMasterCallback audioMaster, EditorFactory makeEditor = createGateEditor);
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

    ProgramRecord& currentRecord() noexcept { return programs[curProgram.load()]; }
    const ProgramRecord& program(int32_t n) const noexcept { return programs[n]; }
    const StepPattern& getClipboard() const noexcept { return clipboard; }
    bool isPatternChangePending() const noexcept { return patternChanged.load(); }

    // Read by the editor.
    Shared<int32_t> currentStep = 0;
    Shared<int32_t> shownStep = 1;
    Shared<float> shownValue[kNumParams];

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
    void loadDefaultBank();

    bool byteSwap = false;
    Shared<bool> patternChanged = false;
    ProgramRecord programs[kNumPrograms];
    StepPattern clipboard;
};
