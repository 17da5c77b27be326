/*
 * Turns the user's text and preset files into calls on a plug-in. Parameter and pattern texts are
 * parsed into plain values first, with a UsageError for bad input; a pattern reaches the plug-in
 * only through applyPattern. Preset files are read through a bounds-checked big-endian reader and
 * applied as they are read, so an error late in a file leaves the earlier changes in place.
 */
#include "tools/lumaslice/plugin_settings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/filter_mode.h"
#include "engine/step_clock.h"
#include "tools/lumaslice/args.h"

namespace {

// One accepted spelling of a parameter. Several entries may share an index, as "cutoff" has one
// name and "resonance" and "res" lead to the same parameter.
struct Alias {
    const char* name;
    int32_t index;
};
constexpr Alias kAliases[] = {
    {"mix", layout::kMix},           {"volume-smooth", layout::kVolumeSmooth}, {"vsmooth", layout::kVolumeSmooth},
    {"filter-smooth", layout::kFilterSmooth}, {"fsmooth", layout::kFilterSmooth}, {"factor", layout::kFactor},
    {"beats", layout::kFactor},      {"shuffle", layout::kShuffle},           {"cutoff", layout::kCutoff},
    {"resonance", layout::kResonance}, {"res", layout::kResonance},           {"pattern", layout::kPattern},
    {"filter", layout::kFilterMode}, {"filter-mode", layout::kFilterMode},    {"mode", layout::kFilterMode},
    {"filter-on", layout::kFilterOn},
};


// Removes blanks and tabs at both ends, nothing else. Text made only of them becomes empty; when b
// is found, e is found too, so the length cannot underflow.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The full range of a VST 2 parameter; --force lets a test reach beyond it.
constexpr double kForcedLimit = 1e6;

std::string filterModeNames() {
    std::string names;
    for (const FilterModeName& m : kFilterModeNames) names += (names.empty() ? "" : ", ") + lowerCase(m.name);
    return names;
}

bool isNumber(const std::string& text) {
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    // The whole text must be used up, so "0.5x" is no number. The test for empty text is needed
    // because strtod then leaves end on the terminating zero, which would look like success.
    return !text.empty() && end && *end == 0;
}

float parseValue(const std::string& valueText, const std::string& what, bool force) {
    return static_cast<float>(parseNumber(valueText, what, force ? -kForcedLimit : 0.0, force ? kForcedLimit : 1.0));
}

// Words are tried before numbers, and only for the parameters that have words. Whatever is not
// matched as a word ends in parseValue, so `force` widens the range of numbers but has no effect
// on words.
float parseLumasliceValue(int32_t index, const std::string& valueText, const std::string& what, bool force) {
    std::string v = lowerCase(valueText);
    if (index == layout::kFilterMode) {
        for (const FilterModeName& m : kFilterModeNames)
            if (v == lowerCase(m.name)) return m.value;
        if (!isNumber(valueText))
            throw UsageError(what + ": '" + valueText + "' is no filter mode (" + filterModeNames() + ", or a value 0 to 1)");
    }
    if (index == layout::kFilterOn && !isNumber(valueText)) {
        if (v == "on") return layout::kFilterOnValue;
        if (v == "off" || v == "bypass") return layout::kFilterOffValue;
        throw UsageError(what + ": '" + valueText + "' is neither on nor off (or a value 0 to 1)");
    }
    // "x4": the pattern spans 4 beats; the middle of its band of factor values.
    if (index == layout::kFactor && !v.empty() && v[0] == 'x') {
        // "x4" leaves "4" after the x, which becomes the factor value for 4 beats. The beats have
        // their own limits, which `force` does not widen.
        auto beats = parseInteger(v.substr(1), what, kMinFactorIndex, kMaxFactorIndex);
        return factorForBeats(static_cast<int32_t>(beats));
    }
    return parseValue(valueText, what, force);
}

}  // namespace

std::string parameterAliasesHelp() {
    return "mix, volume-smooth, filter-smooth, factor (or x1..x12 as the value), "
           "shuffle, cutoff, resonance/res, pattern, filter (or " + filterModeNames() +
           " as the value); Lumaslice Stereo also filter-on (on, off or bypass as the value)";
}

