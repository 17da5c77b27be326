// A classic bank converted for Lumaslice Stereo plays the same patterns there
// as the classic plays from the original.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <cstring>
#include <filesystem>

#include "effect/bank_format.h"
#include "effect/gate_effect.h"
#include "platform/message_box.h"
#include "platform/settings.h"
#include "tests/support/fake_host.h"

namespace {

// Takes the factory bank through the ways a bank can reach the Stereo edition: converted and set
// as a chunk, read by the default bank loader at construction, or loaded as an image. A classic or
// source instance holds the same bank, and programs are compared by selecting them one after
// another and reading name and parameters. The loader tests share process-wide hooks for the bank
// folder and for load errors, which must be in place before an instance is created and are taken
// out afterwards. Without its file this helper returns an empty vector.
std::vector<unsigned char> factoryBank() {
    std::ifstream in(LUMASLICE_FACTORY_BANK, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a big-endian word: bytes 00 00 00 1E give 30. at() throws past the end, so a short file
// fails the test instead of reading foreign memory.
uint32_t wordAt(const std::vector<unsigned char>& b, size_t offset) {
    return (uint32_t(b.at(offset)) << 24) | (uint32_t(b.at(offset + 1)) << 16) | (uint32_t(b.at(offset + 2)) << 8) |
           uint32_t(b.at(offset + 3));
}

TEST(BankConvert, ClassicBankPlaysTheSameInTheStereoEdition) {
    const std::vector<unsigned char> classic = factoryBank();
    ASSERT_FALSE(classic.empty());
    bankfile::Bank bank;
    std::string error;
    ASSERT_TRUE(bankfile::readFile(classic.data(), classic.size(), bank, error)) << error;
    const std::vector<unsigned char> converted = bankfile::writeFile(bankfile::toStereo(bank));

    // The chunk form: the bank header with FBCh and QLS2, then the chunk a host hands on.
    EXPECT_EQ(wordAt(converted, 8), uint32_t(kFxChunkBankMagic));
    EXPECT_EQ(wordAt(converted, 16), uint32_t(kStereoId));
    const uint32_t chunkSize = wordAt(converted, 156);
    // The chunk size stands at 156 and the chunk starts at 160. Nothing may follow it, so the two
    // sizes have to add up exactly.
    ASSERT_EQ(converted.size(), 160u + chunkSize);
    std::vector<unsigned char> chunk(converted.begin() + 160, converted.end());

    // dump reads it back as the same programs.
    bankfile::Bank again;
    ASSERT_TRUE(bankfile::readFile(converted.data(), converted.size(), again, error)) << error;
    EXPECT_TRUE(again.isChunkForm);
    ASSERT_EQ(again.programs.size(), bank.programs.size());
    // Writing what was just read must give the same bytes, so neither reading nor writing loses a
    // field of the converted bank.
    EXPECT_EQ(bankfile::writeFile(again), converted);

    FakeHost host;
    Instance reference(host.open());  // the classic, from the same bank image
    reference.object<GateEffect>().loadBankImage(classic.data(), classic.size());
    Instance stereo((new GateEffect(&FakeHost::callback, kStereoEdition, nullptr))->getAeffect());
    // Index 0 asks for the whole bank, not a single program. The chunk is handed over without the
    // 160 bytes of file header, as a host would do it.
    ASSERT_EQ(stereo.dispatch(effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data()), 1);
    for (int32_t p = 0; p < kNumPrograms; ++p) {
        // Names and parameters are read from the current program, so both instances have to be
        // moved to the same one before comparing.
        reference.dispatch(effSetProgram, 0, p);
        stereo.dispatch(effSetProgram, 0, p);
        EXPECT_EQ(stereo.text(effGetProgramName), reference.text(effGetProgramName));
        for (int32_t index = 0; index < kNumParams; ++index)
            ASSERT_EQ(stereo.get(index), reference.get(index)) << "program " << p << " index " << index;
        // Checked apart from the loop over the shared parameters: the classic offers no value to
        // compare with, and converted programs must have the switch on.
        EXPECT_EQ(stereo.get(kFilterSwitch), 1.0f);
    }
}

// The factory bank's folder, as the installer's setting would name it.
bool factoryFolder(char* buffer, size_t limit) {
    const std::string folder = std::filesystem::path(LUMASLICE_FACTORY_BANK).parent_path().string();
    // A path that does not fit is refused as a whole; a cut one would name another folder.
    if (folder.size() > limit) return false;
    std::memcpy(buffer, folder.data(), folder.size());
    return true;
}

// Global because the sink is a plain function without a context argument. Tests set it to 0 before
// they count.
int loadErrors = 0;
void countLoadError(const char*) { ++loadErrors; }

TEST(BankConvert, StereoDefaultBankLoaderReadsTheClassicsFile) {
    // Both hooks go in before the instances below exist, since no load is requested explicitly:
    // the programs compared are those the instances start with.
    setBankFolderReader(factoryFolder);
    setLoadErrorSink(countLoadError);
    loadErrors = 0;
    {
        FakeHost host;
        Instance classic(host.open());
        Instance stereo((new GateEffect(&FakeHost::callback, kStereoEdition, nullptr))->getAeffect());
        // Checked before the comparison: two instances that both failed to load could still agree
        // with each other.
        EXPECT_EQ(loadErrors, 0);
        for (int32_t p = 0; p < kNumPrograms; ++p) {
            classic.dispatch(effSetProgram, 0, p);
            stereo.dispatch(effSetProgram, 0, p);
            EXPECT_EQ(stereo.text(effGetProgramName), classic.text(effGetProgramName));
            for (int32_t index = 0; index < kNumParams; ++index)
                ASSERT_EQ(stereo.get(index), classic.get(index)) << "program " << p << " index " << index;
            EXPECT_EQ(stereo.get(kFilterSwitch), 1.0f);
        }
    }
    setBankFolderReader(nullptr);
    setLoadErrorSink(nullptr);
}

std::vector<unsigned char> bankChunk(GateEffect& effect) {
    void* data = nullptr;
    const int32_t size = effect.getChunk(&data, false);
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Copies the bytes out, so the result stays valid whatever the effect later does with its
    // chunk memory. A size of zero or less gives an empty vector.
    return size > 0 ? std::vector<unsigned char>(bytes, bytes + size) : std::vector<unsigned char>();
}

// Everything of the 30 programs a host can read.
std::vector<float> programsOf(Instance& fx) {
    // Name characters and parameter values go into one flat list, so a single comparison covers
    // the bank. Reading selects programs, which leaves the instance on the last one.
    std::vector<float> out;
    for (int32_t p = 0; p < kNumPrograms; ++p) {
        fx.dispatch(effSetProgram, 0, p);
        for (const char c : fx.text(effGetProgramName)) out.push_back(static_cast<float>(c));
        for (int32_t index = 0; index < kNumStereoParams; ++index) out.push_back(fx.get(index));
    }
    return out;
}

// A Stereo bank chunk with its instance block, and the same without it: the
// effect's bank loading, the default bank loader and the bank file reader
// (the dump, the conversion, the host tool's chunk files) read the same programs.
TEST(BankConvert, BankReadersIgnoreTheInstanceBlock) {
    FakeHost host;
    Instance source((new GateEffect(&FakeHost::callback, kStereoEdition, nullptr))->getAeffect());
    const std::vector<unsigned char> factory = factoryBank();
    ASSERT_TRUE(source.object<GateEffect>().loadBankImage(factory.data(), factory.size()));
    // The bank is moved away from its factory state: the shuffle belongs to program 4 and must
    // survive loading, while the zoom belongs to the instance and must not.
    source.dispatch(effSetProgram, 0, 4);
    source.set(kShuffle, 0.625f);
    source.object<GateEffect>().setEditorZoom(200);
    const std::vector<unsigned char> withBlock = bankChunk(source.object<GateEffect>());
    // The size word leaves out the first eight bytes, hence + 8. The instance block is the 16
    // bytes after that, outside the size the image states for itself.
    const size_t imageSize = wordAt(withBlock, 4) + 8;
    ASSERT_EQ(withBlock.size(), imageSize + 16);
    const std::vector<unsigned char> without(withBlock.begin(), withBlock.begin() + static_cast<long>(imageSize));

    std::vector<float> loaded[2];
    for (int i = 0; i < 2; ++i) {
        const std::vector<unsigned char>& image = i == 0 ? withBlock : without;
        Instance fx((new GateEffect(&FakeHost::callback, kStereoEdition, nullptr))->getAeffect());
        ASSERT_TRUE(fx.object<GateEffect>().loadBankImage(image.data(), image.size()));
        EXPECT_EQ(fx.object<GateEffect>().getEditorZoom(), 100) << "a bank file is no instance's state";
        loaded[i] = programsOf(fx);
    }
    EXPECT_EQ(loaded[0], loaded[1]);
    // Equal results alone could mean that both loads failed alike; comparing with the source shows
    // that its programs, changed shuffle included, really arrived.
    EXPECT_EQ(loaded[0], programsOf(source));

    // The default bank loader, from a folder whose bank file carries a block.
    static std::string folder;
    folder = ::testing::TempDir() + "lumaslice-block-bank";
    // Clears what an earlier run may have left, so the loader can only find the file written
    // below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        // The inner scope closes the stream, so the file is complete on disk before an instance
        // looks for it.
        std::ofstream out(folder + "/QHV-Lumaslice-default.fxb", std::ios::binary);
        out.write(reinterpret_cast<const char*>(withBlock.data()), static_cast<std::streamsize>(withBlock.size()));
    }
    // A lambda that is to serve as a plain function pointer cannot capture, which is why the
    // folder is a static variable.
    setBankFolderReader([](char* buffer, size_t limit) {
        if (folder.size() > limit) return false;
        std::memcpy(buffer, folder.data(), folder.size());
        return true;
    });
    setLoadErrorSink(countLoadError);
    loadErrors = 0;
    {
        Instance fx((new GateEffect(&FakeHost::callback, kStereoEdition, nullptr))->getAeffect());
        EXPECT_EQ(loadErrors, 0);
        EXPECT_EQ(programsOf(fx), loaded[1]);
    }
    setBankFolderReader(nullptr);
    setLoadErrorSink(nullptr);

    // The bank file reader, of the image and of the chunk file a host tool
    // keeps it in; the conversion gives the same bank.
    bankfile::Bank banks[2];
    std::string error;
    ASSERT_TRUE(bankfile::readFile(withBlock.data(), withBlock.size(), banks[0], error)) << error;
    ASSERT_TRUE(bankfile::readFile(without.data(), without.size(), banks[1], error)) << error;
    EXPECT_EQ(bankfile::printText(banks[0]), bankfile::printText(banks[1]));
    bankfile::Bank chunkForm = banks[1];
    chunkForm.isChunkForm = true;
    std::vector<unsigned char> file = bankfile::writeFile(chunkForm);
    ASSERT_EQ(wordAt(file, 156), without.size());
    // Appends the 16 bytes of the block to the chunk. Until the two sizes below are patched, the
    // header still describes the shorter file.
    file.insert(file.end(), withBlock.begin() + static_cast<long>(imageSize), withBlock.end());
    const auto patch = [&file](size_t at, uint32_t w) {
        for (int k = 0; k < 4; ++k) file[at + k] = static_cast<unsigned char>(w >> (24 - 8 * k));
    };
    // Both sizes grow by 16: the one at 4 counts everything after its own word, the one at 156
    // only the chunk with its block.
    patch(4, static_cast<uint32_t>(file.size() - 8));
    patch(156, static_cast<uint32_t>(withBlock.size()));
    bankfile::Bank fromFile;
    ASSERT_TRUE(bankfile::readFile(file.data(), file.size(), fromFile, error)) << error;
    EXPECT_TRUE(fromFile.isChunkForm);
    // Compared after conversion and as bytes, so a block carried along into the converted bank
    // would show up.
    EXPECT_EQ(bankfile::writeFile(bankfile::toStereo(fromFile)), bankfile::writeFile(bankfile::toStereo(chunkForm)));
}

}  // namespace
