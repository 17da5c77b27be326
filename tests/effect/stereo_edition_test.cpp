// The Stereo edition as a host sees it through its AEffect: what it
// announces, the texts and properties of every parameter, and its chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "effect/gate_effect.h"
#include "tests/support/fake_host.h"

namespace {

// Builds the second edition without an editor and returns just its AEffect, which an Instance then
// wraps. The tests create their FakeHost before calling this, since the constructor receives the
// host's callback.
AEffect* openStereo() {
    auto* effect = new GateEffect(&FakeHost::callback, kStereoEdition, nullptr);
    return effect->getAeffect();
}

// What the host's buffer holds after a text request; the bytes after the
// 8 the interface promises must stay as the host left them.
struct Text {
    std::string text;
    // True only if a terminator lies within the first 8 bytes and nothing after them was touched.
    bool withinBuffer;
};

// Gives the effect a 64-byte buffer, so that a text which is too long shows up as changed bytes
// instead of damaging the stack. The fill byte is not zero, so a missing terminator is noticed as
// well.
Text textOf(Instance& fx, int32_t opcode, int32_t index) {
    char buffer[64];
    std::memset(buffer, 0x7f, sizeof buffer);
    fx.dispatch(opcode, index, 0, buffer);
    bool untouched = true;
    for (size_t k = kVstMaxParamStrLen; k < sizeof buffer; ++k) untouched = untouched && buffer[k] == 0x7f;
    const bool terminated = std::memchr(buffer, 0, kVstMaxParamStrLen) != nullptr;
    // Without a terminator in the first 8 bytes the text is left empty, because building a string
    // could read past the buffer.
    return {terminated ? std::string(buffer) : std::string(), untouched && terminated};
}

// Fetches the bank for 0 and the current program for 1. The bytes are copied, so the result can be
// used after further calls and after the instance is gone. A failed request gives an empty vector.
std::vector<unsigned char> chunkOf(Instance& fx, int32_t which) {
    void* data = nullptr;
    const intptr_t size = fx.dispatch(effGetChunk, which, 0, &data);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
}

// Reads four bytes with the highest first, so 00 00 02 31 is 561. The casts come before the shifts
// because a byte of 0x80 or more shifted by 24 would not fit a signed int. at() throws on a chunk
// that is too short, so the test fails instead of reading past the end.
uint32_t wordAt(const std::vector<unsigned char>& b, size_t offset) {
    return static_cast<uint32_t>(b.at(offset)) << 24 | static_cast<uint32_t>(b.at(offset + 1)) << 16 |
           static_cast<uint32_t>(b.at(offset + 2)) << 8 | b.at(offset + 3);
}

TEST(StereoEdition, AnnouncesItselfAsItsOwnPlugIn) {
    FakeHost host;
    Instance fx(openStereo());
    EXPECT_EQ(fx->uniqueID, 0x514C5332);  // "QLS2"
    // 80 indices before the stored steps, 480 stored steps and the Filter switch make 561.
    EXPECT_EQ(fx->numParams, 561);
    EXPECT_EQ(fx->numPrograms, 30);
    EXPECT_EQ(fx->numInputs, 2);
    EXPECT_EQ(fx->numOutputs, 2);
    EXPECT_NE(fx->flags & effFlagsProgramChunks, 0);
    char buffer[128] = {};
    EXPECT_EQ(fx.dispatch(effGetEffectName, 0, 0, buffer), 1);
    EXPECT_STREQ(buffer, "Lumaslice Stereo");
    EXPECT_EQ(fx.dispatch(effGetProductString, 0, 0, buffer), 1);
    EXPECT_STREQ(buffer, "Lumaslice Stereo");
    EXPECT_EQ(fx.dispatch(effGetVendorString, 0, 0, buffer), 1);
    EXPECT_STREQ(buffer, "quillhaven");
    EXPECT_EQ(fx.dispatch(effGetVendorVersion), 1000);
    EXPECT_EQ(fx.dispatch(effGetPlugCategory), 1);
}

TEST(StereoEdition, ClassicKeepsItsAnswers) {
    FakeHost host;
    Instance fx(host.open());
    VstParameterProperties properties{};
    // The classic edition answers 0 for parameter properties, even for an index it has.
    EXPECT_EQ(fx.dispatch(effGetParameterProperties, kFactor, 0, &properties), 0);
    // The count announced to the host stops before index 559, although the effect itself accepts
    // that index.
    EXPECT_EQ(fx->numParams, 559);
    // The Filter switch is not part of the classic's index space.
    fx.set(kFilterSwitch, 0.0f);
    // A read of 0 would also follow from a successful write, so the record is checked next:
    // filterOn is still 1, which shows that the write was refused.
    EXPECT_EQ(fx.get(kFilterSwitch), 0.0f);
    EXPECT_EQ(fx.object<GateEffect>().currentRecord().filterOn.load(), 1.0f);
}

TEST(StereoEdition, EveryParameterHasAShortDistinctNameALabelAndADisplay) {
    FakeHost host;
    Instance fx(openStereo());
    std::set<std::string> names;
    // Asks for every index the host is told about, up to 560, so both the last stored step and the
    // Filter switch are covered.
    for (int32_t index = 0; index < fx->numParams; ++index) {
        const Text name = textOf(fx, effGetParamName, index);
        const Text label = textOf(fx, effGetParamLabel, index);
        const Text display = textOf(fx, effGetParamDisplay, index);
        EXPECT_TRUE(name.withinBuffer && label.withinBuffer && display.withinBuffer) << index;
        EXPECT_FALSE(name.text.empty()) << index;
        EXPECT_FALSE(display.text.empty()) << index;
        // insert reports false for a name already in the set, so this fails on the second
        // parameter that uses it.
        EXPECT_TRUE(names.insert(name.text).second) << "repeated name " << name.text;
    }
    // Extreme values still fit.
    for (const float v : {-1e30f, 1e30f, 2.0f, -0.5f}) {
        // The list must have a single element type, so the enumerators are converted to int32_t
        // one by one. It takes in different kinds of display: percent, time, factor, pattern
        // number, filter mode, step and switch.
        for (const int32_t index : {int32_t{kMix}, int32_t{kVolumeSmooth}, int32_t{kFactor}, int32_t{kPattern},
                                    int32_t{kFilterMode}, int32_t{kEditStep0}, kFilterSwitch}) {
            fx.set(index, v);
            EXPECT_TRUE(textOf(fx, effGetParamDisplay, index).withinBuffer) << index << " " << v;
        }
    }
}

TEST(StereoEdition, NamesAndValuesSayWhatTheyAre) {
    FakeHost host;
    Instance fx(openStereo());
    // Patterns are numbered from 0 and steps from 1. Index 79 is 32 + 2 x 16 + 15, the last
    // resonance step, hence "Res 16". Offset 48 + 17 in the stored steps is pattern 1, second
    // lane, second step, hence "P1 C2".
    const struct {
        int32_t index;
        const char* name;
    } names[] = {{kMix, "Mix"},          {kVolumeSmooth, "VSmooth"}, {kFilterSmooth, "FSmooth"},
                 {kFactor, "Length"},    {kResonance, "Reso"},       {kFilterMode, "Mode"},
                 {kSelectPattern0, "Sel 0"}, {31, "Sel 9"},          {kEditStep0, "Vol 1"},
                 {48, "Cut 1"},          {79, "Res 16"},             {kStoredStep0, "P0 V1"},
                 {kStoredStep0 + 48 + 17, "P1 C2"}, {559, "P9 R16"}, {kFilterSwitch, "Filter"}};
    for (const auto& c : names) EXPECT_EQ(textOf(fx, effGetParamName, c.index).text, c.name) << c.index;

    // The factor runs from 1 to 12 over eleven equal parts, so 3/11 shows x 4. For the glides, 0
    // gives 1 / (1.01 x 0.004), about 247.5 samples or 5.6 ms, and 1 gives about 25000 samples or
    // 566.9 ms, shown as 566 because the decimals are cut.
    const struct {
        int32_t index;
        float value;
        const char* display;
        const char* label;
    } values[] = {
        {kFactor, 3.0f / 11.0f, "x 4", "beats"},
        {kShuffle, 0.5f, "50", "%"},
        {kFilterMode, 0.5f, "LP2", ""},
        {kFilterMode, 0.1f, "band", ""},
        // A full glide: 1 / ((1.01 - v) x 0.004) samples at 44.1 kHz.
        {kVolumeSmooth, 0.0f, "5.6", "ms"},
        {kFilterSmooth, 1.0f, "566", "ms"},
        {kPattern, 4.0f / 9.0f, "4", ""},
        {kFilterSwitch, 0.0f, "Off", ""},
        {kFilterSwitch, 1.0f, "On", ""},
        {kEditStep0 + 3, 0.25f, "25", "%"},
    };
    // Each value is set before its texts are read, because the display depends on the current
    // value. The label is checked at the same time, since number and unit are shown together.
    for (const auto& c : values) {
        fx.set(c.index, c.value);
        EXPECT_EQ(textOf(fx, effGetParamDisplay, c.index).text, c.display) << c.index;
        EXPECT_EQ(textOf(fx, effGetParamLabel, c.index).text, c.label) << c.index;
    }
}

TEST(StereoEdition, PropertiesForEveryParameter) {
    FakeHost host;
    Instance fx(openStereo());
    for (int32_t index = 0; index < fx->numParams; ++index) {
        VstParameterProperties p;
        // Filled with a non-zero byte, so a label the effect leaves unwritten or unterminated is
        // found by the search for its end.
        std::memset(&p, 0x55, sizeof p);
        ASSERT_EQ(fx.dispatch(effGetParameterProperties, index, 0, &p), 1) << index;
        EXPECT_NE(std::memchr(p.label, 0, sizeof p.label), nullptr);
        EXPECT_GT(std::strlen(p.label), 2u) << index;
        // The short label and the parameter name are two ways to ask for the same text and must
        // agree.
        EXPECT_EQ(textOf(fx, effGetParamName, index).text, std::string(p.shortLabel)) << index;
        // The switches are the button tags, which lie between kCopyPattern and the first edit
        // step, and the Filter switch at the very end of the index space.
        const bool button = (index >= kCopyPattern && index < kEditStep0) || index == kFilterSwitch;
        EXPECT_EQ((p.flags & kVstParameterIsSwitch) != 0, button) << index;
    }
    // The parameters with whole positions tell the host their range: 12 factors, 10 patterns and 5
    // filter modes, each in steps of 1.
    const struct {
        int32_t index;
        int32_t low, high;
    } stepped[] = {{kFactor, 1, 12}, {kPattern, 0, 9}, {kFilterMode, 0, 4}};
    for (const auto& c : stepped) {
        VstParameterProperties p{};
        fx.dispatch(effGetParameterProperties, c.index, 0, &p);
        // Both flags must be set, so the masked value is compared with the full mask and not just
        // with zero.
        EXPECT_EQ(p.flags & (kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep),
                  kVstParameterUsesIntegerMinMax | kVstParameterUsesIntStep);
        EXPECT_EQ(p.minInteger, c.low);
        EXPECT_EQ(p.maxInteger, c.high);
        EXPECT_EQ(p.stepInteger, 1);
    }
    VstParameterProperties p{};
    // The first index past the end and a negative one are both refused.
    EXPECT_EQ(fx.dispatch(effGetParameterProperties, kNumStereoParams, 0, &p), 0);
    EXPECT_EQ(fx.dispatch(effGetParameterProperties, -1, 0, &p), 0);
}

// Edits in several programs, the current one left elsewhere.
void editSession(Instance& fx) {
    // Leaves edits in programs 3 and 7 and ends on program 5, so a save that covered only the
    // current program would lose them.
    fx.dispatch(effSetProgram, 0, 3);
    char name[] = "Edited";
    fx.dispatch(effSetProgramName, 0, 0, name);
    fx.set(kStoredStep0 + 2 * kStepsPerPattern + 5, 0.125f);  // pattern 2, volume, step 6
    // 559 is the last stored step, which in this edition lies inside the announced range.
    fx.set(559, 0.75f);
    fx.set(kFilterSwitch, 0.0f);
    fx.set(kShuffle, 0.3f);
    fx.dispatch(effSetProgram, 0, 7);
    fx.set(kFactor, 0.5f);
    // Selects pattern 9 in program 7. No block is processed afterwards, so saving and loading must
    // cope without one.
    fx.set(kPattern, 1.0f);
    fx.dispatch(effSetProgram, 0, 5);
}

TEST(StereoEdition, BankChunkIsAVersion2BankThatRoundTrips) {
    FakeHost host;
    std::vector<unsigned char> saved;
    {
        // The source instance is gone before the load, so the new one can take its state from
        // nothing but the chunk.
        Instance fx(openStereo());
        editSession(fx);
        saved = chunkOf(fx, 0);
    }
    // The bank image, then the instance's own block of 16 bytes.
    ASSERT_EQ(saved.size(), 156u + 30u * (56u + 561u * 4u) + 16u);
    EXPECT_EQ(wordAt(saved, 0), static_cast<uint32_t>(kChunkMagic));
    // byteSize leaves out the first two words, 8 bytes, and also the 16-byte block at the end.
    // With 30 programs of 2300 bytes the bank image has 69156 bytes, so the field holds 69148.
    EXPECT_EQ(wordAt(saved, 4), saved.size() - 16 - 8);
    EXPECT_EQ(wordAt(saved, 8), static_cast<uint32_t>(kFxBankMagic));
    EXPECT_EQ(wordAt(saved, 12), 2u);
    EXPECT_EQ(wordAt(saved, 16), 0x514C5332u);
    EXPECT_EQ(wordAt(saved, 24), 30u);
    EXPECT_EQ(wordAt(saved, 28), 5u);  // the current program
    // The first program starts at 156, and its value count is 24 bytes into it.
    EXPECT_EQ(wordAt(saved, 156 + 24), 561u);

    Instance other(openStereo());
    ASSERT_EQ(other.dispatch(effSetChunk, 0, static_cast<intptr_t>(saved.size()), saved.data()), 1);
    EXPECT_EQ(other.dispatch(effGetProgram), 5);
    // Saving again must give the same bytes, which compares every program and parameter at once.
    EXPECT_EQ(chunkOf(other, 0), saved);
    // The edited pattern of a program that was not current is back.
    other.dispatch(effSetProgram, 0, 3);
    EXPECT_EQ(other.get(kStoredStep0 + 2 * kStepsPerPattern + 5), 0.125f);
    EXPECT_EQ(other.get(559), 0.75f);
    EXPECT_EQ(other.get(kFilterSwitch), 0.0f);
    EXPECT_EQ(other.text(effGetProgramName), "Edited");
}

TEST(StereoEdition, ProgramChunkRoundTripsTheCurrentProgram) {
    FakeHost host;
    std::vector<unsigned char> saved;
    {
        Instance fx(openStereo());
        editSession(fx);
        // The session ended on program 5, so the edited program has to be selected again before
        // its chunk is taken.
        fx.dispatch(effSetProgram, 0, 3);
        saved = chunkOf(fx, 1);
    }
    ASSERT_EQ(saved.size(), 56u + 561u * 4u);
    EXPECT_EQ(wordAt(saved, 8), static_cast<uint32_t>(kFxProgramMagic));
    Instance other(openStereo());
    // Loads into a slot other than the one saved, since the chunk belongs to whichever program is
    // current. The selection must stay on 9 afterwards.
    other.dispatch(effSetProgram, 0, 9);
    ASSERT_EQ(other.dispatch(effSetChunk, 1, static_cast<intptr_t>(saved.size()), saved.data()), 1);
    EXPECT_EQ(other.dispatch(effGetProgram), 9);
    std::vector<unsigned char> again = chunkOf(other, 1);
    // Equal bytes mean that the name came along too, and that the chunk does not record the slot
    // it was taken from.
    EXPECT_EQ(again, saved);
    EXPECT_EQ(other.get(kFilterSwitch), 0.0f);
}

TEST(StereoEdition, EditorZoomTakesTheKnownSizesInTheStereoEditionOnly) {
    FakeHost host;
    struct Case {
        int32_t asked, stereo, classic;
    };
    // Exactly 100, 150 and 200 are accepted. Anything else falls back to 100, not to the nearest
    // size or the previous one: 175 gives 100 even though the zoom was 200 just before. The
    // classic edition stays at 100 whatever is asked.
    const Case cases[] = {{100, 100, 100}, {150, 150, 100}, {200, 200, 100}, {0, 100, 100},
                          {37, 100, 100},  {175, 100, 100}, {-150, 100, 100}, {INT32_MAX, 100, 100}};
    Instance stereo(openStereo());
    Instance classic(host.open());
    for (const Case& c : cases) {
        stereo.object<GateEffect>().setEditorZoom(200);  // so that a refused size shows as a change
        stereo.object<GateEffect>().setEditorZoom(c.asked);
        classic.object<GateEffect>().setEditorZoom(c.asked);
        EXPECT_EQ(stereo.object<GateEffect>().getEditorZoom(), c.stereo) << c.asked;
        EXPECT_EQ(classic.object<GateEffect>().getEditorZoom(), c.classic) << c.asked;
    }
}

// The header of 156 bytes and 30 programs of 56 + 2244 bytes, 69156 in all, without the block that
// follows.
constexpr size_t kStereoBankImageSize = 156u + 30u * (56u + 561u * 4u);

// Appends a word with its highest byte first, the order wordAt reads.
void appendWord(std::vector<unsigned char>& b, uint32_t w) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(w >> shift));
}