// Finds the parameter before it reads the value, because the words a value may use depend on the
// index. Only the first '=' splits the text, and blanks around either side are dropped.
ParameterSetting parseParameterSetting(PluginInstance& plugin, const std::string& text, bool force) {
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) throw UsageError("--set '" + text + "': expected NAME=VALUE");
    std::string name = trim(text.substr(0, eq));
    std::string valueText = trim(text.substr(eq + 1));
    const std::string what = "--set " + name;
    const int32_t count = plugin.effect()->numParams;
    int32_t index = -1;
    // A name of digits alone is taken as an index, so a parameter whose own name is all digits can
    // be reached only by its index.
    if (name.find_first_not_of("0123456789") == std::string::npos) {
        index = static_cast<int32_t>(parseInteger(name, what, 0, count - 1));
    } else {
        std::string wanted = lowerCase(name);
        // Aliases come before the plug-in's own names. The test against count hides an alias whose
        // parameter this variant does not have, such as one at the end of the longer layout.
        if (plugin.isOurs())
            for (const Alias& a : kAliases)
                if (wanted == a.name && a.index < count) index = a.index;
        // Runs only if no alias matched, and stops at the first hit: of two parameters with the
        // same name, the lower index wins.
        for (int32_t i = 0; i < count && index < 0; ++i)
            if (lowerCase(trim(plugin.paramName(i))) == wanted) index = i;
        if (index < 0) throw UsageError(what + ": the plug-in has no parameter of that name (try 'lumaslice info')");
    }
    float value = plugin.isOurs() ? parseLumasliceValue(index, valueText, what, force) : parseValue(valueText, what, force);
    return {index, value};
}

const char* patternSyntaxHelp() {
    return "A pattern is one or more LANE=STEPS separated by ';' (or several --pattern options). "
           "LANE: vol (volume), cut (cutoff) or res (resonance). "
           "STEPS: 16 values separated by commas (vol=1,0,0.5,...), a single value for all 16 steps "
           "(cut=0.4), or 16 on/off characters: 1 x X # for 1.0 and 0 . - _ for 0.0, with blanks "
           "and '|' as separators (vol=\"1010 1010 1010 1x.x\").";
}

// Splits at ';' and parses each part into one lane. Lanes not named stay unset, and a lane named
// twice keeps the later values.
PatternText parsePatternText(const std::string& text) {
    PatternText out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string part = trim(text.substr(start, end - start));
        // After the last part, start becomes size + 1, which ends the loop. Empty parts are
        // skipped, so a trailing ';' does no harm.
        start = end + 1;
        if (part.empty()) continue;
        auto eq = part.find('=');
        if (eq == std::string::npos) throw UsageError("--pattern '" + part + "': expected LANE=STEPS");
        std::string lane = lowerCase(trim(part.substr(0, eq)));
        std::string steps = trim(part.substr(eq + 1));
        int l = lane == "vol" || lane == "volume"                       ? 0
                : lane == "cut" || lane == "cutoff"                     ? 1
                : lane == "res" || lane == "rez" || lane == "resonance" ? 2
                                                                        : -1;
        if (l < 0) throw UsageError("--pattern: unknown lane '" + lane + "' (vol, cut or res)");
        std::array<float, kPatternSteps> values{};
        const std::string what = "--pattern " + lane;
        // A comma decides for the list form before the characters are looked at, so "1,0,1,..." is
        // read as numbers and not as on/off marks.
        if (steps.find(',') != std::string::npos) {
            int n = 0;
            size_t s = 0;
            while (s <= steps.size()) {
                size_t e = steps.find(',', s);
                if (e == std::string::npos) e = steps.size();
                // Tested before the write, so a list that is too long never stores past the end of
                // values. Lists that are too short are caught after the loop.
                if (n >= kPatternSteps) throw UsageError(what + ": more than 16 steps");
                values[static_cast<size_t>(n++)] = static_cast<float>(parseNumber(trim(steps.substr(s, e - s)), what, 0.0, 1.0));
                s = e + 1;
            }
            if (n != kPatternSteps) throw UsageError(what + ": " + std::to_string(n) + " steps given, 16 needed");
        } else if (steps.find_first_not_of("01xX#.-_ |") == std::string::npos && steps.size() > 1) {
            int n = 0;
            for (char c : steps) {
                // Separators do not count as steps: "1010 1010 1010 1x.x" has 19 characters but 12
                // + 4 = 16 steps.
                if (c == ' ' || c == '|') continue;
                if (n >= kPatternSteps) throw UsageError(what + ": more than 16 steps");
                values[static_cast<size_t>(n++)] = (c == '1' || c == 'x' || c == 'X' || c == '#') ? 1.0f : 0.0f;
            }
            if (n != kPatternSteps) throw UsageError(what + ": " + std::to_string(n) + " steps given, 16 needed");
        } else {
            values.fill(static_cast<float>(parseNumber(steps, what, 0.0, 1.0)));
        }
        out[static_cast<size_t>(l)] = values;
    }
    return out;
}

