// Any file image, as the default bank loader meets it, and as the bank dump
// reads it. The loader must never touch a byte outside the image nor leave a
// program out of its invariants; a dump must give its bank back exactly.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "effect/bank_format.h"
#include "effect/gate_effect.h"
#include "platform/message_box.h"
#include "platform/settings.h"

namespace {

intptr_t VSTCALLBACK host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void checkPrograms(const GateEffect& effect) {
    for (int32_t i = 0; i < kNumPrograms; ++i) {
        const ProgramRecord& r = effect.program(i);
        char name[kProgramNameSize];
        r.name.get(name);
        check(strnlen(name, kProgramNameSize) < static_cast<size_t>(kProgramNameSize));
        check(r.patternIndex >= 0 && r.patternIndex < kNumPatterns);
    }
}

// The classic's default bank, and the Stereo edition's default bank and its
// chunks as a host hands them back.
void loadImage(const uint8_t* data, size_t size) {
    // An exact copy in its own allocation, so ASan sees any read past its end.
    std::vector<unsigned char> image(data, data + size);
    for (const EffectEdition* edition : {&kClassicEdition, &kStereoEdition}) {
        GateEffect effect(host, *edition, nullptr);
        effect.loadBankImage(image.data(), image.size());
        effect.setProgram(0);
        checkPrograms(effect);
        check(effect.getProgram() == 0);
    }
    GateEffect stereo(host, kStereoEdition, nullptr);
    AEffect* e = stereo.getAeffect();
    for (const int32_t which : {0, 1}) {
        e->dispatcher(e, effSetChunk, which, static_cast<intptr_t>(image.size()), image.data(), 0.0f);
        checkPrograms(stereo);
        check(stereo.getProgram() >= 0 && stereo.getProgram() < kNumPrograms);
        check(knownEditorZoom(stereo.getEditorZoom()) == stereo.getEditorZoom());
    }
}

void dumpImage(const uint8_t* data, size_t size) {
    bankfile::Bank bank;
    std::string error;
    if (!bankfile::readFile(data, size, bank, error)) return;
    const std::string text = bankfile::printText(bank);
    bankfile::Bank again;
    if (!bankfile::parseText(text, again, error)) {
        bool longName = false;
        for (const bankfile::Program& p : bank.programs)
            longName = longName || p.name.size() > static_cast<size_t>(bankfile::kMaxNameLength);
        check(longName);  // the only text a dump may print that a build refuses
        return;
    }
    check(bankfile::writeFile(again) == bankfile::writeFile(bank));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setLoadErrorSink([](const char*) {});
    setBankFolderReader([](char*, size_t) { return false; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    loadImage(data, size);
    dumpImage(data, size);
    return 0;
}
