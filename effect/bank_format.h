// Bank (.fxb) and program (.fxp) files of parameter programs, and the readable
// text form of our banks. Used by the build step that makes the factory bank,
// the host tool and the tests; the plug-in's own loader reads files directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "effect/parameters.h"
#include "vst/aeffect.h"

namespace bankfile {

constexpr int32_t kLumasliceId = 0x514C534C;  // 'QLSL'
constexpr int32_t kLumasliceValues = kNumHostParams;  // values a host saves per program
constexpr int32_t kNameFieldSize = kFxProgramNameSize;  // prgName, zero included
constexpr int32_t kMaxNameLength = kProgramNameSize - 1;  // what a program of the effect keeps
constexpr size_t kBankHeaderSize = kFxBankHeaderSize;
constexpr size_t kProgramHeaderSize = kFxProgramHeaderSize;

struct Program {
    std::string name;
    int32_t version = 1;
    int32_t fxId = kLumasliceId;
    int32_t fxVersion = 1;
    std::vector<float> values;  // numParams of them
};

struct Bank {
    bool isProgramFile = false;  // an .fxp: exactly one program, no bank header
    int32_t version = 1;
    int32_t fxId = kLumasliceId;
    int32_t fxVersion = 1;
    std::vector<Program> programs;
};

// Reads a whole .fxb ("FxBk") or .fxp ("FxCk") image. Chunk forms and anything
// malformed give false and a reason in error.
bool readFile(const unsigned char* data, size_t size, Bank& bank, std::string& error);

// The file image of bank: an .fxp when isProgramFile (one program), else an .fxb.
std::vector<unsigned char> writeFile(const Bank& bank);

// Text form (docs/bank-format.md). parseText gives false and "line N: reason"
// in error; printText prints every bank readFile accepts so that parseText
// gives the same bank back.
bool parseText(std::string_view text, Bank& bank, std::string& error);
std::string printText(const Bank& bank);

}  // namespace bankfile