// Writes each lane that was given, step by step, as ordinary parameters. Unset lanes are skipped,
// so the plug-in keeps the steps it already has there.
void applyPattern(PluginInstance& plugin, const PatternText& pattern) {
    if (!plugin.isOurs()) throw UsageError("--pattern works only with the Lumaslice plug-ins");
    for (int lane = 0; lane < kPatternLanes; ++lane) {
        const auto& values = pattern[static_cast<size_t>(lane)];
        if (!values) continue;
        for (int step = 0; step < kPatternSteps; ++step)
            plugin.setParameter(layout::stepIndex(lane, step), (*values)[static_cast<size_t>(step)]);
    }
}

namespace {

// A cursor over the bytes of a preset file. Each read checks the remaining length before it
// touches the data and then moves on, so the order of the calls must match the order of the
// fields. It refers to the caller's vector and must not outlive it.
class BigEndianReader {
public:
    BigEndianReader(const std::vector<unsigned char>& data, std::string path) : data_(data), path_(std::move(path)) {}
    void need(size_t n) const {
        if (pos_ + n > data_.size()) throw ToolError("'" + path_ + "' is cut short (not a complete fxp/fxb)");
    }
    uint32_t word() {
        need(4);
        // The highest byte comes first in the file: 00 00 00 1C gives 28. Building the word by
        // shifts gives the same result on any processor.
        uint32_t v = (uint32_t{data_[pos_]} << 24) | (uint32_t{data_[pos_ + 1]} << 16) | (uint32_t{data_[pos_ + 2]} << 8) |
                     uint32_t{data_[pos_ + 3]};
        pos_ += 4;
        return v;
    }
    int32_t integer() { return static_cast<int32_t>(word()); }
    float real() {
        uint32_t bits = word();
        float f;
        // Copies the bits and not the value; reading them through a cast pointer would break the
        // aliasing rules.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    std::string name(size_t size) {
        need(size);
        std::string s(reinterpret_cast<const char*>(&data_[pos_]), size);
        // Moves over the whole fixed-size field, though the text returned ends at the first zero
        // byte. A field without a zero is returned in full.
        pos_ += size;
        return s.substr(0, s.find('\0'));
    }
    void skip(size_t n) {
        need(n);
        pos_ += n;
    }
    // The next unread byte, without a check of its own: call need() first for the length that will
    // be read from it.
    const unsigned char* here() const { return data_.data() + pos_; }

private:
    const std::vector<unsigned char>& data_;
    std::string path_;
    size_t pos_ = 0;
};

// One FxCk program, the reader standing on its chunk magic.
void applyProgram(PluginInstance& plugin, BigEndianReader& in, const std::string& path) {
    // Reads the fields in file order; those of no use here are read and dropped just to move the
    // reader. It ends right behind the last parameter, where the next program of a bank begins.
    if (in.integer() != kChunkMagic) throw ToolError("'" + path + "': a program does not start with CcnK");
    in.integer();  // byte size
    int32_t magic = in.integer();
    if (magic == kFxChunkProgramMagic) throw ToolError("'" + path + "': chunk programs inside a bank are not supported");
    if (magic != kFxProgramMagic) throw ToolError("'" + path + "': not a program of parameters (FxCk)");
    in.integer();  // version
    in.integer();  // unique ID, checked by the caller for whole files
    in.integer();  // plug-in version
    int32_t numParams = in.integer();
    std::string name = in.name(kFxProgramNameSize);
    if (numParams < 0 || numParams > 1 << 20) throw ToolError("'" + path + "': impossible parameter count");
    // Leaves room for the terminating zero within kVstMaxProgNameLen, counted with it.
    name.resize(std::min<size_t>(name.size(), kVstMaxProgNameLen - 1));
    plugin.dispatch(effSetProgramName, 0, 0, name.data());
    for (int32_t i = 0; i < numParams; ++i) {
        // The value is read before the index is tested, so surplus parameters are passed over and
        // the reader still ends at the next program. If the file has fewer than the plug-in, the
        // rest keep their values.
        float v = in.real();
        if (i < plugin.effect()->numParams) plugin.setParameter(i, v);
    }
}

}  // namespace

