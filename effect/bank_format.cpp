/*
 * Converts banks and programs between the big-endian bytes of a bank or program file, the Bank
 * structure in memory and an editable text. readFile and writeFile deal with the bytes, parseText
 * and printText with the text, and toStereo changes a Bank in memory to the stereo edition's
 * layout. Both text directions go through ProgramText and canonicalValues: the parser builds the
 * value list with it, and the printer compares against it and writes out the values that differ in
 * their bits. The reading functions return false with a message on failure, and the Bank may then
 * be partly filled.
 */
#include "effect/bank_format.h"

#include "effect/parameters.h"
#include "engine/filter_mode.h"
#include "engine/step_clock.h"
#include "vst/aeffect.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace bankfile {

namespace {

constexpr int32_t kChunk = kChunkMagic;
constexpr int32_t kBank = kFxBankMagic;
constexpr int32_t kProgram = kFxProgramMagic;
constexpr int32_t kChunkBank = kFxChunkBankMagic;
constexpr int32_t kChunkProgram = kFxChunkProgramMagic;

// The parameter layout of one program, as the text names it.
constexpr int32_t kPatterns = kNumPatterns;
constexpr int32_t kSteps = kNumSteps;
constexpr int32_t kLanes = kNumLanes;
constexpr int32_t kPatternValues = kStepsPerPattern;
// Parameter indices in a program's value list. The working steps run from 32 to 79 and the stored
// patterns start at 80, each pattern taking 3 * 16 = 48 values.
constexpr int32_t kPatternIndex = kPattern;
constexpr int32_t kWorking = kEditStep0;
constexpr int32_t kStored = kStoredStep0;
constexpr int32_t kLastPattern = kPatterns - 1;
constexpr int32_t kLastElement = kPatternValues - 1;  // resonance lane, step 15
// 80 + 9 * 48 + 47 = 559. A list of 559 values ends at index 558, so this one element has no place
// in it and gets special treatment below.
constexpr int32_t kLastStoredIndex = kStored + kLastPattern * kPatternValues + kLastElement;  // 559

// Ties a text key to a parameter index. The initial value stands in when a program being printed
// has too few values to reach that index.
struct Global {
    const char* key;
    int32_t index;
    float initial;
};
// The table's order is the order of printing. The indices also address the nine-element arrays in
// ProgramText, so a new entry with an index of 9 or more needs larger arrays.
constexpr Global kGlobals[] = {
    {"mix", kMix, kDefaultMix},
    {"volume-smooth", kVolumeSmooth, kDefaultVolumeSmooth},
    {"filter-smooth", kFilterSmooth, kDefaultFilterSmooth},
    {"factor", kFactor, kDefaultFactor},
    {"shuffle", kShuffle, kDefaultShuffle},
    {"cutoff-scale", kCutoff, kDefaultCutoff},
    {"resonance-scale", kResonance, kDefaultResonance},
    {"filter-mode", kFilterMode, kDefaultFilterMode},
};
const char* const kLaneNames[kLanes] = {"volume", "cutoff", "resonance"};
constexpr float kLaneInitial[kLanes] = {kDefaultVolumeStep, kDefaultCutoffStep, kDefaultResonanceStep};


// Copies the bits without conversion. Comparing these instead of the floats tells 0 from -0 and
// lets a NaN equal itself, which the exact text round trip depends on.
uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
float floatOf(uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// The most significant byte comes first whatever the machine's own order: 3F 80 00 00 becomes
// 0x3F800000, which floatOf turns into 1.0. The caller makes sure that four bytes are there.
uint32_t readWord(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
int32_t readInt(const unsigned char* p) { return static_cast<int32_t>(readWord(p)); }

// The counterpart of readWord, again with the highest byte first.
void putWord(std::vector<unsigned char>& out, uint32_t w) {
    out.push_back(static_cast<unsigned char>(w >> 24));
    out.push_back(static_cast<unsigned char>(w >> 16));
    out.push_back(static_cast<unsigned char>(w >> 8));
    out.push_back(static_cast<unsigned char>(w));
}
void putInt(std::vector<unsigned char>& out, int32_t v) { putWord(out, static_cast<uint32_t>(v)); }

// The pattern a kPattern value selects, held in 0..9 as the effect does.
int32_t selectedFrom(float value) {
    // For 1 to 8 the float nearest to n / 9 lies slightly above it, so cutting off the fraction
    // gives n back: 3 / 9 is stored as about 0.33333334, times 9 is just over 3. A value of 0.5
    // gives 4.5 and so pattern 4.
    const double scaled = static_cast<double>(value) * 9.0;
    // Written as a negation so that NaN, which fails every comparison, also ends at pattern 0.
    if (!(scaled >= 0.0)) return 0;
    // Catches large values and infinity before the cast, which is undefined for numbers an int32_t
    // cannot hold.
    if (scaled >= kLastPattern) return kLastPattern;
    return static_cast<int32_t>(scaled);
}

// Reads one program at offset and moves offset past it, so that calls in a row walk through a
// bank. The offset must not exceed size, or the subtraction would wrap. After a failure the
// program may be half filled and the offset may already have moved.
bool readProgram(const unsigned char* data, size_t size, size_t& offset, Program& program, std::string& error) {
    if (size - offset < kProgramHeaderSize) {
        error = "program header at byte " + std::to_string(offset) + " is cut short";
        return false;
    }
    const unsigned char* p = data + offset;
    if (readInt(p) != kChunk) {
        error = "program at byte " + std::to_string(offset) + " does not start with CcnK";
        return false;
    }
    const int32_t magic = readInt(p + 8);
    if (magic == kChunkProgram) {
        error = "opaque chunk program (FPCh) holds no parameter values";
        return false;
    }
    if (magic != kProgram) {
        error = "program at byte " + std::to_string(offset) + " is not FxCk";
        return false;
    }
    // The header's fields sit at fixed places, with the name at byte 28. The size field at byte 4
    // is not consulted; where the program ends follows from its value count.
    program.version = readInt(p + 12);
    program.fxId = readInt(p + 16);
    program.fxVersion = readInt(p + 20);
    const int32_t count = readInt(p + 24);
    const char* name = reinterpret_cast<const char*>(p + 28);
    // The name may fill its field without a closing zero, so the length is bounded by the field.
    program.name.assign(name, strnlen(name, kNameFieldSize));
    offset += kProgramHeaderSize;
    // The product is formed in 64 bits so that a large count cannot wrap, and it is checked before
    // the list is sized. With 40 bytes left, a count of 11 needs 44 and is refused.
    if (count < 0 || static_cast<uint64_t>(count) * 4 > size - offset) {
        error = "program \"" + program.name + "\" announces " + std::to_string(count) + " values, the file holds " +
                std::to_string((size - offset) / 4);
        return false;
    }
    program.values.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) program.values[i] = floatOf(readWord(data + offset + 4 * i));
    offset += 4 * static_cast<size_t>(count);
    return true;
}

// ---- text -----------------------------------------------------------------

std::string printFloat(float v) {
    // A NaN has many bit patterns, and the plain word would lose which one it was. It is printed
    // as nan: with eight hex digits instead.
    if (std::isnan(v)) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "nan:%08x", static_cast<unsigned>(bitsOf(v)));
        return buffer;
    }
    char buffer[64];
    // Without a format, to_chars gives the shortest text that reads back as the same float, such
    // as 0.1, so no bits are lost in the text.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// Accepts a number only if it takes up the whole token, so 0.5x is refused instead of being read
// as 0.5.
std::optional<float> parseFloat(std::string_view token) {
    if (token.substr(0, 4) == "nan:") {
        uint32_t bits = 0;
        const auto r = std::from_chars(token.data() + 4, token.data() + token.size(), bits, 16);
        // The length of 12 is nan: plus eight digits, the form that printFloat writes.
        if (r.ec != std::errc() || r.ptr != token.data() + token.size() || token.size() != 12) return std::nullopt;
        const float v = floatOf(bits);
        // The prefix is kept for real NaNs: nan:3f800000 holds the bits of 1.0 and is refused.
        if (!std::isnan(v)) return std::nullopt;
        return v;
    }
    float v = 0.0f;
    const char* begin = token.data();
    // from_chars does not take a leading plus, so it is stepped over here.
    if (!token.empty() && token[0] == '+') ++begin;
    const auto r = std::from_chars(begin, token.data() + token.size(), v);
    if (r.ec != std::errc() || r.ptr != token.data() + token.size()) return std::nullopt;
    return v;
}

// Reads decimal, or hexadecimal after 0x. A token with trailing characters or a number out of
// range gives no value.
std::optional<int32_t> parseInt(std::string_view token) {
    int32_t v = 0;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        token.remove_prefix(2);
        // Hexadecimal goes through an unsigned number so that all 32 bits can be given: 0xffffffff
        // becomes -1.
        uint32_t u = 0;
        const auto r = std::from_chars(token.data(), token.data() + token.size(), u, 16);
        if (r.ec != std::errc() || r.ptr != token.data() + token.size()) return std::nullopt;
        return static_cast<int32_t>(u);
    }
    const auto r = std::from_chars(token.data(), token.data() + token.size(), v);
    if (r.ec != std::errc() || r.ptr != token.data() + token.size()) return std::nullopt;
    return v;
}

