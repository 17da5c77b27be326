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

std::vector<unsigned char> factoryBank() {
    std::ifstream in(LUMASLICE_FACTORY_BANK, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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
    ASSERT_EQ(converted.size(), 160u + chunkSize);
    std::vector<unsigned char> chunk(converted.begin() + 160, converted.end());

    // dump reads it back as the same programs.
    bankfile::Bank again;
    ASSERT_TRUE(bankfile::readFile(converted.data(), converted.size(), again, error)) << error;
    EXPECT_TRUE(again.isChunkForm);
    ASSERT_EQ(again.programs.size(), bank.programs.size());
    EXPECT_EQ(bankfile::writeFile(again), converted);

    FakeHost host;
    Instance reference(host.open());  // the classic, from the same bank image
    reference.object<GateEffect>().loadBankImage(classic.data(), classic.size());
    Instance stereo((new GateEffect(&FakeHost::callback, kStereoEdition, nullptr))->getAeffect());
    ASSERT_EQ(stereo.dispatch(effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data()), 1);
    for (int32_t p = 0; p < kNumPrograms; ++p) {
        reference.dispatch(effSetProgram, 0, p);
        stereo.dispatch(effSetProgram, 0, p);
        EXPECT_EQ(stereo.text(effGetProgramName), reference.text(effGetProgramName));
        for (int32_t index = 0; index < kNumParams; ++index)
            ASSERT_EQ(stereo.get(index), reference.get(index)) << "program " << p << " index " << index;
        EXPECT_EQ(stereo.get(kFilterSwitch), 1.0f);
    }
}

// The factory bank's folder, as the installer's setting would name it.
bool factoryFolder(char* buffer, size_t limit) {
    const std::string folder = std::filesystem::path(LUMASLICE_FACTORY_BANK).parent_path().string();
    if (folder.size() > limit) return false;
    std::memcpy(buffer, folder.data(), folder.size());
    return true;
}

int loadErrors = 0;
void countLoadError(const char*) { ++loadErrors; }

TEST(BankConvert, StereoDefaultBankLoaderReadsTheClassicsFile) {
    setBankFolderReader(factoryFolder);
    setLoadErrorSink(countLoadError);
    loadErrors = 0;
    {
        FakeHost host;
        Instance classic(host.open());
        Instance stereo((new GateEffect(&FakeHost::callback, kStereoEdition, nullptr))->getAeffect());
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

}  // namespace
