// The default bank as an instance loads it: generated bank files in a scratch
// folder that the setting names, the user's messages caught through the seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "effect/gate_effect.h"
#include "platform/message_box.h"
#include "platform/settings.h"
#include "tests/support/fake_host.h"

namespace {

namespace fs = std::filesystem;

// The loader's three messages are compared whole, newline included, and in the order they arrive,
// so any change of wording in the loader has to be made here too.
const std::string kMessage1 =
    "Lumaslice Demo registry key could not be opened.\nPlease backup and reinstall Lumaslice Demo.";
const std::string kMessage2 =
    "Lumaslice preset file QHV-Lumaslice-default.fxb could not be opened.\nPlease backup and reinstall Lumaslice.";
const std::string kMessage3 = "Preset file QHV-Lumaslice-default.fxb is corrupted.";

// ---- bank images, written word by word as the file format lays them out ----

constexpr int32_t kHostValues = 559;

struct Image {
    std::vector<unsigned char> bytes;

    // Appends the most significant byte first whatever the machine's own byte order: 0x0000022F
    // (559) goes out as 00 00 02 2F.
    void word(uint32_t w) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(w >> shift));
    }
    void text(const char* four) { word(static_cast<uint32_t>(fourCharCode(four[0], four[1], four[2], four[3]))); }
    // Copies the bit pattern rather than converting the number, so 1.0f is written as 3F 80 00 00
    // and a reader gets back exactly the same float.
    void value(float v) {
        uint32_t w;
        std::memcpy(&w, &v, sizeof w);
        word(w);
    }
    void put(size_t offset, const char* four) {
        for (int k = 0; k < 4; ++k) bytes.at(offset + k) = static_cast<unsigned char>(four[k]);
    }
    void putWord(size_t offset, uint32_t w) {
        for (int k = 0; k < 4; ++k) bytes.at(offset + k) = static_cast<unsigned char>(w >> (24 - 8 * k));
    }
};

// The pattern program i selects, and the value a host would have saved for
// index j of program i: distinct for every pair, the working copy equal to
// the selected stored pattern, the pattern buttons 0.0.
int32_t selectedOf(int32_t i) { return i % 10; }
// The pattern index takes a value half a step up, 3.5 / 9 for pattern 3, so rounding cannot tip it
// into pattern 2. A working index is first mapped to the stored index it mirrors: program 9, index
// 79 becomes 80 + 9 * 48 + 47 = 559. The final sum is exact in a float, as it equals (1024 * (i +
// 1) + j) / 65536, which lets the tests compare with EXPECT_EQ. The index part stays below 1/64,
// so two programs never share a value.
float savedValue(int32_t i, int32_t j) {
    if (j == kPattern) return (static_cast<float>(selectedOf(i)) + 0.5f) / 9.0f;
    if (j >= kCopyPattern && j < kEditStep0) return 0.0f;
    if (j >= kEditStep0 && j < kStoredStep0) j = kStoredStep0 + selectedOf(i) * kStepsPerPattern + (j - kEditStep0);
    if (j >= kNumParams) return -7.0f;  // beyond what the effect has
    return static_cast<float>(i + 1) / 64.0f + static_cast<float>(j) / 65536.0f;
}
std::string nameOf(int32_t i) { return "Program " + std::to_string(i); }

// Header fields of one program that a case may falsify; the defaults describe a well-formed
// program of 559 values.
struct ProgramSpec {
    int32_t numParams = kHostValues;
    const char* chunkMagic = "CcnK";
    const char* fxMagic = "FxCk";
};

// numPrograms is what the header announces and programsWritten is what really follows, so a case
// can make the two disagree.
struct BankSpec {
    const char* chunkMagic = "CcnK";
    const char* fxMagic = "FxBk";
    int32_t version = 1;
    int32_t fxId = fourCharCode('Q', 'L', 'S', 'L');
    int32_t numPrograms = 30;
    int32_t programsWritten = 30;
    // Called once for each program before it is written, with a fresh ProgramSpec, so a change
    // made for one program does not carry over to the next.
    std::function<void(int32_t, ProgramSpec&)> tweak = [](int32_t, ProgramSpec&) {};
};

