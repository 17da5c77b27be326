/*
 * Maps flat parameter indices onto the fields of the current program's record and back, and keeps
 * the program name readable while another thread writes it. A parameter write goes to the record,
 * then raises the change count, then goes to the editor. setProgram reuses that path by writing
 * stored values over themselves, so that the working pattern and the editor catch up. patternIndex
 * decides which stored pattern an edit step reaches.
 */
#include <cstdio>
#include <cstring>
#include <thread>

#include "effect/gate_effect.h"

// set and get move the name as whole 32-bit words; a size that is not a multiple of 4 would leave
// a tail uncopied.
static_assert(kProgramNameSize % 4 == 0);

ProgramName::ProgramName() noexcept {
    for (std::atomic<uint32_t>& word : words_) word.store(0, std::memory_order_relaxed);
    set("Init");
}

void ProgramName::set(const char* text) noexcept {
    char bytes[kProgramNameSize] = {};
    std::memcpy(bytes, text, strnlen(text, kProgramNameSize - 1));
    // One writer at a time: take the sequence from even to odd.
    uint32_t seen = sequence_.load(std::memory_order_relaxed);
    // An odd count means another writer is inside. A failed exchange reloads seen, so the next
    // round judges the fresh count.
    for (;;) {
        if (seen % 2 != 0) {
            std::this_thread::yield();
            seen = sequence_.load(std::memory_order_relaxed);
        } else if (sequence_.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire,
                                                   std::memory_order_relaxed)) {
            break;
        }
    }
    // Release stores (no fences, which ThreadSanitizer cannot follow): a
    // reader that sees any word of this name also sees the odd sequence.
    for (int i = 0; i < kWords; ++i) {
        uint32_t word;
        std::memcpy(&word, bytes + 4 * i, sizeof word);
        words_[i].store(word, std::memory_order_release);
    }
    // Even again and two higher, for example 4, 5, 6: a reader that began at 4 sees the difference
    // and retries.
    sequence_.store(seen + 2, std::memory_order_release);
}

void ProgramName::get(char (&out)[kProgramNameSize]) const noexcept {
    uint32_t words[kWords];
    for (;;) {
        const uint32_t before = sequence_.load(std::memory_order_acquire);
        for (int i = 0; i < kWords; ++i) words[i] = words_[i].load(std::memory_order_acquire);
        // A copy counts only when the sequence was even and has not moved meanwhile; otherwise it
        // could mix two names.
        if (before % 2 == 0 && sequence_.load(std::memory_order_relaxed) == before) break;
    }
    std::memcpy(out, words, sizeof words);
    out[kProgramNameSize - 1] = 0;
}

std::string ProgramName::text() const {
    char out[kProgramNameSize];
    get(out);
    return out;
}

ProgramRecord::ProgramRecord() noexcept {
    for (StepPattern& pattern : stored) pattern.setDefaults();
}

namespace {

// The pattern number a kPattern value selects: value * 9 truncated, held
// inside 0..9 for values a host should never send (and for NaN).
int32_t patternFromValue(float value) {
    const double scaled = static_cast<double>(value) * 9.0;
    // Written as a negation so that NaN ends here too. Both bounds come before the cast, which is
    // undefined for a double outside the integer range. For pattern 7 valueOf gives about
    // 0.7777778; times 9 that is just above 7, so truncation returns 7.
    if (!(scaled >= 0.0)) return 0;
    if (scaled >= kNumPatterns - 1) return kNumPatterns - 1;
    return static_cast<int32_t>(scaled);
}

const Shared<float>* globalField(const ProgramRecord& r, int32_t index) {
    switch (index) {
        case kMix: return &r.mix;
        case kVolumeSmooth: return &r.volumeSmooth;
        case kFilterSmooth: return &r.filterSmooth;
        case kFactor: return &r.factor;
        case kShuffle: return &r.shuffle;
        case kCutoff: return &r.cutoff;
        case kResonance: return &r.resonance;
        case kFilterMode: return &r.filterMode;
        default: return nullptr;
    }
}

Shared<float>* globalField(ProgramRecord& r, int32_t index) {
    return const_cast<Shared<float>*>(globalField(static_cast<const ProgramRecord&>(r), index));
}

}  // namespace

