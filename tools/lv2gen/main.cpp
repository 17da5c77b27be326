// lv2gen: writes the Turtle files of the LV2 bundle: manifest.ttl, the
// plug-in's description and its presets. Names, units, ranges and value
// texts come from the Stereo edition's parameter table; the presets are the
// factory bank as the VST 2 Stereo edition loads it.
//
//   lv2gen BUNDLE-FOLDER FACTORY-BANK-TEXT BINARY-NAME UI-BINARY-NAME
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "effect/bank_format.h"
#include "effect/edition.h"
#include "effect/gate_effect.h"
#include "effect/parameter_texts.h"
#include "lv2/ports.h"
#include "lv2/uris.h"

namespace {

// Answers 0 to whatever the effect asks of its host, since the effect is built here with no real
// host behind it.
intptr_t VSTCALLBACK silentHost(AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }

std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    std::string s = text;
    // Turtle reads 1 as an integer, 1.0 as a decimal: every value here is a decimal.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// Makes a Turtle string literal. The backslash goes in ahead of the character it protects, so a
// quotation mark inside a program name does not end the literal early.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The struct starts zeroed, so a label the table leaves untouched comes back as an empty string.
std::string name(int32_t index) {
    VstParameterProperties p{};
    kStereoParameterTexts.properties(index, p);
    return p.label;
}

// Takes the parameter's own value, not the port's: plugin() converts with parameterOf before it
// calls this. The buffer has one byte beyond the VST length and starts zeroed, which leaves room
// for the terminator.
std::string display(int32_t index, float value) {
    char text[kVstMaxParamStrLen + 1] = {};
    kStereoParameterTexts.display(index, value, text);
    return text;
}

// Maps a VST label to an LV2 unit. An empty result means that no unit is known for the label, and
// plugin() then leaves out the units:unit line.
std::string unitOf(int32_t index) {
    char label[kVstMaxParamStrLen + 1] = {};
    kStereoParameterTexts.label(index, label);
    const std::string l = label;
    if (l == "%") return "units:pc";
    if (l == "beats") return "units:beat";
    return "";
}

// Writes `count` patterns end to end as one flat vector: element e of pattern p lands at p x
// kStepsPerPattern + e. Each number is typed xsd:float, because a bare 0.5 would be a decimal in
// Turtle and not match the declared child type.
std::string floats(const StepPattern* patterns, int32_t count) {
    std::string s = "[ a atom:Vector ; atom:childType atom:Float ; rdf:value (";
    for (int32_t p = 0; p < count; ++p)
        for (int32_t e = 0; e < kStepsPerPattern; ++e) s += " \"" + number(patterns[p].value[e]) + "\"^^xsd:float";
    return s + " ) ]";
}

// Reads a parameter on the scale the record holds it in, before any conversion to port units. An
// index outside the cases reads 0.0, so a control port for a further parameter needs its case here
// too.
float parameterValue(const ProgramRecord& r, int32_t index) {
    switch (index) {
        case kMix: return r.mix;
        case kVolumeSmooth: return r.volumeSmooth;
        case kFilterSmooth: return r.filterSmooth;
        case kFactor: return r.factor;
        case kShuffle: return r.shuffle;
        case kCutoff: return r.cutoff;
        case kResonance: return r.resonance;
        case kFilterMode: return r.filterMode;
        case kFilterSwitch: return r.filterOn;
        default: return 0.0f;
    }
}

// Gives a record's value in port units, for the lv2:default lines as well as for the presets,
// which keeps the two on one scale. The selected pattern is taken first and unconverted, since
// parameterValue has no case for it.
float portValue(const ControlPort& c, const ProgramRecord& r) {
    if (c.scale == PortScale::Pattern) return static_cast<float>(r.patternIndex.load());
    return portValueOf(c.scale, parameterValue(r, c.parameter));
}

// Opens all three files: a Turtle prefix counts only in the document that declares it.
const char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// Room on the notify port for a report of every parameter in one block.
constexpr int kNotifyBytes = 16384;

// Builds the whole text of lumaslice-stereo.ttl. The port bodies are collected in a vector first
// and joined afterwards; parameters, editor and state keys follow as subjects of their own.
// `defaults` supplies the lv2:default of the control ports and of the step parameters.
std::string plugin(const ProgramRecord& defaults, const std::string& uiBinary) {
    const std::string me = std::string("<") + lv2uri::kPlugin + ">";
    std::ostringstream t;
    t << kPrefixes;
    // Each line of this subject ends in a semicolon, so the patch and port statements below still
    // belong to the plug-in. The full stop after the port list closes it; anything added about the
    // plug-in has to come before that.
    t << me << "\n  a lv2:Plugin , lv2:FilterPlugin ;\n"
      << "  doap:name " << quoted(kStereoEdition.effectName) << " ;\n"
      << "  lv2:minorVersion 0 ;\n  lv2:microVersion 0 ;\n"
      << "  rdfs:comment \"A tempo-synchronised 16-step gate and filter.\" ;\n"
      << "  lv2:requiredFeature urid:map ;\n"
      << "  lv2:optionalFeature lv2:hardRTCapable ;\n"
      << "  lv2:extensionData state:interface ;\n"
      << "  ui:ui <" << lv2uri::kUi << "> ;\n";
    // A step can be set singly as a float, a stored pattern just as a whole vector. The clipboard
    // is declared readable and not writable, so a host can ask for it but is not invited to set
    // it.
    for (int32_t e = 0; e < kStepsPerPattern; ++e) t << "  patch:writable <" << lv2uri::stepParameter(e) << "> ;\n";
    for (int32_t p = 0; p < kNumPatterns; ++p) t << "  patch:writable <" << lv2uri::patternParameter(p) << "> ;\n";
    t << "  patch:writable <" << lv2uri::kName << "> ;\n"
      << "  patch:writable <" << lv2uri::kOperation << "> ;\n"
      << "  patch:readable <" << lv2uri::kClipboard << "> ;\n";

    // The row number is written as the port index, so the order of the rows must agree with the
    // indexes under which the plug-in's binary expects its audio buffers.
    const char* audio[4][3] = {{"Input", "in_l", "Left in"},
                               {"Input", "in_r", "Right in"},
                               {"Output", "out_l", "Left out"},
                               {"Output", "out_r", "Right out"}};
    // Each entry is the inside of one port description without its brackets and without a closing
    // semicolon; the join further down adds the separators.
    std::vector<std::string> ports;
    for (uint32_t i = 0; i < 4; ++i)
        ports.push_back(std::string("a lv2:") + audio[i][0] + "Port , lv2:AudioPort ;\n    lv2:index " +
                        std::to_string(i) + " ;\n    lv2:symbol \"" + audio[i][1] + "\" ;\n    lv2:name \"" +
                        audio[i][2] + "\"");
    // Declaring time:Position tells a host that it may send tempo and song position here, along
    // with the patch messages.
    ports.push_back("a lv2:InputPort , atom:AtomPort ;\n    atom:bufferType atom:Sequence ;\n"
                    "    atom:supports patch:Message , time:Position ;\n    lv2:designation lv2:control ;\n"
                    "    lv2:index " + std::to_string(kPortControl) +
                    " ;\n    lv2:symbol \"control\" ;\n    lv2:name \"Control\"");
    // The minimum size asks the host for a buffer larger than it might otherwise give, so a full
    // report of the parameters is not cut short.
    ports.push_back("a lv2:OutputPort , atom:AtomPort ;\n    atom:bufferType atom:Sequence ;\n"
                    "    atom:supports patch:Message ;\n    lv2:designation lv2:control ;\n"
                    "    rsz:minimumSize " + std::to_string(kNotifyBytes) + " ;\n    lv2:index " +
                    std::to_string(kPortNotify) + " ;\n    lv2:symbol \"notify\" ;\n    lv2:name \"Notify\"");
    // This port counts steps from 1, unlike the step arrays, which count from 0: the first step
    // reads 1 and the last kNumSteps.
    ports.push_back("a lv2:OutputPort , lv2:ControlPort ;\n    lv2:index " + std::to_string(kPortStep) +
                    " ;\n    lv2:symbol \"step\" ;\n    lv2:name \"Step being played\" ;\n"
                    "    lv2:portProperty lv2:integer ;\n    lv2:default 1 ;\n    lv2:minimum 1 ;\n"
                    "    lv2:maximum " + std::to_string(kNumSteps));
    // The index follows from the place in kControlPorts, the first entry getting
    // kPortFirstControl. Moving an entry therefore renumbers ports, and the binary must be built
    // from the same table.
    for (uint32_t i = 0; i < kNumControlPorts; ++i) {
        const ControlPort& c = kControlPorts[i];
        const PortRange range = portRange(c.scale);
        std::ostringstream p;
        p << "a lv2:InputPort , lv2:ControlPort ;\n    lv2:index " << kPortFirstControl + i << " ;\n    lv2:symbol \""
          << c.symbol << "\" ;\n    lv2:name " << quoted(name(c.parameter)) << " ;\n    lv2:default "
          << number(portValue(c, defaults)) << " ;\n    lv2:minimum " << number(range.minimum)
          << " ;\n    lv2:maximum " << number(range.maximum);
        const std::string unit = unitOf(c.parameter);
        if (!unit.empty()) p << " ;\n    units:unit " << unit;
        if (c.scale == PortScale::Toggle) p << " ;\n    lv2:portProperty lv2:toggled";
        if (c.scale == PortScale::Beats || c.scale == PortScale::Mode || c.scale == PortScale::Pattern)
            p << " ;\n    lv2:portProperty lv2:integer";
        // Continues the lv2:portProperty list that the line before left open, so it must stay
        // directly behind it. A Mode port ends up with both lv2:integer and lv2:enumeration.
        if (c.scale == PortScale::Mode) p << " , lv2:enumeration";
        if (c.scale == PortScale::Beats || c.scale == PortScale::Mode) {
            // Names each whole value of the range, both ends included. A range of 1 to 3 would
            // give three points with rdf:value 1.0, 2.0 and 3.0.
            for (int32_t n = static_cast<int32_t>(range.minimum); n <= static_cast<int32_t>(range.maximum); ++n) {
                // The loop counts in port units, but the text table wants the parameter's value,
                // so n is converted back before its text is looked up.
                const float v = parameterOf(c.scale, static_cast<float>(n));
                p << " ;\n    lv2:scalePoint [ rdfs:label " << quoted(display(c.parameter, v)) << " ; rdf:value "
                  << number(n) << " ]";
            }
        }
        ports.push_back(p.str());
    }
    t << "  lv2:port [\n    ";
    // The separator closes one port and opens the next, so it is skipped before the first; the
    // line after the loop closes the last.
    for (size_t i = 0; i < ports.size(); ++i) t << (i ? " ] , [\n    " : "") << ports[i];
    t << "\n  ] .\n\n";

    // Here e runs over the whole pattern, so the volume, cutoff and resonance lanes follow each
    // other, and kEditStep0 + e has to name the same element as working.value[e].
    for (int32_t e = 0; e < kStepsPerPattern; ++e)
        t << "<" << lv2uri::stepParameter(e) << ">\n  a lv2:Parameter ;\n  rdfs:label "
          << quoted(name(kEditStep0 + e)) << " ;\n  rdfs:range atom:Float ;\n  lv2:default "
          << number(defaults.working.value[e]) << " ;\n  lv2:minimum 0.0 ;\n  lv2:maximum 1.0 .\n\n";
    for (int32_t p = 0; p < kNumPatterns; ++p)
        t << "<" << lv2uri::patternParameter(p) << ">\n  a lv2:Parameter ;\n  rdfs:label \"Stored pattern " << p
          << "\" ;\n  rdfs:comment \"48 floats: volume, cutoff and resonance lanes of 16 steps each.\" ;\n"
          << "  rdfs:range atom:Vector .\n\n";
    t << "<" << lv2uri::kClipboard << ">\n  a lv2:Parameter ;\n  rdfs:label \"Clipboard\" ;\n"
      << "  rdfs:range atom:Vector .\n\n";
    t << "<" << lv2uri::kName << ">\n  a lv2:Parameter ;\n  rdfs:label \"Program name\" ;\n"
      << "  rdfs:range atom:String .\n\n";
    t << "<" << lv2uri::kOperation << ">\n  a lv2:Parameter ;\n  rdfs:label \"Pattern operation\" ;\n"
      << "  rdfs:comment \"The editor's button tag: 9 copy, 10 paste, 11 clear, 13 to 21 a lane's fill, clear and invert.\" ;\n"
      << "  rdfs:range atom:Int .\n\n";
    // The editor: no instance access, only ports and atoms.
    t << "<" << lv2uri::kUi << ">\n  a ui:X11UI ;\n  ui:binary <" << uiBinary << "> ;\n"
      << "  lv2:requiredFeature ui:parent , urid:map , ui:idleInterface ;\n"
      << "  lv2:optionalFeature ui:resize ;\n"
      << "  lv2:extensionData ui:idleInterface ;\n"
      << "  ui:portNotification [\n    ui:plugin " << me << " ;\n    lv2:symbol \"step\" ;\n"
      << "    ui:protocol ui:floatProtocol\n  ] , [\n    ui:plugin " << me << " ;\n    lv2:symbol \"notify\" ;\n"
      << "    ui:protocol atom:eventTransfer\n  ] .\n\n";
    // The state's own keys (the name and the clipboard are parameters above).
    const char* keys[][3] = {{lv2uri::kStateVersion, "State version", "atom:Int"},
                             {lv2uri::kWorking, "Working pattern", "atom:Vector"},
                             {lv2uri::kStored, "Stored patterns", "atom:Vector"},
                             {lv2uri::kSelected, "Selected pattern", "atom:Int"},
                             {lv2uri::kEditorZoom, "Editor zoom", "atom:Int"}};
    // These describe saved state. They are plain properties and not lv2:Parameter, and they are
    // absent from the patch lists above, so a host is not told to offer them as controls.
    for (const auto& k : keys)
        t << "<" << k[0] << ">\n  a rdf:Property ;\n  rdfs:label \"" << k[1] << "\" ;\n  rdfs:range " << k[2] << " .\n\n";
    return t.str();
}

// Writes the part of a preset that control ports cannot carry: the patterns, the selection and the
// name. The working pattern goes out separately from the stored ones. The clipboard and the editor
// zoom are left out, and the caller adds the closing full stop.
std::string presetState(const ProgramRecord& r) {
    std::ostringstream s;
    s << "  state:state [\n    <" << lv2uri::kStateVersion << "> \"" << kLv2StateVersion << "\"^^xsd:int ;\n"
      << "    <" << lv2uri::kWorking << "> " << floats(&r.working, 1) << " ;\n"
      << "    <" << lv2uri::kStored << "> " << floats(r.stored, kNumPatterns) << " ;\n"
      << "    <" << lv2uri::kSelected << "> \"" << r.patternIndex.load() << "\"^^xsd:int ;\n"
      << "    <" << lv2uri::kName << "> " << quoted(r.name.text()) << "\n  ]";
    return s.str();
}

// Closes before testing the stream, because buffered text may not reach the disk until then and a
// full disk would otherwise go unnoticed. A path that cannot be opened also ends in false, as the
// stream stays failed.
bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "lv2gen: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

// Reads the bank text, turns it into a Stereo bank image, loads that into a real effect and reads
// the programs back from it, so the presets show what the effect made of the bank. Returns 2 for a
// wrong argument count, 1 for a failed read, load or write, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: lv2gen BUNDLE-FOLDER FACTORY-BANK-TEXT BINARY-NAME UI-BINARY-NAME\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    bankfile::Bank bank;
    std::string error;
    // If the file did not open, parseText is not called and `error` stays empty, which is why the
    // message falls back to "cannot read".
    if (!in || !bankfile::parseText(text.str(), bank, error)) {
        std::fprintf(stderr, "lv2gen: %s: %s\n", argv[2], error.empty() ? "cannot read" : error.c_str());
        return 1;
    }
    bankfile::Bank stereo = bankfile::toStereo(bank);
    stereo.isChunkForm = false;
    // This is bankfile's function, which returns the bytes in memory, not the local writeFile that
    // saves text to disk.
    const std::vector<unsigned char> image = bankfile::writeFile(stereo);