// Writes a header of 56 bytes, seven words and a 28-byte name, and then the values. The announced
// count goes into the header unchanged even when it is negative or huge.
void writeProgram(Image& image, int32_t i, const ProgramSpec& p) {
    image.text(p.chunkMagic);
    // The size leaves out the first two words: 56 - 8 = 48, plus 4 for each value. The arithmetic
    // is unsigned so that it wraps without undefined behaviour: 2^30 values add 2^32, which is 0,
    // and give 48.
    image.word(48u + 4u * static_cast<uint32_t>(std::max(p.numParams, 0)));  // wraps like a writer would
    image.text(p.fxMagic);
    image.word(1);
    image.text("QLSL");
    image.word(1);
    image.word(static_cast<uint32_t>(p.numParams));
    char name[28] = {};
    // The array starts zeroed and snprintf terminates the text, so the unused bytes of the name
    // field are zeros.
    std::snprintf(name, sizeof name, "%s", nameOf(i).c_str());
    image.bytes.insert(image.bytes.end(), name, name + 28);
    // Limits what is really written, so a program that announces 2^31-1 values takes up only 1000
    // of them, and a negative count writes none.
    const int32_t count = std::clamp(p.numParams, 0, 1000);
    for (int32_t j = 0; j < count; ++j) image.value(savedValue(i, j));
}

// Builds the bank header, then the programs one after another without gaps. With the default spec
// the result is 156 + 30 * 2292 = 68916 bytes.
Image makeBank(const BankSpec& b = {}) {
    Image image;
    image.text(b.chunkMagic);
    image.word(0);  // byteSize, not read
    image.text(b.fxMagic);
    image.word(static_cast<uint32_t>(b.version));
    image.word(static_cast<uint32_t>(b.fxId));
    image.word(1);
    image.word(static_cast<uint32_t>(b.numPrograms));
    // Seven words make 28 bytes; zeros fill the header up to byte 156, where program 0 begins.
    image.bytes.resize(156, 0);
    for (int32_t i = 0; i < b.programsWritten; ++i) {
        ProgramSpec p;
        b.tweak(i, p);
        writeProgram(image, i, p);
    }
    return image;
}

// Holds only while each earlier program has exactly 559 values, which makes 2292 bytes apiece:
// program 2 starts at 156 + 4584 = 4740.
size_t programStart(int32_t i) { return 156 + static_cast<size_t>(i) * (56 + 4 * kHostValues); }

// ---- what the programs hold afterwards -----------------------------------

float storedValue(const ProgramRecord& r, int32_t index) {
    // Index 128 gives k = 48, which is element 0 of stored pattern 1. The index must lie between
    // kStoredStep0 and kNumParams - 1.
    const int32_t k = index - kStoredStep0;
    return r.stored[k / kStepsPerPattern].value[k % kStepsPerPattern];
}

// Program i holds the file's values for its first valueCount indices (at most
// 559) and its defaults above them; name and selection come from the file.
void expectLoaded(const ProgramRecord& r, int32_t i, int32_t valueCount = kHostValues) {
    SCOPED_TRACE("program " + std::to_string(i));
    const ProgramRecord defaults;
    EXPECT_EQ(r.name.text(), nameOf(i));
    // The order has to follow the parameter indices from kMix to kResonance, because the loop
    // below uses the index as the array position.
    const float globals[] = {r.mix, r.volumeSmooth, r.filterSmooth, r.factor, r.shuffle, r.cutoff, r.resonance};
    for (int32_t j = kMix; j <= kResonance; ++j) EXPECT_EQ(globals[j], savedValue(i, j)) << "index " << j;
    EXPECT_EQ(float(r.filterMode), savedValue(i, kFilterMode));
    EXPECT_EQ(int32_t(r.patternIndex), selectedOf(i));
    const int32_t limit = std::min(valueCount, kHostValues);
    for (int32_t j = kStoredStep0; j < kNumParams; ++j) {
        float expected = j < limit ? savedValue(i, j) : storedValue(defaults, j);
        // Index 559 is not in a bank; the working copy of pattern 9 reaches it (index 79).
        if (j == kNumParams - 1) expected = selectedOf(i) == 9 && limit > 79 ? savedValue(i, 79) : 0.0f;
        EXPECT_EQ(storedValue(r, j), expected) << "index " << j;
    }
    // The working copy has to match the stored pattern that the program selects, element by
    // element; program 13, for example, selects pattern 3.
    for (int32_t e = 0; e < kStepsPerPattern; ++e)
        EXPECT_EQ(float(r.working.value[e]), float(r.stored[selectedOf(i)].value[e])) << "working element " << e;
}

