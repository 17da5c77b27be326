// The default bank: found through the installer's setting, read whole and
// applied through the effect's own program and parameter operations.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "effect/gate_effect.h"
#include "platform/message_box.h"
#include "platform/regular_file.h"
#include "platform/settings.h"

namespace {

constexpr char kBankFileName[] = "QHV-Lumaslice-default.fxb";
constexpr size_t kPathBufferSize = 256;
constexpr size_t kFolderLimit = 200;  // a longer setting fails to read

const char kMessageNoSetting[] =
    "Lumaslice Demo registry key could not be opened.\nPlease backup and reinstall Lumaslice Demo.";
const char kMessageNoFile[] =
    "Lumaslice preset file QHV-Lumaslice-default.fxb could not be opened.\nPlease backup and reinstall Lumaslice.";
const char kMessageCorrupted[] = "Preset file QHV-Lumaslice-default.fxb is corrupted.";

// Offsets and sizes in bytes. Every position is computed in 64 bits, so no
// sum of a file's counts can wrap before it is compared with the image size.
constexpr uint64_t kWordSize = 4;
constexpr uint64_t kCheckedBankHeader = 28;  // the seven words the loader reads
constexpr uint64_t kBankHeaderSize = kFxBankHeaderSize;
constexpr uint64_t kProgramHeaderSize = kFxProgramHeaderSize;
constexpr uint64_t kMagicOffset = 0;
constexpr uint64_t kFxMagicOffset = 8;
constexpr uint64_t kVersionOffset = 12;
constexpr uint64_t kIdOffset = 16;
constexpr uint64_t kCountOffset = 24;  // numPrograms of a bank, numParams of a program
constexpr uint64_t kNameOffset = 28;
constexpr uint64_t kCurrentProgramOffset = 28;  // of a version 2 bank
constexpr int32_t kBankVersionWithCurrent = 2;
constexpr size_t kNameFieldSize = kFxProgramNameSize;

// No bank of ours comes near this; a larger file is treated as one that
// cannot be allocated.
constexpr long kMaxBankFileSize = 64L * 1024 * 1024;

// The file image, read-only: big-endian words are converted as they are read
// instead of in place, so the image is never written.
class BankImage {
public:
    BankImage(const unsigned char* data, size_t size, bool byteSwap) : data_(data), size_(size), swap_(byteSwap) {}

    uint64_t size() const { return size_; }
    bool holds(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }

    int32_t word(uint64_t offset) const {
        uint32_t raw;
        std::memcpy(&raw, data_ + offset, sizeof raw);
        if (swap_)
            raw = (raw >> 24) | ((raw >> 8) & 0x0000ff00u) | ((raw << 8) & 0x00ff0000u) | (raw << 24);
        int32_t value;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }

    float floatWord(uint64_t offset) const {
        const int32_t bits = word(offset);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    const unsigned char* at(uint64_t offset) const { return data_ + offset; }

private:
    const unsigned char* data_;
    size_t size_;
    bool swap_;
};

bool isLumasliceId(int32_t id) { return id == kClassicId || id == kStereoId; }

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool GateEffect::loadBankImage(const unsigned char* data, size_t size) {
    const BankImage image(data, size, byteSwap);
    if (!image.holds(0, kCheckedBankHeader)) return false;
    if (image.word(kMagicOffset) != kChunkMagic) return false;
    // The Stereo edition's own bank images are version 2; it reads both editions' banks.
    const bool honours = edition.loaderHonoursNumParams;
    if (image.word(kVersionOffset) > (honours ? kBankVersionWithCurrent : 1)) return false;
    if (image.word(kFxMagicOffset) != kFxBankMagic) return false;
    if (honours && !isLumasliceId(image.word(kIdOffset))) return false;

    const int32_t programCount = image.word(kCountOffset);
    // The classic applies its own count whatever the file says; the Stereo
    // edition what each program holds, up to its own count.
    const int32_t valuesPerProgram = honours ? edition.numParams : kNumHostParams;
    uint64_t start = kBankHeaderSize;
    // More than 30 programs: the rest are ignored, as if the bank ended there.
    for (int32_t i = 0; i < programCount && i < kNumPrograms; ++i) {
        if (!image.holds(start, kProgramHeaderSize)) return false;
        const int32_t valueCount = image.word(start + kCountOffset);
        if (valueCount < 0) return false;
        // A short program's own values only: what follows it is the next header.
        const int32_t applied = std::min(valueCount, valuesPerProgram);
        const uint64_t values = start + kProgramHeaderSize;
        if (!image.holds(values, static_cast<uint64_t>(applied) * kWordSize)) return false;
        if (image.word(start + kMagicOffset) != kChunkMagic) return false;
        if (image.word(start + kFxMagicOffset) != kFxProgramMagic) return false;

        setProgram(i);
        char name[kNameFieldSize + 1] = {};
        std::memcpy(name, image.at(start + kNameOffset), kNameFieldSize);
        setProgramName(name);
        for (int32_t j = 0; j < applied; ++j) setParameter(j, image.floatWord(values + static_cast<uint64_t>(j) * kWordSize));

        start = values + static_cast<uint64_t>(valueCount) * kWordSize;
        if (start > image.size()) return false;
    }
    return true;
}

bool GateEffect::loadProgramImage(const unsigned char* data, size_t size) {
    const BankImage image(data, size, byteSwap);
    if (!image.holds(0, kProgramHeaderSize)) return false;
    if (image.word(kMagicOffset) != kChunkMagic || image.word(kFxMagicOffset) != kFxProgramMagic) return false;
    if (!isLumasliceId(image.word(kIdOffset))) return false;
    const int32_t valueCount = image.word(kCountOffset);
    if (valueCount < 0) return false;
    const int32_t applied = std::min(valueCount, edition.numParams);
    if (!image.holds(kProgramHeaderSize, static_cast<uint64_t>(applied) * kWordSize)) return false;
    char name[kNameFieldSize + 1] = {};
    std::memcpy(name, image.at(kNameOffset), kNameFieldSize);
    setProgramName(name);
    for (int32_t j = 0; j < applied; ++j)
        setParameter(j, image.floatWord(kProgramHeaderSize + static_cast<uint64_t>(j) * kWordSize));
    return true;
}

int32_t GateEffect::bankCurrentProgram(const unsigned char* data, size_t size) const {
    const BankImage image(data, size, byteSwap);
    if (!image.holds(0, kCurrentProgramOffset + kWordSize) || image.word(kVersionOffset) < kBankVersionWithCurrent)
        return 0;
    const int32_t current = image.word(kCurrentProgramOffset);
    return current >= 0 && current < kNumPrograms ? current : 0;
}

void GateEffect::loadDefaultBank() {
    char path[kPathBufferSize] = {};
    const bool settingRead = readBankFolder(path, kFolderLimit);
    const size_t folderLength = strnlen(path, kFolderLimit);
    path[folderLength] = kPathSeparator;
    std::memcpy(path + folderLength + 1, kBankFileName, sizeof kBankFileName);
    if (!settingRead) showLoadError(kMessageNoSetting);

    std::unique_ptr<std::FILE, FileCloser> file(openRegularFile(path));
    if (!file) {
        showLoadError(kMessageNoFile);
        setProgram(0);
        return;
    }
    bool intact = false;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        const long length = std::ftell(file.get());
        if (length >= 0 && length <= kMaxBankFileSize) {
            std::rewind(file.get());
            const size_t size = static_cast<size_t>(length);
            std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size ? size : 1]);
            if (bytes && std::fread(bytes.get(), 1, size, file.get()) == size)
                intact = loadBankImage(bytes.get(), size);
        }
    }
    file.reset();
    if (!intact) showLoadError(kMessageCorrupted);
    setProgram(0);
}
