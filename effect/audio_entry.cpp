// The host's audio entry points and the translation of its time query into
// the engine's plain HostTime.
#include "effect/gate_effect.h"

namespace {

constexpr int32_t kTimeInfoMask = kVstTempoValid | kVstTransportPlaying;
constexpr float kTempoAtScale = 10000.0f;  // tempoAt answers beats per minute x 10000

}  // namespace

void GateEffect::resetFilterState() { engine.resetFilter(); }

void GateEffect::process(float** inputs, float** outputs, int32_t sampleFrames) {
    replacingMode = 0.0f;
    processBlock(inputs, outputs, sampleFrames);
}

void GateEffect::processReplacing(float** inputs, float** outputs, int32_t sampleFrames) {
    replacingMode = 1.0f;
    processBlock(inputs, outputs, sampleFrames);
}

void GateEffect::processBlock(float** inputs, float** outputs, int32_t sampleFrames) {
    const ProgramRecord& program = currentRecord();
    fetchTimeInfo();
    const OutputMode mode = replacingMode == 1.0f ? OutputMode::Replacing : OutputMode::Accumulating;
    engine.processBlock(program, blockTime, sampleRate, AudioBuffers{inputs, outputs, sampleFrames}, mode,
                        currentStep);
    // Reaches the editor through setParameter, which only records values there.
    if (patternChanged.exchange(false)) selectPattern(kSelectPattern0 + program.patternIndex);
}

void GateEffect::fetchTimeInfo() {
    const VstTimeInfo* info = getTimeInfo(kTimeInfoMask);
    HostTime t;
    if (hostSendsTimeInfo && info) {
        // Without a valid tempo the last one stays.
        t.hasTempo = (info->flags & kVstTempoValid) != 0;
        t.tempo = info->tempo;
    } else if (hostHasTempoAt) {
        t.hasTempo = true;
        t.tempo = static_cast<float>(tempoAt(1)) / kTempoAtScale;
    } else {
        t.hasTempo = true;
        t.tempo = kFallbackTempoBpm;
    }
    if (info) {
        // Under a "Buzz" host the position is never taken: every block runs free.
        t.hasSamplePos = !hostIsBuzz;
        t.samplePos = info->samplePos;
        t.hasPpqPos = (info->flags & kVstPpqPosValid) != 0;
        t.ppqPos = info->ppqPos;
        t.hasTransport = true;
        t.playing = (info->flags & kVstTransportPlaying) != 0;
    }
    blockTime = t;
}