// Checks that a program was left at its defaults, name and selection included, so a program the
// loader gave up on must not be half filled.
void expectUntouched(const ProgramRecord& r, int32_t i) {
    SCOPED_TRACE("program " + std::to_string(i));
    const ProgramRecord defaults;
    EXPECT_EQ(r.name.text(), "Init");
    EXPECT_EQ(float(r.mix), float(defaults.mix));
    EXPECT_EQ(float(r.cutoff), float(defaults.cutoff));
    EXPECT_EQ(float(r.filterMode), float(defaults.filterMode));
    EXPECT_EQ(int32_t(r.patternIndex), 0);
    // ASSERT leaves this helper at the first difference, so a wrongly loaded program reports one
    // line instead of up to 480.
    for (int32_t j = kStoredStep0; j < kNumParams; ++j) ASSERT_EQ(storedValue(r, j), storedValue(defaults, j)) << j;
}

// ---- the seams: the setting and the messages ------------------------------

std::vector<std::string> gMessages;
// The seams are given plain functions without a context argument, so the state they share with the
// tests lives in globals. SetUp resets the folder, the flag and the messages for every test.
std::string gFolder;
bool gHasSetting = true;
size_t gLimitAsked = 0;

void catchMessage(const char* text) { gMessages.emplace_back(text); }
// Stands in for reading the setting. A folder of exactly limit characters still fits and one more
// fails. Only the characters are copied, with no terminating zero.
bool fakeSetting(char* buffer, size_t limit) {
    // Recorded before the early return, so a test can check the limit even when the setting is
    // reported as absent.
    gLimitAsked = limit;
    if (!gHasSetting || gFolder.size() > limit) return false;
    std::memcpy(buffer, gFolder.data(), gFolder.size());
    return true;
}

