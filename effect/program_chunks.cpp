// Program chunks: the whole bank, or the current program, as the images of
// the bank file format, so a host's session keeps all 30 programs. The bank
// chunk of an edition with the strip carries the instance's own state in a
// block after the bank image, where readers of bank images do not look.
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

uint32_t wordAt(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

// The instance block: its tag, the byte count of what follows, then the
// fields. A reader takes the fields of a version it knows that the count
// covers and skips the rest; a field older readers may ignore is appended to
// its version, one they must not read gets a new version.
constexpr int32_t kInstanceTag = fourCharCode('Q', 'L', 's', 't');
constexpr int32_t kInstanceVersion = 1;
constexpr uint64_t kInstanceHeaderSize = 8;  // tag and byte count
constexpr uint64_t kInstanceVersionOffset = 8;
constexpr uint64_t kInstanceZoomOffset = 12;
constexpr uint64_t kInstanceFieldsEnd = 16;
constexpr uint64_t kCountOffset = 24;  // numPrograms of a bank, numParams of a program
constexpr uint64_t kValueSize = 4;

void putInstanceBlock(std::vector<unsigned char>& out, int32_t zoom) {
    putWord(out, kInstanceTag);
    putWord(out, static_cast<int32_t>(kInstanceFieldsEnd - kInstanceHeaderSize));
    putWord(out, kInstanceVersion);
    putWord(out, zoom);
}

// Where the bank image ends, as its program headers count it; size when an
// image does not fit, so that no block is found.
uint64_t bankImageEnd(const unsigned char* data, uint64_t size) {
    if (size < kFxBankHeaderSize) return size;
    const auto programs = static_cast<int32_t>(wordAt(data + kCountOffset));
    uint64_t end = kFxBankHeaderSize;
    // Every program moves on by at least its header, so this ends within size / 56 rounds.
    for (int32_t i = 0; i < programs; ++i) {
        if (size - end < kFxProgramHeaderSize) return size;
        const auto values = static_cast<int32_t>(wordAt(data + end + kCountOffset));
        if (values < 0) return size;
        end += kFxProgramHeaderSize + static_cast<uint64_t>(values) * kValueSize;
        if (end > size) return size;
    }
    return end;
}

// The zoom an instance block after the bank image names; the default when
// there is none, or it is cut short, overruns the chunk or is of another version.
int32_t instanceZoom(const unsigned char* data, uint64_t size) {
    const uint64_t at = bankImageEnd(data, size);
    if (size - at < kInstanceHeaderSize) return kDefaultEditorZoom;
    const unsigned char* block = data + at;
    const uint64_t count = wordAt(block + 4);
    if (static_cast<int32_t>(wordAt(block)) != kInstanceTag || count > size - at - kInstanceHeaderSize)
        return kDefaultEditorZoom;
    if (count < kInstanceFieldsEnd - kInstanceHeaderSize) return kDefaultEditorZoom;
    if (static_cast<int32_t>(wordAt(block + kInstanceVersionOffset)) != kInstanceVersion) return kDefaultEditorZoom;
    return knownEditorZoom(static_cast<int32_t>(wordAt(block + kInstanceZoomOffset)));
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
            patchByteSize(chunkImage, 0);  // the bank image's own size, without the block
            if (edition.editorStrip) putInstanceBlock(chunkImage, getEditorZoom());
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
    // A bank saved before the block existed shows the editor at its default size.
    if (edition.editorStrip) GateEffect::setEditorZoom(instanceZoom(bytes, size));
    return intact ? 1 : 0;
}