    // The programs exactly as the VST 2 Stereo edition holds them after loading the bank.
    setenv("LUMASLICE_NO_DIALOGS", "1", 1);
    // Set before the effect is constructed, so that personal settings looked up through these two
    // variables do not find their way into the generated files.
    setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
    setenv("XDG_CONFIG_DIRS", "/nonexistent", 1);
    GateEffect effect(silentHost, kStereoEdition, nullptr);
    // A freshly constructed record, not a program of the bank: the port defaults come from here,
    // the presets from the loaded programs.
    const ProgramRecord defaults;
    if (!effect.loadBankImage(image.data(), image.size())) {
        std::fprintf(stderr, "lv2gen: the factory bank does not load\n");
        return 1;
    }

    // The manifest is what hosts read first to discover a bundle, so it holds just types, binaries
    // and pointers. The file names after rdfs:seeAlso must match those passed to writeFile at the
    // end.
    std::ostringstream manifest;
    manifest << kPrefixes << "<" << lv2uri::kPlugin << ">\n  a lv2:Plugin ;\n  lv2:binary <" << argv[3]
             << "> ;\n  rdfs:seeAlso <lumaslice-stereo.ttl> .\n\n<" << lv2uri::kUi << ">\n  a ui:X11UI ;\n  ui:binary <"
             << argv[4] << "> ;\n  rdfs:seeAlso <lumaslice-stereo.ttl> .\n";
    std::ostringstream presets;
    presets << kPrefixes;
    // Takes the smaller of the two sizes: a short bank gives fewer presets, and programs beyond
    // kNumPrograms are not asked of the effect.
    const int32_t count = static_cast<int32_t>(stereo.programs.size() < kNumPrograms ? stereo.programs.size() : kNumPrograms);
    for (int32_t n = 0; n < count; ++n) {
        // currentRecord follows the selected program, so the selection has to come first in each
        // turn.
        effect.setProgram(n);
        const ProgramRecord& r = effect.currentRecord();
        // Preset URIs count from 1: program 0 becomes preset 1. Saved sessions may refer to these
        // URIs, so the numbering should stay stable.
        const std::string uri = "<" + lv2uri::preset(n + 1) + ">";
        // The label stands in the manifest as well as in presets.ttl, so a host can list presets
        // by name before it loads their contents.
        manifest << "\n" << uri << "\n  a pset:Preset ;\n  lv2:appliesTo <" << lv2uri::kPlugin
                 << "> ;\n  rdfs:label " << quoted(r.name.text()) << " ;\n  rdfs:seeAlso <presets.ttl> .\n";
        presets << uri << "\n  a pset:Preset ;\n  lv2:appliesTo <" << lv2uri::kPlugin << "> ;\n  rdfs:label "
                << quoted(r.name.text()) << " ;\n  lv2:port ";
        // Lists a value for each control port by symbol, not by index, through the same conversion
        // as the defaults.
        for (uint32_t i = 0; i < kNumControlPorts; ++i)
            presets << (i ? " , " : "") << "[\n    lv2:symbol \"" << kControlPorts[i].symbol << "\" ;\n    pset:value "
                    << number(portValue(kControlPorts[i], r)) << "\n  ]";
        presets << " ;\n" << presetState(r) << " .\n\n";
    }
    // The && stops at the first file that fails, so later ones are not written. The folder must
    // exist already, because opening a stream does not create one.
    const bool ok = writeFile(folder + "/manifest.ttl", manifest.str()) &&
                    writeFile(folder + "/lumaslice-stereo.ttl", plugin(defaults, argv[4])) &&
                    writeFile(folder + "/presets.ttl", presets.str());
    return ok ? 0 : 1;
}