// Tells whether an id can stand in the text as four plain characters. Spaces would split the token
// and # could start a comment, so ids with these are written in hexadecimal.
bool printableId(int32_t id) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        const int c = (static_cast<uint32_t>(id) >> shift) & 0xff;
        if (c <= ' ' || c > '~' || c == '#') return false;
    }
    return true;
}

std::string printId(int32_t id) {
    if (printableId(id)) {
        std::string s;
        for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((static_cast<uint32_t>(id) >> shift) & 0xff);
        return s;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(id));
    return buffer;
}

// Four characters are packed with the first in the highest byte, as printId takes them apart. The
// 0x form is tested first because it may have other lengths.
std::optional<int32_t> parseId(std::string_view token) {
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) return parseInt(token);
    if (token.size() != 4) return std::nullopt;
    uint32_t id = 0;
    for (char c : token) id = (id << 8) | static_cast<unsigned char>(c);
    return static_cast<int32_t>(id);
}

// Escapes control characters, DEL and the backslash as two hex digits, so a tab becomes \x09 and a
// line break cannot split the program line. A quote inside the name stays as it is, because
// programLine takes the last quote on the line as the closing one.
std::string quoteName(const std::string& name) {
    std::string out = "\"";
    // Going through unsigned char keeps bytes from 0x80 up from looking negative and being caught
    // by the first comparison.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '\\') {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Undoes quoteName on the text between the quotes. The name is built up as it goes and is
// incomplete after a failure.
bool unquoteName(std::string_view quoted, std::string& name) {
    name.clear();
    for (size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] != '\\') {
            name += quoted[i];
            continue;
        }
        // The backslash needs three more characters within the text, and x is the one escape
        // known.
        if (i + 3 >= quoted.size() || quoted[i + 1] != 'x') return false;
        uint32_t c = 0;
        const auto r = std::from_chars(quoted.data() + i + 2, quoted.data() + i + 4, c, 16);
        if (r.ec != std::errc() || r.ptr != quoted.data() + i + 4) return false;
        name += static_cast<char>(c);
        // Skips x and the two digits; the loop's own step skips the backslash.
        i += 3;
    }
    return true;
}

