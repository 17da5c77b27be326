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
constexpr int32_t kStereoId = 0x514C5332;              // 'QLS2', Lumaslice Stereo
constexpr int32_t kStereoValues = kNumStereoParams;    // its whole index space and "Filter"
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
    // The chunk form ("FBCh", "FPCh") around a bank or program image, as hosts
    // save an effect with program chunks (Lumaslice Stereo).
    bool isChunkForm = false;
    int32_t version = 1;
    int32_t currentProgram = 0;  // version 2 banks only
    int32_t fxId = kLumasliceId;
    int32_t fxVersion = 1;
    std::vector<Program> programs;
};

// Reads a whole .fxb ("FxBk") or .fxp ("FxCk") image, or the chunk form of
// either whose data is such an image. Anything else and anything malformed
// give false and a reason in error.
bool readFile(const unsigned char* data, size_t size, Bank& bank, std::string& error);

// The file image of bank: an .fxp when isProgramFile (one program), else an .fxb.
std::vector<unsigned char> writeFile(const Bank& bank);

// The same bank for Lumaslice Stereo: its ID, 561 values per program (index
// 559 and "Filter" as its loader makes them of a 559-value program), a
// version 2 bank in the chunk form a host loads into it. A bank that is
// already the Stereo edition's comes back unchanged.
Bank toStereo(const Bank& bank);

// Text form (docs/bank-format.md). parseText gives false and "line N: reason"
// in error; printText prints every bank readFile accepts so that parseText
// gives the same bank back.
bool parseText(std::string_view text, Bank& bank, std::string& error);
std::string printText(const Bank& bank);

}  // namespace bankfile