TEST(StereoEdition, BankChunkKeepsTheZoomInABlockAfterTheBankImage) {
    FakeHost host;
    Instance plain(openStereo());
    editSession(plain);
    // The same edits saved without touching the zoom, as the reference for the bank images below.
    std::vector<unsigned char> atDefault = chunkOf(plain, 0);
    for (const int32_t zoom : {150, 200}) {
        Instance fx(openStereo());
        editSession(fx);
        fx.object<GateEffect>().setEditorZoom(zoom);
        std::vector<unsigned char> saved = chunkOf(fx, 0);
        // The bank image as before, its byteSize its own; then tag, count, version 1, the zoom.
        ASSERT_EQ(saved.size(), kStereoBankImageSize + 16u) << zoom;
        EXPECT_EQ(wordAt(saved, 4), kStereoBankImageSize - 8);
        // Byte for byte the image saved at the default zoom, so the zoom leaves no trace inside
        // the bank itself.
        EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + kStereoBankImageSize, atDefault.begin())) << zoom;
        EXPECT_EQ(std::string(saved.begin() + kStereoBankImageSize, saved.begin() + kStereoBankImageSize + 4), "QLst");
        // The count covers what follows it, the version and the zoom, at 4 bytes each.
        EXPECT_EQ(wordAt(saved, kStereoBankImageSize + 4), 8u);
        EXPECT_EQ(wordAt(saved, kStereoBankImageSize + 8), 1u);
        EXPECT_EQ(wordAt(saved, kStereoBankImageSize + 12), static_cast<uint32_t>(zoom));

        Instance other(openStereo());
        ASSERT_EQ(other.dispatch(effSetChunk, 0, static_cast<intptr_t>(saved.size()), saved.data()), 1);
        EXPECT_EQ(other.object<GateEffect>().getEditorZoom(), zoom);
        EXPECT_EQ(other.dispatch(effGetProgram), 5);
        EXPECT_EQ(chunkOf(other, 0), saved);

        // A program chunk carries no zoom, and loading one leaves the zoom alone.
        std::vector<unsigned char> program = chunkOf(other, 1);
        EXPECT_EQ(program.size(), 56u + 561u * 4u);
        Instance third(openStereo());
        // Set to 150 beforehand, so in the pass where the chunk comes from an instance at 200, a
        // zoom carried over would show.
        third.object<GateEffect>().setEditorZoom(150);
        ASSERT_EQ(third.dispatch(effSetChunk, 1, static_cast<intptr_t>(program.size()), program.data()), 1);
        EXPECT_EQ(third.object<GateEffect>().getEditorZoom(), 150);
    }
    // The block is written at the default zoom as well, so the size of a bank chunk does not
    // depend on the setting.
    EXPECT_EQ(atDefault.size(), kStereoBankImageSize + 16u);
    EXPECT_EQ(wordAt(atDefault, kStereoBankImageSize + 12), 100u);
}