// What the readable part of a program says; values derives from it.
struct ProgramText {
    std::string name;
    // Left empty unless the program's block names them; finish then falls back on the bank's id
    // and fx-version, and on 1 for version.
    std::optional<int32_t> version, fxId, fxVersion;
    int32_t valueCount = kLumasliceValues;
    float global[9] = {};
    // Records which settings were given, so that globalLine can refuse a repeat and finish can
    // report one left out. A zero in global would not tell.
    bool hasGlobal[9] = {};
    std::optional<int32_t> selected;
    float pattern[kPatterns][kPatternValues] = {};
    bool hasLane[kPatterns][kLanes] = {};
    bool hasLastStep = false;  // pattern 9's resonance step 15 was given a number
    // Single values by index, applied after everything else. A repeated index keeps the last value
    // given.
    std::map<int32_t, float> overrides;
    // The line of the program's heading, so that finish, which runs after the last line, can point
    // to the right program.
    int line = 0;
};

// The 559 (or more) values a host would save for the readable part.
std::vector<float> canonicalValues(const ProgramText& t, int32_t selected) {
    // The list starts with room for at least 559 values even if fewer are wanted, so the fixed
    // indices below stay inside it; the last resize cuts it to the wanted length.
    std::vector<float> v(static_cast<size_t>(std::max(t.valueCount, kLumasliceValues)), 0.0f);
    for (const Global& g : kGlobals) v[g.index] = t.global[g.index];
    // Stored as a fraction of 9, the form that selectedFrom turns back into a pattern number.
    v[kPatternIndex] = static_cast<float>(selected / 9.0);
    for (int32_t p = 0; p < kPatterns; ++p)
        for (int32_t e = 0; e < kPatternValues; ++e) {
            const int32_t index = kStored + p * kPatternValues + e;
            // Leaves out the last step of pattern 9, whose index 559 lies outside the list.
            if (index < kLumasliceValues) v[index] = t.pattern[p][e];
        }
    // The working steps repeat the selected pattern. When pattern 9 is selected, this is how its
    // last step gets into the list, at index 32 + 47 = 79.
    for (int32_t e = 0; e < kPatternValues; ++e) v[kWorking + e] = t.pattern[selected][e];
    v.resize(static_cast<size_t>(t.valueCount));
    return v;
}

// Reads the text line by line. Bank settings go straight into the Bank, while programs collect as
// ProgramText until finish has checked them and turns them into value lists. It keeps a view of
// the source and references to the Bank and the message, so all three must outlive it.
struct Parser {
    Parser(std::string_view source, Bank& out, std::string& message) : text(source), bank(out), error(message) {}

    std::string_view text;
    Bank& bank;
    std::string& error;
    int lineNumber = 0;
    std::vector<ProgramText> programs;

    // Returns false so that a caller can report and leave in one statement.
    bool fail(int line, const std::string& reason) {
        error = "line " + std::to_string(line) + ": " + reason;
        return false;
    }