class BankLoader : public ::testing::Test {
protected:
    // Everything here has to be in place before an instance is opened, because the constructor
    // already reads the setting, loads the bank and reports errors.
    void SetUp() override {
        // The fixture's address and the test's name keep apart the folders of tests that run at
        // the same time.
        folder = fs::temp_directory_path() /
                 ("lumaslice-bank-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An aborted earlier run may have left a bank under the same name, which would spoil the
        // tests that expect the file to be missing.
        fs::remove_all(folder);
        fs::create_directories(folder);
        gFolder = folder.string();
        gHasSetting = true;
        gMessages.clear();
        setLoadErrorSink(catchMessage);
        setBankFolderReader(fakeSetting);
    }
    void TearDown() override {
        setLoadErrorSink(nullptr);
        setBankFolderReader(nullptr);
        fs::remove_all(folder);
    }

    // Opening the stream truncates the file, so each call replaces the bank before it. The stream
    // closes on return, so the bytes are on disk by the time an instance is opened.
    void install(const std::vector<unsigned char>& bytes) {
        std::ofstream out(folder / "QHV-Lumaslice-default.fxb", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // A new instance, which loads the installed bank as it is constructed.
    std::unique_ptr<Instance> open() {
        // The instance talks to the fixture's host, which outlives it as long as the pointer stays
        // local to the test body.
        auto fx = std::make_unique<Instance>(host.open());
        EXPECT_NE(fx->effect, nullptr);
        return fx;
    }

    FakeHost host;
    fs::path folder;
};

// make is a function so that each image is built only when its turn comes. A corrupted file must
// give exactly one message, and the programs before the damage keep what they loaded.
struct LoadCase {
    const char* what;
    std::function<Image()> make;
    int32_t loaded;  // programs 0 .. loaded - 1 hold the file's values, the rest their defaults
    bool corrupted;
};

// Also lengthens: a size beyond the end appends zeros, which is how the case with trailing bytes
// is made. The image is taken by value, so the caller's copy is unchanged.
Image cut(Image image, size_t size) {
    image.bytes.resize(size);
    return image;
}

TEST_F(BankLoader, FilesOfEveryShape) {
    // A program counts as loaded once its header and the values the effect uses are present.
    // Cutting one byte off the end therefore loses program 29 whole, while a program 0 that
    // announces 2^31-1 values still loads and the error shows only when program 1 is looked for.
    // The 2^30 case would seem to take no space at all if its size were computed in 32 bits. Too
    // many programs or spare bytes at the end are not errors.
    const LoadCase cases[] = {
        {"a bank a host saved", [] { return makeBank(); }, 30, false},
        {"three programs", [] { return makeBank({.numPrograms = 3, .programsWritten = 3}); }, 3, false},
        {"another effect's fxID", [] { return makeBank({.fxId = fourCharCode('A', 'b', 'c', 'd')}); }, 30, false},
        {"version 0", [] { return makeBank({.version = 0}); }, 30, false},
        {"version -1", [] { return makeBank({.version = -1}); }, 30, false},
        {"no programs", [] { return makeBank({.numPrograms = 0, .programsWritten = 0}); }, 0, false},
        {"negative program count", [] { return makeBank({.numPrograms = -5}); }, 0, false},
        {"31 programs", [] { return makeBank({.numPrograms = 31, .programsWritten = 31}); }, 30, false},
        {"announces 40, holds 30", [] { return makeBank({.numPrograms = 40}); }, 30, false},
        {"announces 2^31-1, holds 30", [] { return makeBank({.numPrograms = 0x7fffffff}); }, 30, false},
        {"bytes after the last program", [] { return cut(makeBank(), 68916 + 3); }, 30, false},
        {"600 values per program",
         [] { return makeBank({.tweak = [](int32_t, ProgramSpec& p) { p.numParams = 600; }}); }, 30, false},
        {"opaque chunk bank", [] { return makeBank({.fxMagic = "FBCh"}); }, 0, true},
        {"version 2", [] { return makeBank({.version = 2}); }, 0, true},
        {"bank magic wrong", [] { return makeBank({.chunkMagic = "CcnX"}); }, 0, true},
        {"a single program file",
         [] {
             Image image;
             writeProgram(image, 0, {});
             return image;
         },
         0, true},
        {"second program's fxMagic wrong",
         [] { return makeBank({.tweak = [](int32_t i, ProgramSpec& p) { p.fxMagic = i == 1 ? "FxBk" : "FxCk"; }}); },
         1, true},
        {"fourth program's chunkMagic wrong",
         [] { return makeBank({.tweak = [](int32_t i, ProgramSpec& p) { p.chunkMagic = i == 3 ? "Ccnk" : "CcnK"; }}); },
         3, true},
        {"empty file", [] { return Image{}; }, 0, true},
        {"27 bytes", [] { return cut(makeBank(), 27); }, 0, true},
        {"cut in the reserved bytes", [] { return cut(makeBank(), 100); }, 0, true},
        {"cut in program 2's header", [] { return cut(makeBank(), programStart(2) + 30); }, 2, true},
        {"cut in program 29's values", [] { return cut(makeBank(), programStart(30) - 1); }, 29, true},
        {"negative numParams in program 1",
         [] { return makeBank({.tweak = [](int32_t i, ProgramSpec& p) { p.numParams = i == 1 ? -1 : 559; }}); },
         1, true},
        {"program 0 announces 2^31-1 values",
         [] { return makeBank({.tweak = [](int32_t i, ProgramSpec& p) { p.numParams = i == 0 ? 0x7fffffff : 559; }}); },
         1, true},
        {"program 0 announces 2^30 values (4 x 2^30 wraps in 32 bits)",
         [] { return makeBank({.tweak = [](int32_t i, ProgramSpec& p) { p.numParams = i == 0 ? 1 << 30 : 559; }}); },
         1, true},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        gMessages.clear();
        install(c.make().bytes);
        auto fx = open();
        GateEffect& effect = fx->object<GateEffect>();
        EXPECT_EQ(gMessages, c.corrupted ? std::vector<std::string>{kMessage3} : std::vector<std::string>{});
        EXPECT_EQ(fx->dispatch(effGetProgram), 0);
        // Loading must not announce parameter changes to the host. The host is shared by all
        // cases, so this covers the earlier ones as well.
        EXPECT_TRUE(host.automation().empty());
        for (int32_t i = 0; i < c.loaded; ++i) expectLoaded(effect.program(i), i);
        for (int32_t i = c.loaded; i < kNumPrograms; ++i) expectUntouched(effect.program(i), i);
        // One broken case can fail hundreds of comparisons, so the run stops there and the trace
        // names the case that failed first.
        if (::testing::Test::HasFailure()) break;
    }
}

// Program 0 ends after 56 + 400 bytes here, so program 1 starts at 612 rather than 2448; a loader
// that assumed a fixed program size would miss it. The values reach only index 99, so elements 20
// to 47 of stored pattern 0 can come only from the working copy.
TEST_F(BankLoader, AShortProgramAppliesOnlyItsOwnValues) {
    // 100 values: the next program follows right after them and loads in full.
    install(makeBank({.tweak = [](int32_t i, ProgramSpec& p) { p.numParams = i == 0 ? 100 : 559; }}).bytes);
    auto fx = open();
    const GateEffect& effect = fx->object<GateEffect>();
    EXPECT_TRUE(gMessages.empty());
    const ProgramRecord& r = effect.program(0);
    EXPECT_EQ(r.name.text(), "Program 0");
    EXPECT_EQ(float(r.mix), savedValue(0, kMix));
    // Its working copy (indices 32 to 79) carries all of the selected pattern 0;
    // stored patterns 1 to 9 (index 128 and up) lie beyond its 100 values.
    for (int32_t e = 0; e < kStepsPerPattern; ++e)
        EXPECT_EQ(float(r.stored[0].value[e]), savedValue(0, kStoredStep0 + e)) << e;
    for (int32_t j = kStoredStep0 + kStepsPerPattern; j < kNumParams; ++j)
        EXPECT_EQ(storedValue(r, j), storedValue(ProgramRecord{}, j)) << j;
    for (int32_t i = 1; i < kNumPrograms; ++i) expectLoaded(effect.program(i), i);
}

TEST_F(BankLoader, IndexFiveHundredFiftyNineKeepsItsValueUnlessPatternNineIsLoaded) {
    // Program 9 selects pattern 9 (selectedOf), program 3 pattern 3.
    Instance fx(host.open());
    // No bank is installed in this test, so the effect starts from its defaults and loadBankImage
    // is called directly afterwards.
    GateEffect& effect = fx.object<GateEffect>();
    for (int32_t program : {3, 9}) {
        effect.setProgram(program);
        // 0.5 differs both from the default 0.0 and from every value in the image, so a kept value
        // can be told from a reset or a loaded one.
        effect.setParameter(kNumParams - 1, 0.5f);
    }
    const Image image = makeBank();
    ASSERT_TRUE(effect.loadBankImage(image.bytes.data(), image.bytes.size()));
    EXPECT_EQ(storedValue(effect.program(3), kNumParams - 1), 0.5f);
    EXPECT_EQ(storedValue(effect.program(9), kNumParams - 1), savedValue(9, 79));
}

TEST_F(BankLoader, MissingSettingAndMissingFile) {
    // The second message also relies on the test's working directory not containing a file of that
    // name.
    gHasSetting = false;  // the installer's setting is absent: the loader looks for the bare file name
    {
        auto fx = open();
        EXPECT_EQ(gMessages, (std::vector<std::string>{kMessage1, kMessage2}));
        expectUntouched(fx->object<GateEffect>().program(0), 0);
    }
    EXPECT_EQ(gLimitAsked, 200u);

    // The setting names a folder without the file; each new instance reports again.
    gHasSetting = true;
    gMessages.clear();
    { auto first = open(); }
    { auto second = open(); }
    EXPECT_EQ(gMessages, (std::vector<std::string>{kMessage2, kMessage2}));

    // A setting longer than 200 bytes does not read.
    gFolder = folder.string() + std::string(201, 'x');
    gMessages.clear();
    { auto fx = open(); }
    EXPECT_EQ(gMessages, (std::vector<std::string>{kMessage1, kMessage2}));
}

#if defined(LUMASLICE_FACTORY_BANK)
TEST_F(BankLoader, FactoryBankLoadsWithoutMessage) {
    std::ifstream in(LUMASLICE_FACTORY_BANK, std::ios::binary);
    ASSERT_TRUE(in) << LUMASLICE_FACTORY_BANK;
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 156 + 30 * 2292: a full bank of 30 programs with 559 values each and nothing after them.
    EXPECT_EQ(bytes.size(), 68916u);
    install(bytes);
    auto fx = open();
    EXPECT_TRUE(gMessages.empty());
    std::vector<std::string> names;
    for (int32_t i = 0; i < kNumPrograms; ++i) {
        // The name request answers for the current program, so each program has to be selected
        // before its name is read.
        fx->dispatch(effSetProgram, 0, i);
        names.push_back(fx->text(effGetProgramName));
        // Programs that did not load keep default names such as "Init 1", so this prefix would
        // show a program the loader skipped.
        EXPECT_NE(names.back().substr(0, 5), "Init ") << i;
        EXPECT_LE(names.back().size(), 23u);
        // A program plays what it selects.
        const ProgramRecord& r = fx->object<GateEffect>().program(i);
        for (int32_t e = 0; e < kStepsPerPattern; ++e)
            EXPECT_EQ(float(r.working.value[e]), float(r.stored[r.patternIndex].value[e]));
    }
    // std::unique removes only neighbouring duplicates, so the names are sorted first; it returns
    // the old end exactly when nothing repeats.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "program names repeat";
}
#endif

}  // namespace