void GateEffect::setParameter(int32_t index, float value) {
    ProgramRecord& r = currentRecord();
    if (Shared<float>* field = globalField(r, index)) {
        *field = value;
    } else if (index == kPattern) {
        r.patternIndex = patternFromValue(value);
        patternChanged = true;
    } else if (index >= kSelectPattern0 && index < kEditStep0) {
        if (value == 1.0f) r.patternIndex = index - kSelectPattern0;
    } else if (index >= kEditStep0 && index < kStoredStep0) {
        const int32_t element = index - kEditStep0;
        r.stored[r.patternIndex.load()].value[element] = value;
        r.working.value[element] = value;
    } else if (index >= kStoredStep0 && index < kNumParams) {
        const int32_t k = index - kStoredStep0;
        // k runs through the patterns one after another: k = kStepsPerPattern + 5 is element 5 of
        // pattern 1. The working pattern is not touched, even when that pattern is the selected
        // one.
        r.stored[k / kStepsPerPattern].value[k % kStepsPerPattern] = value;
    } else if (index == kFilterSwitch && index < edition.numParams) {
        r.filterOn = value;
    }
    r.changes.bump();  // after the write: the engine re-reads what it sees moved
    if (editor && index < kStoredStep0) editor->setParameter(index, value);
}

float GateEffect::getParameter(int32_t index) { return valueOf(currentRecord(), index); }

// Reads any record, not just the current one, so that a bank image can be built from all programs.
// Edit steps come from the selected stored pattern, and the selection buttons read as 0.
float GateEffect::valueOf(const ProgramRecord& r, int32_t index) const {
    if (const Shared<float>* field = globalField(r, index)) return *field;
    if (index == kPattern) return static_cast<float>(r.patternIndex.load() / 9.0);
    if (index >= kEditStep0 && index < kStoredStep0)
        return r.stored[r.patternIndex.load()].value[index - kEditStep0];
    if (index >= kStoredStep0 && index < kNumParams) {
        const int32_t k = index - kStoredStep0;
        return r.stored[k / kStepsPerPattern].value[k % kStepsPerPattern];
    }
    if (index == kFilterSwitch && index < edition.numParams) return r.filterOn;
    return 0.0f;
}

void GateEffect::setProgram(int32_t program) {
    if (program < 0 || program >= kNumPrograms) return;
    // Comes first, because setParameter writes into currentRecord(). The loop below dereferences
    // globalField, so each index from kMix to kResonance needs a field there.
    curProgram = program;
    ProgramRecord& r = currentRecord();
    for (int32_t index = kMix; index <= kResonance; ++index) setParameter(index, *globalField(r, index));
    setParameter(kFilterMode, r.filterMode);
    resetPatternButtons();
    setParameter(kSelectPattern0 + r.patternIndex, 1.0f);
    refreshPattern();
}

void GateEffect::setProgramName(char* name) {
    if (!name) return;
    // A bank's name field holds 27 characters; ours 23.
    currentRecord().name.set(name);
}

void GateEffect::getProgramName(char* name) {
    if (!name) return;
    char stored[kProgramNameSize];
    currentRecord().name.get(stored);
    // Program 0 shows as "Init 1". Either branch copies kProgramNameSize bytes whatever the
    // length, so the caller's buffer must hold that many.
    if (std::strcmp(stored, "Init") == 0) {
        char numbered[kProgramNameSize + 16];
        std::snprintf(numbered, sizeof numbered, "%s %d", stored, static_cast<int>(curProgram.load()) + 1);
        numbered[kProgramNameSize - 1] = 0;
        std::memcpy(name, numbered, kProgramNameSize);
    } else {
        std::memcpy(name, stored, kProgramNameSize);
    }
}

void GateEffect::getParameterName(int32_t index, char* text) {
    if (text) edition.texts->name(index, text);
}

void GateEffect::getParameterLabel(int32_t index, char* label) {
    if (label) edition.texts->label(index, label);
}

void GateEffect::getParameterDisplay(int32_t index, char* text) {
    if (text) edition.texts->display(index, getParameter(index), text);
}