    // Splits at spaces and tabs. A # starts a comment only at the beginning of a token, so a#b
    // stays whole. The results are views into the line and copy nothing.
    static std::vector<std::string_view> tokens(std::string_view line) {
        std::vector<std::string_view> out;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i >= line.size() || line[i] == '#') break;
            size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
            out.push_back(line.substr(i, j - i));
            i = j;
        }
        return out;
    }

    // Works on the raw line instead of its tokens, because a name may contain spaces and #. The
    // name lies between the first and the last quote; after that only blanks or a comment may
    // follow.
    bool programLine(std::string_view line) {
        const size_t first = line.find('"');
        const size_t last = line.rfind('"');
        if (first == std::string_view::npos || last == first) return fail(lineNumber, "program needs a \"quoted name\"");
        if (!tokens(line.substr(last + 1)).empty()) return fail(lineNumber, "text after the program's name");
        ProgramText t;
        t.line = lineNumber;
        if (!unquoteName(line.substr(first + 1, last - first - 1), t.name))
            return fail(lineNumber, "bad escape in the name (only \\xHH)");
        if (t.name.size() > static_cast<size_t>(kMaxNameLength))
            return fail(lineNumber, "name longer than " + std::to_string(kMaxNameLength) + " characters");
        // An escape can produce a zero byte, and readProgram would end the name there.
        if (t.name.find('\0') != std::string::npos) return fail(lineNumber, "name holds a zero byte");
        programs.push_back(std::move(t));
        return true;
    }

    // Reads the sixteen steps of one lane into the current pattern block. tok[0] is the lane's
    // key, so step 0 is tok[1]. The lane counts as given only once all its values have been read.
    bool laneLine(ProgramText& t, int32_t pattern, int32_t lane, const std::vector<std::string_view>& tok) {
        if (pattern < 0) return fail(lineNumber, std::string(kLaneNames[lane]) + " outside a pattern block");
        if (t.hasLane[pattern][lane]) return fail(lineNumber, "lane given twice");
        if (tok.size() != 1 + kSteps) return fail(lineNumber, "a lane needs 16 values");
        for (int32_t step = 0; step < kSteps; ++step) {
            const std::string_view token = tok[1 + step];
            const int32_t e = lane * kSteps + step;
            if (pattern == kLastPattern && e == kLastElement) {
                // A dash is accepted for this one element and leaves hasLastStep false. Whether a
                // dash or a number was right depends on the selected pattern, which may come
                // later, so finish decides.
                if (token == "-") continue;
                t.hasLastStep = true;
            }
            const std::optional<float> v = parseFloat(token);
            if (!v) return fail(lineNumber, "not a number: " + std::string(token));
            t.pattern[pattern][e] = *v;
        }
        t.hasLane[pattern][lane] = true;
        return true;
    }

    bool run() {
        // -1 means that no pattern block is open, and laneLine then refuses a lane.
        int32_t pattern = -1;
        bool programFile = false;
        size_t pos = 0;
        // With <= the last line is read even without a closing line break. Setting pos to one past
        // the end of the text then ends the loop.
        while (pos <= text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(pos, end - pos);
            pos = end + 1;
            ++lineNumber;
            // Takes off the carriage return of Windows line ends, which would otherwise stick to
            // the last token.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const std::vector<std::string_view> tok = tokens(line);
            if (tok.empty()) continue;
            const std::string_view key = tok[0];
            if (key == "program") {
                if (!programLine(line)) return false;
                pattern = -1;
                continue;
            }
            // Until the first program line, keys belong to the bank. Afterwards fx-id and
            // fx-version mean the program's own, and the bank's can no longer be set.
            if (programs.empty()) {
                if (key == "program-file" && tok.size() == 1) {
                    programFile = true;
                    continue;
                }
                if (key == "chunk-file" && tok.size() == 1) {
                    bank.isChunkForm = true;
                    continue;
                }
                if (tok.size() != 2) return fail(lineNumber, "expected a key and one value");
                if (key == "fx-id") {
                    const auto id = parseId(tok[1]);
                    if (!id) return fail(lineNumber, "fx-id is four characters or 0xHHHHHHHH");
                    bank.fxId = *id;
                } else if (key == "current-program") {
                    const auto n = parseInt(tok[1]);
                    if (!n) return fail(lineNumber, "not a whole number");
                    bank.currentProgram = *n;
                } else if (key == "fx-version" || key == "bank-version") {
                    const auto n = parseInt(tok[1]);
                    if (!n) return fail(lineNumber, "not a whole number");
                    (key == "fx-version" ? bank.fxVersion : bank.version) = *n;
                } else {
                    return fail(lineNumber, "unknown bank setting " + std::string(key));
                }
                continue;
            }
            ProgramText& t = programs.back();
            if (key == "volume" || key == "cutoff" || key == "resonance") {
                const int32_t lane = key == "volume" ? 0 : key == "cutoff" ? 1 : 2;
                if (!laneLine(t, pattern, lane, tok)) return false;
                continue;
            }
            if (key == "pattern") {
                const auto n = tok.size() == 2 ? parseInt(tok[1]) : std::nullopt;
                if (!n || *n < 0 || *n >= kPatterns) return fail(lineNumber, "pattern blocks are numbered 0 to 9");
                pattern = *n;
                continue;
            }
            if (key == "value") {
                const auto index = tok.size() == 3 ? parseInt(tok[1]) : std::nullopt;
                const auto v = tok.size() == 3 ? parseFloat(tok[2]) : std::nullopt;
                if (!index || !v || *index < 0) return fail(lineNumber, "value needs an index and a number");
                // The upper limit is tested in finish, because num-params may still follow.
                t.overrides[*index] = *v;
                continue;
            }
            pattern = -1;  // any other key ends a pattern block
            if (tok.size() != 2) return fail(lineNumber, "expected a key and one value");
            const std::string_view arg = tok[1];
            if (key == "selected-pattern") {
                const auto n = parseInt(arg);
                if (!n || *n < 0 || *n >= kPatterns) return fail(lineNumber, "selected-pattern is 0 to 9");
                t.selected = *n;
            } else if (key == "num-params") {
                const auto n = parseInt(arg);
                if (!n || *n < 0) return fail(lineNumber, "num-params is a count");
                t.valueCount = *n;
            } else if (key == "fx-id") {
                t.fxId = parseId(arg);
                if (!t.fxId) return fail(lineNumber, "fx-id is four characters or 0xHHHHHHHH");
            } else if (key == "fx-version" || key == "version") {
                const auto n = parseInt(arg);
                if (!n) return fail(lineNumber, "not a whole number");
                (key == "version" ? t.version : t.fxVersion) = n;
            } else if (!globalLine(t, key, arg)) {
                return false;
            }
        }
        return finish(programFile);
    }

    // Looks the key up among the global settings and refuses unknown keys and repeats. Factor and
    // filter mode may be given by name as well as by number.
    bool globalLine(ProgramText& t, std::string_view key, std::string_view arg) {
        for (const Global& g : kGlobals) {
            if (key != g.key) continue;
            std::optional<float> v;
            // x4 stands for factorForBeats(4). Once the x is there, a bad count is an error and is
            // not tried as a plain number.
            if (g.index == kFactor && arg.size() >= 2 && arg[0] == 'x') {
                const auto n = parseInt(arg.substr(1));
                if (!n || *n < kMinFactorIndex || *n > kMaxFactorIndex) return fail(lineNumber, "factor x1 to x12");
                v = factorForBeats(*n);
            } else if (g.index == kFilterMode) {
                for (const FilterModeName& m : kFilterModeNames)
                    if (arg == m.name) v = m.value;
            }
            // Plain numbers arrive here, as do filter modes that match no name, so a mode between
            // the named ones can still be written.
            if (!v) v = parseFloat(arg);
            if (!v) return fail(lineNumber, "not a number: " + std::string(arg));
            if (t.hasGlobal[g.index]) return fail(lineNumber, std::string(key) + " given twice");
            t.global[g.index] = *v;
            t.hasGlobal[g.index] = true;
            return true;
        }
        return fail(lineNumber, "unknown key " + std::string(key));
    }

    // Checks that each program is complete and then builds its value list. This waits for the end
    // of the text because the lines of a program may come in different orders.
    bool finish(bool programFile) {
        if (programFile && programs.size() != 1) return fail(lineNumber, "a program file holds one program");
        bank.isProgramFile = programFile;
        bank.programs.clear();
        for (const ProgramText& t : programs) {
            for (const Global& g : kGlobals)
                if (!t.hasGlobal[g.index]) return fail(t.line, "program \"" + t.name + "\" has no " + g.key);
            if (!t.selected) return fail(t.line, "program \"" + t.name + "\" has no selected-pattern");
            for (int32_t p = 0; p < kPatterns; ++p)
                for (int32_t lane = 0; lane < kLanes; ++lane)
                    if (!t.hasLane[p][lane])
                        return fail(t.line, "program \"" + t.name + "\" has no " + kLaneNames[lane] + " lane in pattern " +
                                                std::to_string(p));
            // Stored pattern 9's last resonance step is index 559, which a bank cannot hold; only the
            // working copy of a program that selects pattern 9 carries it (index 79).
            if (*t.selected == kLastPattern && !t.hasLastStep)
                return fail(t.line, "with selected-pattern 9, pattern 9's resonance step 15 needs a number");
            if (*t.selected != kLastPattern && t.hasLastStep)
                return fail(t.line, "pattern 9's resonance step 15 has no place in a bank unless pattern 9 is "
                                    "selected: write -");
            Program program;
            program.name = t.name;
            program.version = t.version.value_or(1);
            program.fxId = t.fxId.value_or(bank.fxId);
            program.fxVersion = t.fxVersion.value_or(bank.fxVersion);
            // The regular list comes first and the single values are laid over it; the other way
            // round the list would wipe them out.
            program.values = canonicalValues(t, *t.selected);
            for (const auto& [index, v] : t.overrides) {
                // An index must be below num-params: with 559 values the last allowed one is 558.
                if (index >= t.valueCount)
                    return fail(t.line, "value " + std::to_string(index) + " lies beyond num-params");
                program.values[static_cast<size_t>(index)] = v;
            }
            bank.programs.push_back(std::move(program));
        }
        return true;
    }
};