// What follows the bank image decides only the zoom: the bank loads the same
// whatever is there, and a block that cannot be read counts as none.
TEST(StereoEdition, AnUnreadableBlockLoadsTheBankAtTheDefaultZoom) {
    FakeHost host;
    Instance source(openStereo());
    editSession(source);
    std::vector<unsigned char> bank = chunkOf(source, 0);
    // Cuts off the block the effect wrote, leaving a bare bank to which each case adds its own
    // tail.
    bank.resize(kStereoBankImageSize);
    // Takes the count separately from the words, so that a case can state a count that does not
    // match what follows.
    const auto block = [](uint32_t count, std::vector<uint32_t> words) {
        std::vector<unsigned char> b = {'Q', 'L', 's', 't'};
        appendWord(b, count);
        for (const uint32_t w : words) appendWord(b, w);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> tail;
        int32_t zoom;
    };
    // The count is checked from both sides: 12 with just 8 bytes present is too long, and 4 ends
    // before the zoom. A count of all ones would wrap around if added to an offset in 32 bits. A
    // longer block of version 1 is still read for its zoom, with the extra word ignored, and so
    // are bytes after the block.
    const Case cases[] = {
        {"none (an older build's bank)", {}, 100},
        {"the tag cut short", {'Q', 'L'}, 100},
        {"the count cut short", {'Q', 'L', 's', 't', 0, 0}, 100},
        {"another tag", {'Q', 'L', 's', 'T', 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0, 150}, 100},
        {"a count beyond the end", block(12, {1, 150}), 100},
        {"a count of all ones", block(0xFFFFFFFFu, {1, 150}), 100},
        {"a count short of the zoom", block(4, {1, 150}), 100},
        {"an unknown version", block(8, {2, 150}), 100},
        {"zoom 37", block(8, {1, 37}), 100},
        {"a later field it does not know", block(12, {1, 150, 0xDEADBEEFu}), 150},
        {"bytes after the block", [&] { auto b = block(8, {1, 200}); b.push_back(0x55); return b; }(), 200},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> chunk = bank;
        chunk.insert(chunk.end(), c.tail.begin(), c.tail.end());
        Instance fx(openStereo());
        // Starts from a zoom other than the expected one, so the result has to come from the load.
        // A tail that cannot be read must therefore reset 200 to 100, not leave it as it was.
        fx.object<GateEffect>().setEditorZoom(c.zoom == 100 ? 200 : 100);
        ASSERT_EQ(fx.dispatch(effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data()), 1) << c.what;
        EXPECT_EQ(fx.object<GateEffect>().getEditorZoom(), c.zoom) << c.what;
        EXPECT_EQ(fx.dispatch(effGetProgram), 5) << c.what;
        std::vector<unsigned char> again = chunkOf(fx, 0);
        // The new chunk ends with a block of its own, which is removed so that just the bank image
        // is compared.
        again.resize(kStereoBankImageSize);
        EXPECT_EQ(again, bank) << c.what;
    }
}

