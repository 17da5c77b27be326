// Program chunks: the whole bank, or the current program, as the images of
// the bank file format, so a host's session keeps all 30 programs.
#include <cstring>
#include <new>

#include "effect/gate_effect.h"

namespace {

constexpr int32_t kBankImageVersion = 2;  // its first reserved word holds the current program
constexpr int32_t kProgramImageVersion = 1;
constexpr int32_t kFxVersion = 1;

void putWord(std::vector<unsigned char>& out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    out.push_back(static_cast<unsigned char>(v >> 24));
    out.push_back(static_cast<unsigned char>(v >> 16));
    out.push_back(static_cast<unsigned char>(v >> 8));
    out.push_back(static_cast<unsigned char>(v));
}

void putFloat(std::vector<unsigned char>& out, float value) {
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    putWord(out, bits);
}

// byteSize: the bytes after the field, which is the second word.
void patchByteSize(std::vector<unsigned char>& out, size_t start) {
    const auto size = static_cast<uint32_t>(out.size() - start - 8);
    for (int i = 0; i < 4; ++i) out[start + 4 + i] = static_cast<unsigned char>(size >> (24 - 8 * i));
}

}  // namespace

void GateEffect::putProgramImage(std::vector<unsigned char>& out, const ProgramRecord& r) const {
    const size_t start = out.size();
    putWord(out, kChunkMagic);
    putWord(out, 0);
    putWord(out, kFxProgramMagic);
    putWord(out, kProgramImageVersion);
    putWord(out, edition.uniqueId);
    putWord(out, kFxVersion);
    putWord(out, edition.numParams);
    // The name as stored: a default name stays "Init", not the numbered text hosts see.
    char stored[kProgramNameSize];
    r.name.get(stored);
    char name[kFxProgramNameSize] = {};
    std::memcpy(name, stored, strnlen(stored, kProgramNameSize - 1));
    out.insert(out.end(), name, name + kFxProgramNameSize);
    for (int32_t j = 0; j < edition.numParams; ++j) putFloat(out, valueOf(r, j));
    patchByteSize(out, start);
}

int32_t GateEffect::getChunk(void** data, bool isPreset) {
    if (!data || !edition.programChunks) return 0;
    try {
        chunkImage.clear();
        if (isPreset) {
            putProgramImage(chunkImage, currentRecord());
        } else {
            putWord(chunkImage, kChunkMagic);
            putWord(chunkImage, 0);
            putWord(chunkImage, kFxBankMagic);
            putWord(chunkImage, kBankImageVersion);
            putWord(chunkImage, edition.uniqueId);
            putWord(chunkImage, kFxVersion);
            putWord(chunkImage, kNumPrograms);
            putWord(chunkImage, curProgram);
            chunkImage.resize(kFxBankHeaderSize, 0);
            for (const ProgramRecord& r : programs) putProgramImage(chunkImage, r);
            patchByteSize(chunkImage, 0);
        }
    } catch (const std::bad_alloc&) {
        chunkImage.clear();
        return 0;
    }
    *data = chunkImage.data();
    return static_cast<int32_t>(chunkImage.size());
}

int32_t GateEffect::setChunk(void* data, int32_t byteSize, bool isPreset) {
    if (!data || byteSize <= 0 || !edition.programChunks) return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto size = static_cast<size_t>(byteSize);
    if (isPreset) {
        const bool intact = loadProgramImage(bytes, size);
        setProgram(curProgram);  // the working pattern and the editor follow
        return intact ? 1 : 0;
    }
    const bool intact = loadBankImage(bytes, size);
    setProgram(intact ? bankCurrentProgram(bytes, size) : 0);
    return intact ? 1 : 0;
}