// Appends one program as text that the parser reads back to the same values. Settings equal to
// what finish would fill in are left out, and values that the readable part cannot express follow
// at the end.
void printProgram(std::string& out, const Bank& bank, const Program& program) {
    const std::vector<float>& v = program.values;
    const int32_t count = static_cast<int32_t>(v.size());
    // A short program has no value at some indices; the defaults shown for them vanish again when
    // canonicalValues cuts the list to its length.
    auto valueAt = [&](int32_t index, float initial) { return index < count ? v[index] : initial; };

    ProgramText t;
    t.valueCount = count;
    for (const Global& g : kGlobals) t.global[g.index] = valueAt(g.index, g.initial);
    const int32_t selected = selectedFrom(valueAt(kPatternIndex, 0.0f));
    for (int32_t p = 0; p < kPatterns; ++p)
        for (int32_t e = 0; e < kPatternValues; ++e) {
            int32_t index = kStored + p * kPatternValues + e;
            // Index 79 in the working steps stands in for index 559. If pattern 9 is not selected,
            // a dash is printed in its place.
            if (p == kLastPattern && e == kLastElement) index = kWorking + e;  // only reachable this way
            t.pattern[p][e] = valueAt(index, kLaneInitial[e / kSteps]);
        }

    out += "\nprogram " + quoteName(program.name) + "\n";
    if (program.fxId != bank.fxId) out += "  fx-id " + printId(program.fxId) + "\n";
    if (program.fxVersion != bank.fxVersion) out += "  fx-version " + std::to_string(program.fxVersion) + "\n";
    if (program.version != 1) out += "  version " + std::to_string(program.version) + "\n";
    if (count != kLumasliceValues) out += "  num-params " + std::to_string(count) + "\n";
    for (const Global& g : kGlobals) {
        const float x = t.global[g.index];
        std::string shown = printFloat(x);
        // A name replaces the number only when the bits agree, so reading the name gives exactly
        // the value that was there.
        if (g.index == kFactor)
            for (int n = kMinFactorIndex; n <= kMaxFactorIndex; ++n)
                if (bitsOf(x) == bitsOf(factorForBeats(n))) shown = "x" + std::to_string(n);
        if (g.index == kFilterMode)
            for (const FilterModeName& m : kFilterModeNames)
                if (bitsOf(x) == bitsOf(m.value)) shown = m.name;
        if (g.index == kFilterMode) out += "  selected-pattern " + std::to_string(selected) + "\n";
        out += std::string("  ") + g.key + " " + shown + "\n";
    }
    for (int32_t p = 0; p < kPatterns; ++p) {
        out += "  pattern " + std::to_string(p) + "\n";
        for (int32_t lane = 0; lane < kLanes; ++lane) {
            std::string line = std::string("    ") + kLaneNames[lane];
            // Pads the lane names to ten characters so that the columns line up: four blanks after
            // volume, one after resonance. A longer name than ten would make the unsigned count
            // wrap.
            line.append(10 - std::strlen(kLaneNames[lane]), ' ');
            for (int32_t step = 0; step < kSteps; ++step) {
                const int32_t e = lane * kSteps + step;
                // Wider gaps set the steps off in groups of four; the parser treats them like
                // single blanks.
                line += step == 0 ? "" : step % 4 == 0 ? "   " : " ";
                if (p == kLastPattern && e == kLastElement && selected != kLastPattern) line += "-";
                else line += printFloat(t.pattern[p][e]);
            }
            out += line + "\n";
        }
    }
    // Whatever a host would not have saved this way is given value by value.
    const std::vector<float> canonical = canonicalValues(t, selected);
    // If working step 0 differs from the selected stored pattern, for instance, a line for value
    // 32 appears here. Both lists have count elements, and comparing bits also catches -0 and NaN.
    for (int32_t i = 0; i < count; ++i)
        if (bitsOf(canonical[i]) != bitsOf(v[i])) out += "  value " + std::to_string(i) + " " + printFloat(v[i]) + "\n";
}

}  // namespace