std::string loadPresetFile(PluginInstance& plugin, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ToolError("cannot read preset '" + path + "'");
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    BigEndianReader in(data, path);
    // The header common to all kinds is seven words, 7 * 4 = 28 bytes. Checking the size first
    // lets a tiny file be reported as no preset and not as one cut short.
    if (data.size() < 28 || in.integer() != kChunkMagic) throw ToolError("'" + path + "' is not an fxp/fxb file (no CcnK)");
    in.integer();
    int32_t magic = in.integer();
    in.integer();  // version
    int32_t id = in.integer();
    std::string note;
    // A different ID does not stop the load; it is only reported through the returned note.
    if (id != plugin.effect()->uniqueID)
        note = "'" + path + "' was saved by plug-in " + fourCharText(id) + ", not " + fourCharText(plugin.effect()->uniqueID);
    in.integer();  // plug-in version
    int32_t count = in.integer();
    const bool chunks = (plugin.effect()->flags & effFlagsProgramChunks) != 0;
    if (magic == kFxBankMagic) {
        // 28 bytes of the bank header have been read; skipping the rest puts the reader on the
        // magic of the first program.
        in.skip(kFxBankHeaderSize - 28);
        if (count < 0 || count > plugin.effect()->numPrograms)
            throw ToolError("'" + path + "' holds " + std::to_string(count) + " programs; the plug-in has " +
                            std::to_string(plugin.effect()->numPrograms));
        for (int32_t p = 0; p < count; ++p) {
            plugin.dispatch(effBeginSetProgram);
            // applyProgram writes to the current program, so each one must be selected before its
            // values are sent. The bank ends with program 0 selected.
            plugin.dispatch(effSetProgram, 0, p);
            plugin.dispatch(effEndSetProgram);
            applyProgram(plugin, in, path);
        }
        plugin.dispatch(effSetProgram, 0, 0);
    } else if (magic == kFxProgramMagic) {
        // applyProgram expects to start at the chunk magic, which `in` has already passed, so a
        // second reader starts again at the first byte.
        BigEndianReader again(data, path);
        applyProgram(plugin, again, path);
    } else if (magic == kFxChunkBankMagic || magic == kFxChunkProgramMagic) {
        if (!chunks) throw ToolError("'" + path + "' holds chunk data, but the plug-in does not take chunks");
        const bool bank = magic == kFxChunkBankMagic;
        in.skip(bank ? kFxBankHeaderSize - 28 : kFxProgramNameSize);  // then the chunk size and the chunk
        int32_t size = in.integer();
        // Confirms that the whole chunk is in the data before here() is handed out. A negative
        // size is held at 0, since as size_t it would be huge, and is refused on the next line.
        in.need(static_cast<size_t>(std::max(size, 0)));
        if (size <= 0) throw ToolError("'" + path + "': empty chunk");
        // Index 0 means a whole bank and 1 a single program. The pointer leads into `data`, which
        // lives only until this function returns.
        plugin.dispatch(effSetChunk, bank ? 0 : 1, size, const_cast<unsigned char*>(in.here()));
    } else {
        throw ToolError("'" + path + "': unknown kind of preset (neither FxBk, FxCk, FBCh nor FPCh)");
    }
    (void)count;
    return note;
}