// A bank image as the classic's hosts save it: 559 values per program (or
// `values` of them), each program with a pattern selection of its own.
std::vector<unsigned char> bankImage(int32_t id, int32_t values, float filterValue) {
    std::vector<unsigned char> b;
    const auto word = [&b](uint32_t w) {
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(w >> shift));
    };
    // Copies the bits of the float into a word, so values are stored with the highest byte first
    // like everything else.
    const auto value = [&word](float v) {
        uint32_t w;
        std::memcpy(&w, &v, sizeof w);
        word(w);
    };
    word(kChunkMagic);
    // The size words stay 0, here and in each program, and the test below expects such a bank to
    // load all the same.
    word(0);
    word(kFxBankMagic);
    word(1);
    word(static_cast<uint32_t>(id));
    word(1);
    word(kNumPrograms);
    // Seven words fill 28 bytes; the rest of the 156-byte header is zero, including the current
    // program at offset 28.
    b.resize(156, 0);
    for (int32_t i = 0; i < kNumPrograms; ++i) {
        word(kChunkMagic);
        word(0);
        word(kFxProgramMagic);
        word(1);
        word(static_cast<uint32_t>(id));
        word(1);
        word(static_cast<uint32_t>(values));
        const size_t nameAt = b.size();
        // Seven words and a name field of 28 bytes make the 56-byte program header. The field is
        // zeroed before the name is written, so the bytes after it are defined.
        b.resize(nameAt + 28, 0);
        std::snprintf(reinterpret_cast<char*>(b.data() + nameAt), 28, "Prog %d", static_cast<int>(i));
        for (int32_t j = 0; j < values; ++j) {
            // Program 4 selects pattern 4, and program 29 selects pattern 9.
            if (j == kPattern) value(static_cast<float>(i % 10) / 9.0f);
            else if (j >= kSelectPattern0 && j < kEditStep0) value(0.0f);
            else if (j == kFilterSwitch) value(filterValue);
            else value(static_cast<float>((i * 7 + j) % 97) / 97.0f);
        }
    }
    return b;
}