// Tells the four kinds of file apart by the word at byte 8: a bank, a program, or either of them
// wrapped in a chunk. The Bank is emptied first, so nothing remains from an earlier read.
bool readFile(const unsigned char* data, size_t size, Bank& bank, std::string& error) {
    bank = Bank{};
    if (size < 28 || readInt(data) != kChunk) {
        error = size < 28 ? "too short for a bank or program file" : "does not start with CcnK";
        return false;
    }
    const int32_t magic = readInt(data + 8);
    if (magic == kChunkBank || magic == kChunkProgram) {
        // The header of the plain form, then chunkSize and the data.
        const size_t header = magic == kChunkBank ? kBankHeaderSize : kProgramHeaderSize;
        if (size < header + 4) {
            error = "chunk header is cut short";
            return false;
        }
        const int32_t chunkSize = readInt(data + header);
        // Subtracting the header from size cannot wrap after the check above, and a negative chunk
        // size is refused before it is cast.
        if (chunkSize < 0 || static_cast<size_t>(chunkSize) > size - header - 4) {
            error = "chunk of " + std::to_string(chunkSize) + " bytes does not fit the file";
            return false;
        }
        std::string inner;
        // The chunk holds a complete file image, so the function calls itself on it. The Bank
        // takes its contents from that inner image, and the outer id, versions and name are not
        // used.
        if (!readFile(data + header + 4, static_cast<size_t>(chunkSize), bank, inner)) {
            error = "chunk (" + printId(magic) + ") is not a bank or program image: " + inner;
            return false;
        }
        // A chunk within a chunk is refused, and a bank chunk must hold a bank, a program chunk a
        // program.
        if (bank.isChunkForm || bank.isProgramFile != (magic == kChunkProgram)) {
            error = "chunk (" + printId(magic) + ") holds the wrong kind of image";
            return false;
        }
        bank.isChunkForm = true;
        return true;
    }
    if (magic == kProgram) {
        bank.isProgramFile = true;
        size_t offset = 0;
        Program program;
        if (!readProgram(data, size, offset, program, error)) return false;
        // The bank takes over the program's id and version, so printText gives them once at the
        // top and does not repeat them for the program.
        bank.fxId = program.fxId;
        bank.fxVersion = program.fxVersion;
        bank.programs.push_back(std::move(program));
        return true;
    }
    if (magic != kBank) {
        error = "neither a bank (FxBk) nor a program (FxCk)";
        return false;
    }
    if (size < kBankHeaderSize) {
        error = "bank header is cut short";
        return false;
    }
    bank.version = readInt(data + 12);
    bank.fxId = readInt(data + 16);
    bank.fxVersion = readInt(data + 20);
    // The current program is read only from version 2 on; before that the Bank keeps its initial
    // value.
    if (bank.version >= 2) bank.currentProgram = readInt(data + 28);
    const int32_t count = readInt(data + 24);
    // Each program takes at least a header, so dividing the remaining bytes by its size bounds the
    // count before the loop begins.
    if (count < 0 || static_cast<uint64_t>(count) > (size - kBankHeaderSize) / kProgramHeaderSize) {
        error = "bank announces " + std::to_string(count) + " programs, more than the file can hold";
        return false;
    }
    size_t offset = kBankHeaderSize;
    for (int32_t i = 0; i < count; ++i) {
        Program program;
        if (!readProgram(data, size, offset, program, error)) {
            error = "program " + std::to_string(i) + ": " + error;
            return false;
        }
        bank.programs.push_back(std::move(program));
    }
    return true;
}

