// Bank files and their text form: the factory bank as built, round trips of
// odd banks, and the errors a bank author sees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "effect/bank_format.h"

namespace {

using bankfile::Bank;
using bankfile::Program;

// Checks the bank file code in both directions: text parsed into a bank and written as bytes, and
// bytes read back and printed as text. The factory text serves as the good example, whose binary
// layout is checked offset by offset. A deliberately odd bank then goes from bytes to text and
// back and must return bit for bit. The remaining tests damage a good image or a good text in one
// place and expect a refusal with an error, for texts one that contains the expected wording.
uint32_t wordAt(const std::vector<unsigned char>& b, size_t offset) {
    return (uint32_t(b.at(offset)) << 24) | (uint32_t(b.at(offset + 1)) << 16) | (uint32_t(b.at(offset + 2)) << 8) |
           uint32_t(b.at(offset + 3));
}
float floatAt(const std::vector<unsigned char>& b, size_t offset) {
    const uint32_t w = wordAt(b, offset);
    float v;
    // Copies the bit pattern instead of converting the number, so 3F 80 00 00 gives 1.0 and not
    // 1065353216.
    std::memcpy(&v, &w, sizeof v);
    return v;
}
uint32_t fourCc(const char* s) {
    // The cast to uint8_t comes first: a char may be signed, and a negative one would fill the
    // upper bytes with ones when widened.
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

std::string readAll(const char* path) {
    // Binary mode keeps line ends as they are in the file. A missing file gives an empty string,
    // which the callers that need the text must check.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bank parsed(const std::string& text) {
    Bank bank;
    std::string error;
    // EXPECT does not stop here: after a parse error the caller still gets the bank as far as it
    // was filled, and the test is marked as failed.
    EXPECT_TRUE(bankfile::parseText(text, bank, error)) << error;
    return bank;
}

TEST(BankFormat, FactoryBankHasTheLayoutAHostSaves) {
    const std::string text = readAll(LUMASLICE_FACTORY_TEXT);
    ASSERT_FALSE(text.empty());
    const std::vector<unsigned char> b = bankfile::writeFile(parsed(text));
    // 156 bytes of bank header and 30 programs of 2292 bytes: 30 * 2292 + 156 = 68916. A program
    // is 56 bytes of header and 559 floats of four bytes.
    ASSERT_EQ(b.size(), 68916u);
    EXPECT_EQ(wordAt(b, 0), fourCc("CcnK"));
    EXPECT_EQ(wordAt(b, 4), 68916u - 8);
    EXPECT_EQ(wordAt(b, 8), fourCc("FxBk"));
    EXPECT_EQ(wordAt(b, 12), 1u);
    EXPECT_EQ(wordAt(b, 16), fourCc("QLSL"));
    EXPECT_EQ(wordAt(b, 24), 30u);
    for (size_t k = 28; k < 156; ++k) ASSERT_EQ(b[k], 0) << "reserved byte " << k;
    for (size_t i = 0; i < 30; ++i) {
        SCOPED_TRACE("program " + std::to_string(i));
        const size_t start = 156 + i * 2292;
        EXPECT_EQ(wordAt(b, start), fourCc("CcnK"));
        EXPECT_EQ(wordAt(b, start + 4), 2292u - 8);
        EXPECT_EQ(wordAt(b, start + 8), fourCc("FxCk"));
        EXPECT_EQ(wordAt(b, start + 24), 559u);
        const char* name = reinterpret_cast<const char*>(&b[start + 28]);
        EXPECT_GT(strnlen(name, 28), 0u);
        // The field has 28 bytes, but the text form allows names of up to 23 characters.
        EXPECT_LE(strnlen(name, 28), 23u);
        auto value = [&](size_t index) { return floatAt(b, start + 56 + 4 * index); };
        // The selection is stored as n / 9. As a float 4 / 9 is rounded up, so times 9 it lies
        // just above 4 and is cut to 4; the check further down demands the exact float.
        const double selected = std::trunc(double(value(7)) * 9.0);
        ASSERT_GE(selected, 0.0);
        // Pattern n starts at 80 + n * 48. Pattern 8 ends at 511, but pattern 9 would run from 512
        // to 559, and the last of 559 values has index 558.
        ASSERT_LE(selected, 8.0) << "pattern 9 would need index 559";
        EXPECT_EQ(value(7), float(selected / 9.0));
        for (size_t index = 22; index < 32; ++index) EXPECT_EQ(value(index), 0.0f) << index;
        // The working copy at 32 to 79 must equal the stored pattern that is selected: for pattern
        // 4 these are the values 272 to 319.
        for (size_t e = 0; e < 48; ++e)
            EXPECT_EQ(value(32 + e), value(80 + size_t(selected) * 48 + e)) << "working element " << e;
        for (size_t index = 0; index < 559; ++index) EXPECT_TRUE(std::isfinite(value(index))) << index;
    }
}

TEST(BankFormat, DumpPrintsTheFactoryTextBack) {
    // The readable bank and a dump of the file built from it differ only in comments.
    const std::string text = readAll(LUMASLICE_FACTORY_TEXT);
    const std::vector<unsigned char> image = bankfile::writeFile(parsed(text));
    Bank read;
    std::string error;
    ASSERT_TRUE(bankfile::readFile(image.data(), image.size(), read, error)) << error;
    std::string withoutComments;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end - pos);
        // Only a # in the first column makes a comment. Empty lines stay in, so the printed text
        // must have them in the same places.
        if (line.empty() || line[0] != '#') withoutComments += line + "\n";
        // Without a final newline find returns npos; substr then takes the rest of the text, and
        // setting pos to its size ends the loop.
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    EXPECT_EQ(bankfile::printText(read), withoutComments);
}

// A bank no host of ours would write: every field the text must carry.
Bank oddBank() {
    Bank bank;
    bank.fxId = 0x01020304;
    bank.fxVersion = 7;
    bank.version = -3;
    for (int i = 0; i < 4; ++i) {
        Program p;
        const char* const names[] = {"Tab\tand \\ and \"quote\"", "P1", "P2", "P3"};
        p.name = names[i];
        p.values.resize(559);
        // Values climb from 0 to 1 and are lowered by 0.125 per program, so program 3 reaches down
        // to -0.375, outside the usual range.
        for (size_t j = 0; j < p.values.size(); ++j) p.values[j] = float(j % 97) / 96.0f - float(i) * 0.125f;
        p.values[7] = float(i == 1 ? 9 : i) / 9.0f;
        bank.programs.push_back(p);
    }
    bank.programs[0].values[9] = 0.25f;    // a button tag with a value
    // Equal to 0.0 as a number and different only in its sign bit, so a text that prints plain 0
    // loses it.
    bank.programs[0].values[40] = -0.0f;   // working copy unlike its stored pattern
    bank.programs[0].values[3] = std::numeric_limits<float>::quiet_NaN();
    bank.programs[0].values[5] = std::numeric_limits<float>::infinity();
    // Growing keeps the first 559 values and adds 41 of 0.5. Index 559, the last step of pattern
    // 9, now exists, so the selection of 9 has all its values.
    bank.programs[1].values.resize(600, 0.5f);  // selects pattern 9, more values than the effect has
    // Ends in the middle of the working copy, which starts at 32: only eight of its 48 values are
    // left.
    bank.programs[2].values.resize(40);         // fewer values
    bank.programs[2].fxId = 0x51513131;
    bank.programs[2].version = 2;
    // Read as a selection this is pattern 4, since 4.5 is cut, but 4 / 9 would not give 0.5 back.
    bank.programs[3].values[7] = 0.5f;  // a selection that is not n / 9
    bank.programs[3].values[8] = 0.7f;  // filter mode written as HP1
    return bank;
}

TEST(BankFormat, TextCarriesEveryBankExactly) {
    Bank program;
    program.isProgramFile = true;
    program.programs.push_back(oddBank().programs[3]);
    // A program file has a single header, so the bank's id and the id of its one program have to
    // agree for the round trip.
    program.fxId = program.programs[0].fxId;
    for (const Bank& bank : {oddBank(), program}) {
        const std::vector<unsigned char> image = bankfile::writeFile(bank);
        Bank read;
        std::string error;
        ASSERT_TRUE(bankfile::readFile(image.data(), image.size(), read, error)) << error;
        const std::string text = bankfile::printText(read);
        // Compares file images, not floats: NaN is unequal to itself and -0.0 equals 0.0, so
        // comparing values would fail on the one and miss the other.
        EXPECT_EQ(bankfile::writeFile(parsed(text)), image) << text;
    }
}

TEST(BankFormat, ReadRefusesWhatHoldsNoValues) {
    Bank bank = oddBank();
    const std::vector<unsigned char> good = bankfile::writeFile(bank);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    // Works on a fresh copy, so a case differs from the good image in just these four bytes.
    auto patched = [&](size_t offset, const char* four) {
        std::vector<unsigned char> b = good;
        std::memcpy(&b[offset], four, 4);
        return b;
    };
    std::vector<unsigned char> cutShort(good.begin(), good.end() - 1);
    std::vector<unsigned char> tooMany = good;
    // Byte 27 is the low byte of the program count at 24. The bank holds four programs, so the
    // header now claims one more than the bytes supply.
    tooMany[27] = 5;
    // The opaque bank still has the plain layout behind its header: where a chunk size would
    // stand, at 156, the reader finds CcnK, a number far larger than the file. Offset 156 + 2292 +
    // 8 hits the second program because the first has the usual 559 values.
    const Case cases[] = {
        {"empty", {}},
        {"opaque bank", patched(8, "FBCh")},
        {"opaque program", patched(8, "FPCh")},
        {"not a bank", patched(8, "XXXX")},
        {"bad magic", patched(0, "RIFF")},
        {"second program not FxCk", patched(156 + 2292 + 8, "FxBk")},
        {"last value cut", cutShort},
        {"more programs than bytes", tooMany},
    };
    for (const Case& c : cases) {
        Bank read;
        std::string error;
        EXPECT_FALSE(bankfile::readFile(c.bytes.data(), c.bytes.size(), read, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(BankFormat, AuthorErrorsNameTheirLine) {
    const std::string text = readAll(LUMASLICE_FACTORY_TEXT);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        // Changes the first occurrence only, the same one lineOf finds. Should the factory text
        // lose the phrase, the expectation names it before replace throws.
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    auto lineOf = [&](const std::string& needle) {
        const size_t at = text.find(needle);
        // One plus the newlines before the match. Lines are counted in the unchanged text, which
        // holds for the edited one as long as the edit does not add or remove lines further up.
        return std::to_string(1 + std::count(text.begin(), text.begin() + long(at), '\n'));
    };
    const std::string firstProgram = text.substr(text.find("program \""), text.find('\n', text.find("program \"")) -
                                                                                 text.find("program \""));
    // Takes five characters that end in the first dash closing a line, three of them before the
    // space. From "1 1 -" the case below makes "1 1 0".
    const std::string lastDash = text.substr(text.find(" -\n") - 3, 5);
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {replaced("  mix 1\n", ""), "line " + lineOf(firstProgram) + ": program \"Trance Gate Classic\" has no mix"},
        {replaced("  mix 1\n", "  mix one\n"), "line " + lineOf("  mix 1\n") + ": not a number: one"},
        {replaced("  mix 1\n", "  mix 1\n  mix 1\n"), "line " + std::to_string(std::stoi(lineOf("  mix 1\n")) + 1) +
                                                          ": mix given twice"},
        {replaced(firstProgram, "program \"A name far longer than the 23\""),
         "line " + lineOf(firstProgram) + ": name longer than 23 characters"},
        {replaced("selected-pattern 0", "selected-pattern 10"),
         "line " + lineOf("selected-pattern 0") + ": selected-pattern is 0 to 9"},
        {replaced(lastDash, lastDash.substr(0, 4) + "0"),
         "pattern 9's resonance step 15 has no place in a bank unless pattern 9 is selected: write -"},
        {replaced("selected-pattern 0", "selected-pattern 9"),
         "with selected-pattern 9, pattern 9's resonance step 15 needs a number"},
        {replaced("    volume    1 0 1 1", "    volume    1 0 1"), "line " + lineOf("    volume    1 0 1 1") +
                                                                    ": a lane needs 16 values"},
        {replaced("  factor x4", "  factor x13"), "line " + lineOf("  factor x4") + ": factor x1 to x12"},
        {replaced("  shuffle 0\n", "  shuffel 0\n"), "line " + lineOf("  shuffle 0\n") + ": unknown key shuffel"},
        {replaced("  shuffle 0\n", "  shuffle 0\n  value 559 0\n"), "value 559 lies beyond num-params"},
        {"program-file\nfx-id QLSL\n", "line 3: a program file holds one program"},
    };
    for (const Case& c : cases) {
        Bank bank;
        std::string error;
        EXPECT_FALSE(bankfile::parseText(c.text, bank, error)) << c.error;
        // Looks for the wording anywhere in the message, since some expected errors are given
        // without a line number.
        EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error << "\nwanted: " << c.error;
    }
}

}  // namespace