TEST(StereoEdition, LoadsClassicBanksByTheirOwnValueCount) {
    FakeHost host;
    Instance fx(openStereo());
    // The classic's own identifier with 559 values per program: this edition must accept it and
    // step through the file by that count, not by its own 561.
    std::vector<unsigned char> classic = bankImage(0x514C534C, 559, 0.0f);
    ASSERT_EQ(fx.dispatch(effSetChunk, 0, static_cast<intptr_t>(classic.size()), classic.data()), 1);
    // Programs 9 and 29 select pattern 9, the one whose last step is missing from the file, while
    // 0 and 4 do not. Program 29 also shows that the step from one program to the next stays right
    // to the end of the bank.
    for (int32_t i : {0, 4, 9, 29}) {
        fx.dispatch(effSetProgram, 0, i);
        EXPECT_EQ(fx.text(effGetProgramName), "Prog " + std::to_string(i));
        EXPECT_EQ(fx.get(kShuffle), static_cast<float>((i * 7 + kShuffle) % 97) / 97.0f) << i;
        EXPECT_EQ(fx.get(558), static_cast<float>((i * 7 + 558) % 97) / 97.0f) << i;
        // No value in the file: Filter stays on; index 559 is what loading made
        // it, the working pattern's last value when pattern 9 is selected.
        EXPECT_EQ(fx.get(kFilterSwitch), 1.0f) << i;
        // Index 79 is the last edit step. For program 9 this gives (63 + 79) % 97 = 45, so 45/97;
        // where another pattern is selected, the step keeps the resonance default of 0.
        const float expected559 = i % 10 == 9 ? static_cast<float>((i * 7 + 79) % 97) / 97.0f : 0.0f;
        EXPECT_EQ(fx.get(559), expected559) << i;
    }

    // The same instance had Filter on after the first bank, so the 0 read below comes from this
    // file.
    std::vector<unsigned char> own = bankImage(0x514C5332, 561, 0.0f);
    ASSERT_EQ(fx.dispatch(effSetChunk, 0, static_cast<intptr_t>(own.size()), own.data()), 1);
    fx.dispatch(effSetProgram, 0, 2);
    EXPECT_EQ(fx.get(kFilterSwitch), 0.0f);
    // With 561 values the file has index 559 itself: (14 + 559) % 97 = 88, so 88/97 is read back.
    EXPECT_EQ(fx.get(559), static_cast<float>((2 * 7 + 559) % 97) / 97.0f);

    // The layout is the one accepted above and just the identifier differs, so the refusal is due
    // to that alone.
    std::vector<unsigned char> foreign = bankImage(0x41424344, 559, 0.0f);
    EXPECT_EQ(fx.dispatch(effSetChunk, 0, static_cast<intptr_t>(foreign.size()), foreign.data()), 0);
}

}  // namespace