// Produces the bytes that readFile accepts. A chunk form is made by writing the plain form first
// and wrapping the result.
std::vector<unsigned char> writeFile(const Bank& bank) {
    std::vector<unsigned char> out;
    auto putProgram = [&out](const Program& p) {
        putInt(out, kChunk);
        // The size field counts what follows it, so the first 8 bytes are taken off the header;
        // each value adds 4.
        putInt(out, static_cast<int32_t>(kProgramHeaderSize - 8 + 4 * p.values.size()));
        putInt(out, kProgram);
        putInt(out, p.version);
        putInt(out, p.fxId);
        putInt(out, p.fxVersion);
        putInt(out, static_cast<int32_t>(p.values.size()));
        unsigned char name[kNameFieldSize] = {};
        // At most one byte less than the field is copied into the zeroed buffer, so the name
        // always ends with a zero.
        std::memcpy(name, p.name.data(), std::min(p.name.size(), static_cast<size_t>(kNameFieldSize - 1)));
        out.insert(out.end(), name, name + kNameFieldSize);
        for (float v : p.values) putWord(out, bitsOf(v));
    };
    if (bank.isChunkForm) {
        Bank plain = bank;
        // Ends the recursion: the inner call sees a plain bank or program and writes it directly.
        plain.isChunkForm = false;
        const std::vector<unsigned char> image = writeFile(plain);
        const bool program = bank.isProgramFile;
        putInt(out, kChunk);
        // Header, the 4 bytes of the chunk's length and the image, again without the first 8
        // bytes.
        putInt(out, static_cast<int32_t>((program ? kProgramHeaderSize : kBankHeaderSize) + 4 + image.size() - 8));
        putInt(out, program ? kChunkProgram : kChunkBank);
        putInt(out, program ? 1 : bank.version);
        putInt(out, bank.fxId);
        putInt(out, bank.fxVersion);
        if (program) {
            // The chunk's header repeats the program's count and name, so a program file in chunk
            // form must hold a program.
            const Program& p = bank.programs.front();
            putInt(out, static_cast<int32_t>(p.values.size()));
            unsigned char name[kNameFieldSize] = {};
            std::memcpy(name, p.name.data(), std::min(p.name.size(), static_cast<size_t>(kNameFieldSize - 1)));
            out.insert(out.end(), name, name + kNameFieldSize);
        } else {
            putInt(out, static_cast<int32_t>(bank.programs.size()));
            if (bank.version >= 2) putInt(out, bank.currentProgram);
            // Only header fields have been written so far, so this fills the rest of the header
            // with zeros.
            out.resize(kBankHeaderSize, 0);
        }
        putInt(out, static_cast<int32_t>(image.size()));
        out.insert(out.end(), image.begin(), image.end());
        return out;
    }
    if (bank.isProgramFile) {
        // A program file without a program comes out as an empty result.
        if (!bank.programs.empty()) putProgram(bank.programs.front());
        return out;
    }
    size_t total = kBankHeaderSize;
    for (const Program& p : bank.programs) total += kProgramHeaderSize + 4 * p.values.size();
    putInt(out, kChunk);
    putInt(out, static_cast<int32_t>(total - 8));
    putInt(out, kBank);
    putInt(out, bank.version);
    putInt(out, bank.fxId);
    putInt(out, bank.fxVersion);
    putInt(out, static_cast<int32_t>(bank.programs.size()));
    if (bank.version >= 2) putInt(out, bank.currentProgram);
    out.resize(kBankHeaderSize, 0);
    for (const Program& p : bank.programs) putProgram(p);
    return out;
}

// Returns a converted copy and leaves the given Bank as it was. The result is in chunk form, and
// programs that are too short are filled up to the stereo edition's number of values.
Bank toStereo(const Bank& bank) {
    Bank out = bank;
    out.isChunkForm = true;
    // From version 2 on the header carries the current program, which would otherwise be lost in
    // writing.
    if (!out.isProgramFile) out.version = std::max(out.version, 2);
    out.fxId = kStereoId;
    for (Program& p : out.programs) {
        // A program with some other id keeps it, while the bank's id is replaced in any case.
        if (p.fxId == kLumasliceId) p.fxId = kStereoId;
        const size_t had = p.values.size();
        // A program that is long enough already has its values left untouched.
        if (had >= static_cast<size_t>(kStereoValues)) continue;
        // What loading 559 values leaves: stored pattern 9's last step is the
        // working pattern's when pattern 9 is selected, else its default; Filter on.
        std::vector<float> values(static_cast<size_t>(kStereoValues), 0.0f);
        std::copy(p.values.begin(), p.values.end(), values.begin());
        // With 559 values, index 559 is still empty. If pattern 9 is selected and the list reaches
        // index 79, the step comes from there; otherwise it gets the resonance default, as 47 / 16
        // = 2 is the resonance lane.
        if (had <= static_cast<size_t>(kLastStoredIndex)) {
            const bool ninthSelected = had > static_cast<size_t>(kPatternIndex) &&
                                       selectedFrom(p.values[kPatternIndex]) == kLastPattern;
            values[kLastStoredIndex] = ninthSelected && had > static_cast<size_t>(kWorking + kLastElement)
                                           ? p.values[kWorking + kLastElement]
                                           : kLaneInitial[kLastElement / kSteps];
        }
        values[kLastStoredIndex + 1] = 1.0f;
        p.values = std::move(values);
    }
    return out;
}

// The Bank is emptied before parsing, so settings not named in the text have their initial values.
bool parseText(std::string_view text, Bank& bank, std::string& error) {
    bank = Bank{};
    Parser parser(text, bank, error);
    return parser.run();
}

// The bank's settings must come before the programs, because the parser takes them only there.
// Values that match the parser's starting point, such as version 1 or current program 0, are not
// written.
std::string printText(const Bank& bank) {
    std::string out;
    if (bank.isChunkForm) out += "chunk-file\n";
    if (bank.isProgramFile) out += "program-file\n";
    out += "fx-id " + printId(bank.fxId) + "\n";
    out += "fx-version " + std::to_string(bank.fxVersion) + "\n";
    if (bank.version != 1) out += "bank-version " + std::to_string(bank.version) + "\n";
    if (bank.currentProgram != 0) out += "current-program " + std::to_string(bank.currentProgram) + "\n";
    for (const Program& p : bank.programs) printProgram(out, bank, p);
    return out;
}

}  // namespace bankfile
