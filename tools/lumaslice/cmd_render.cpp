// lumaslice render: an input (a file or the demo loop) through a plug-in as
// a host plays it, streamed block by block into the output files and the
// picture. The stages: the request, the transport, the input, the plug-in's
// set-up, the outputs, the render itself and the picture.
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "editor/formatters.h"
#include "engine/step_smoothing.h"
#include "tools/lumaslice/args.h"
#include "tools/lumaslice/audio_file.h"
#include "tools/lumaslice/commands.h"
#include "tools/lumaslice/demo_loop.h"
#include "tools/lumaslice/host_options.h"
#include "tools/lumaslice/lumaslice_layout.h"
#include "tools/lumaslice/output_file.h"
#include "tools/lumaslice/picture.h"
#include "tools/lumaslice/plugin_settings.h"
#include "tools/lumaslice/progress.h"
#include "tools/lumaslice/render_session.h"
#include "tools/lumaslice/step_model.h"

namespace {

// A row with nullptr in second place is a bare flag, read with has(); the trailing true marks
// --set and --pattern, which may be given more than once and are read with all(). render() joins
// these rows with the plug-in and host options before parsing.
const std::vector<OptionSpec> kRenderOptions = {
    {"input", "FILE", "audio to process (WAV, FLAC, AIFF, Ogg); default: the demo loop"},
    {"output", "FILE", "the result (.wav, .flac, .aif, .ogg); required"},
    {"format", "KIND", "auto (float WAV, 24-bit FLAC/AIFF), pcm16, pcm24, float"},
    {"out-channels", "N", "write only the first N outputs of the plug-in"},
    {"write-input", "FILE", "also write the input as the plug-in received it"},
    {"png", "FILE", "picture of the render (default: the output's name, .png)"},
    {"no-png", nullptr, "draw no picture"},
    {"png-size", "WxH", "size of the picture in pixels (default 1400x720)"},
    {"rate", "HZ", "rate of the demo loop (default 44100); must match an input"},
    {"demo-bars", "N", "length of the demo loop in bars (default 4)"},
    {"tempo", "BPM", "host tempo (default 120)"},
    {"time-sig", "N/D", "time signature (default 4/4)"},
    {"start", "BEATS", "song position of the first frame in quarter notes"},
    {"stopped", nullptr, "transport stopped: the song position stands still"},
    {"loop", "A:B", "loop the song position between beats A and B"},
    {"block", "SIZES", "frames per block: N, N,N,... or random:MIN-MAX[:SEED]"},
    {"accumulate", nullptr, "call process() instead of processReplacing()"},
    {"program", "N", "program to select first, counted from 0 as VST 2 does"},
    {"preset", "FILE", "fxp (current program) or fxb (all programs) to load"},
    {"set", "NAME=VALUE", "set a parameter after program and preset (repeatable)", true},
    {"force", nullptr, "let --set go outside a parameter's range of 0 to 1"},
    {"pattern", "TEXT", "lanes of the pattern being played (Lumaslice; repeatable)", true},
    {"quiet", nullptr, "print nothing on success"},
};

// Only labels the picture's subtitle when --block is absent. The render itself then uses the block
// plan that RenderOptions starts with, so the two have to agree or the subtitle misreports the
// block size.
constexpr int kDefaultBlock = 512;
// At 120 BPM and 44100 Hz a quarter note is 22050 samples, so the limit is about 2.2e10 samples,
// which a double still holds with fractions to spare.
constexpr double kLongestBeats = 1e6;  // --start and --loop, either side of 0

struct Size {
    int width, height;
};

// Splits at the first lower-case x, so "1400x720" gives 1400 and 720 while "1400X720" is refused.
// The width may run from 320 to 8000 pixels, the height from 200 to 8000.
Size parseSize(const std::string& text) {
    auto x = text.find('x');
    if (x == std::string::npos) throw UsageError("--png-size: expected WxH, e.g. 1400x720");
    return {static_cast<int>(parseInteger(text.substr(0, x), "--png-size width", 320, 8000)),
            static_cast<int>(parseInteger(text.substr(x + 1), "--png-size height", 200, 8000))};
}

// The match is exact, case included. requestFrom() passes "auto" when the option is absent, so
// leaving it out and writing auto come to the same.
SampleFormat parseFormat(const std::string& text) {
    if (text == "auto") return SampleFormat::Automatic;
    if (text == "pcm16") return SampleFormat::Pcm16;
    if (text == "pcm24") return SampleFormat::Pcm24;
    if (text == "float") return SampleFormat::Float;
    throw UsageError("--format: '" + text + "' is not auto, pcm16, pcm24 or float");
}

// Takes the joined list rather than kRenderOptions, so the plug-in and host options show up too.
// Aliases, pattern syntax and host names come from the modules that parse them, which keeps this
// text in step with what is accepted.
void printHelp(const std::vector<OptionSpec>& specs) {
    std::printf(
        "usage: lumaslice render [PLUGIN] [--input FILE] --output FILE [options]\n\n"
        "Renders an audio file, or the built-in demo loop, through a VST 2 plug-in\n"
        "as a host would, and writes the result and a PNG picture of what happened.\n"
        "Files stream through in blocks, so memory does not grow with their length.\n"
        "Progress shows on standard error when it is a terminal, as sox shows it.\n"
        "An output appears under its name only when complete. Ctrl-C (or SIGTERM)\n"
        "removes the unfinished files and exits with 130 (143), the status a shell\n"
        "gives a command ended by that signal.\n\n"
        "options:\n");
    printOptions(stdout, specs);
    std::printf("\n");
    printWrapped(stdout, "Parameters (--set): NAME is an index, a parameter name as 'lumaslice info' lists it (any case) "
                         "or, for Lumaslice: " + parameterAliasesHelp() +
                         ". VALUE lies in 0 to 1, the range of every VST 2 parameter (--force goes beyond).");
    std::printf("\nPatterns (--pattern):\n");
    printWrapped(stdout, patternSyntaxHelp(), 2);
    std::printf("\n");
    printWrapped(stdout, std::string("Host profiles (--host): ") + HostProfile::namesHelp() + ".");
    std::printf(
        "\nLumaslice's load errors go to standard error, not to a box (see --dialogs);\n"
        "a foreign plug-in's message boxes cannot be held back.\n"
        "\nexamples:\n"
        "  lumaslice render --output demo.wav --program 3\n"
        "  lumaslice render --input loop.flac --output sliced.wav --tempo 96 \\\n"
        "      --set factor=x2 --set filter=lp2 \\\n"
        "      --pattern \"vol=1x0x 1x0x 1101 1x1x; cut=0.3\"\n");
}

// Cuts at the first dot, not the last: "takes/loop.v2.wav" becomes "loop", and a name that begins
// with a dot becomes empty. Both kinds of slash count as separators on every platform. The result
// is used for titles only, never to build a path.
std::string fileStem(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// What the command line asks for, checked before anything is loaded.
struct Request {
    std::string outputPath;
    // Empty unless --write-input is given; render() then opens no second audio file.
    std::optional<std::string> dryPath;
    // Empty means --no-png, and render() then skips the step trackers and the drawing.
    std::optional<std::string> picturePath;
    Size size{};
    // Shared by the result and the --write-input file, so requestFrom() checks it against both
    // extensions.
    SampleFormat format = SampleFormat::Automatic;
};

Request requestFrom(const Args& args) {
    if (args.positional().size() > 1) throw UsageError("unexpected argument '" + args.positional()[1] + "'");
    if (!args.positional().empty()) throw UsageError("unexpected argument '" + args.positional()[0] + "'");
    if (!args.has("output")) throw UsageError("--output FILE is required");
    Request r;
    r.outputPath = args.text("output");
    r.format = parseFormat(args.text("format", "auto"));
    // A bad extension or a format that does not suit it is refused here, before the input and the
    // plug-in are loaded.
    checkWritableExtension(r.outputPath);
    checkSampleFormat(r.outputPath, r.format);
    if (args.has("write-input")) {
        r.dryPath = args.text("write-input");
        checkWritableExtension(*r.dryPath);
        checkSampleFormat(*r.dryPath, r.format);
        // The plain comparison of the two texts catches equal names even when neither file exists
        // yet.
        if (sameFile(*r.dryPath, r.outputPath) || *r.dryPath == r.outputPath)
            throw UsageError("--write-input names the output itself");
    }
    // --no-png wins over --png: the name given there is then not even read.
    if (!args.has("no-png")) {
        // Without --png, an output of sliced.wav gives sliced.png beside it.
        r.picturePath = args.text("png", withExtension(r.outputPath, ".png"));
        checkPictureExtension(*r.picturePath);
        if (sameFile(r.outputPath, *r.picturePath) || *r.picturePath == r.outputPath)
            throw UsageError("--png names the audio output itself");
    }
    // Parsed even with --no-png, because render() lays out the plot area from it in either case.
    r.size = parseSize(args.text("png-size", "1400x720"));
    return r;
}

// Sets only what needs no sample rate. It has to run before openInput(), which builds the demo
// loop from the tempo and the bar length; placeTransport() fills in the rest afterwards.
Transport transportFrom(const Args& args) {
    Transport t;
    t.tempo = args.number("tempo", 120.0, 1.0, 999.0);
    // Without the option the defaults of Transport stay in place. "3/4" sets the numerator to 3
    // and the denominator to 4.
    if (args.has("time-sig")) {
        std::string ts = args.text("time-sig");
        auto slash = ts.find('/');
        if (slash == std::string::npos) throw UsageError("--time-sig: expected N/D, e.g. 3/4");
        t.timeSigNumerator = static_cast<int32_t>(parseInteger(ts.substr(0, slash), "--time-sig", 1, 64));
        t.timeSigDenominator = static_cast<int32_t>(parseInteger(ts.substr(slash + 1), "--time-sig", 1, 64));
    }
    t.playing = !args.has("stopped");
    return t;
}

// The song position in samples, once the input has given the sample rate.
void placeTransport(const Args& args, Transport& t, double sampleRate) {
    // Has to come first, since the conversions below from beats to samples depend on the rate.
    t.sampleRate = sampleRate;
    // Negative beats are allowed and start the song before its zero point. At 120 BPM and 44100
    // Hz, --start 4 becomes 88200 samples.
    t.start = args.number("start", 0.0, -kLongestBeats, kLongestBeats) * t.samplesPerQuarter();
    if (args.has("loop")) {
        std::string l = args.text("loop");
        auto colon = l.find(':');
        if (colon == std::string::npos) throw UsageError("--loop: expected A:B in beats, e.g. 0:8");
        t.loopStart = parseNumber(l.substr(0, colon), "--loop", -kLongestBeats, kLongestBeats) * t.samplesPerQuarter();
        t.loopEnd = parseNumber(l.substr(colon + 1), "--loop", -kLongestBeats, kLongestBeats) * t.samplesPerQuarter();
        // The test is in samples, so it refuses a loop that is reversed, empty or shorter than one
        // sample. With 22050 samples to the quarter, 0:8 spans 176400 samples and passes, while
        // 0:0.00001 spans about 0.2 and does not.
        if (t.loopEnd - t.loopStart < 1.0) throw UsageError("--loop: B must lie after A");
    }
}

struct Input {
    // Stays empty when a file is read. It is declared before the source, so the source is
    // destroyed first.
    AudioBuffer demo;  // the demo loop, made in memory
    std::unique_ptr<AudioSource> source;
    std::string name;
};

// Yields either an opened file or a demo loop behind the same AudioSource interface, so the rest
// of the render need not know which it got. The sample rate of that source becomes the rate of the
// whole render.
Input openInput(const Args& args, const Request& r, const Transport& t) {
    Input in;
    if (args.has("input")) {
        const std::string path = args.text("input");
        // The input is compared with each file about to be written before anything is created,
        // since a render streams from the input while it writes.
        refuseOverwrite(path, r.outputPath);
        if (r.picturePath) refuseOverwrite(path, *r.picturePath);
        if (r.dryPath) refuseOverwrite(path, *r.dryPath);
        if (args.has("demo-bars")) throw UsageError("--demo-bars applies to the demo loop only");
        in.source = openAudioFile(path);
        // An empty input stops here; the progress display later divides by the frame count.
        if (in.source->frames() <= 0) throw ToolError("'" + path + "' holds no audio frames");
        // For a file, --rate changes nothing and only states what the user expects: 44100 with a
        // 48000 Hz file is an error. The comparison is exact.
        if (args.has("rate") && args.number("rate", 0, 1, 1e7) != in.source->sampleRate())
            throw UsageError("--rate differs from the sample rate of '" + path + "' (" +
                             std::to_string(static_cast<long>(in.source->sampleRate())) + " Hz); no resampling is done");
        in.name = fileStem(path);
    } else {
        const double rate = args.number("rate", 44100.0, 8000.0, 768000.0);
        const auto bars = static_cast<int>(args.integer("demo-bars", 4, 1, 256));
        // The defaults ask for 4 bars of 4 quarter notes at 120 BPM, which is 16 quarters or 8
        // seconds. Tempo and time signature therefore change the length of the loop in frames.
        in.demo = makeDemoLoop(rate, t.tempo, bars, t.quartersPerBar());
        in.source = std::make_unique<MemorySource>(in.demo);
        in.name = "demo loop";
    }
    return in;
}

// Program, preset, --set and --pattern; returns which of the last two
// changed the program, for the picture's title.
std::string setUpPlugin(const Args& args, PluginInstance& plugin) {
    // The order decides who wins. A preset loaded after --set would overwrite the values just set,
    // so program and preset come first and the single parameters last.
    AEffect* e = plugin.effect();
    if (args.has("program")) {
        // Checked first, because with no programs the upper limit below would be negative.
        if (e->numPrograms <= 0) throw UsageError("the plug-in has no programs");
        const auto program = args.integer("program", 0, 0, e->numPrograms - 1);
        // The begin and end calls bracket the change, as VST 2 hosts do around a program switch.
        plugin.dispatch(effBeginSetProgram);
        plugin.dispatch(effSetProgram, 0, static_cast<intptr_t>(program));
        plugin.dispatch(effEndSetProgram);
    }
    if (args.has("preset")) {
        std::string note = loadPresetFile(plugin, args.text("preset"));
        if (!note.empty()) std::fprintf(stderr, "lumaslice render: note: %s\n", note.c_str());
        // A bank can bring its own choice of current program, so the one asked for is selected
        // again. The wide limit does no harm here: the number already passed the check against
        // numPrograms above.
        if (args.has("program")) plugin.dispatch(effSetProgram, 0, static_cast<intptr_t>(args.integer("program", 0, 0, 1 << 20)));
    }
    // Each setting is parsed just before it is applied, so the plug-in already holds the earlier
    // ones, and a later setting of the same parameter replaces the earlier.
    for (const std::string& s : args.all("set")) {
        const ParameterSetting setting = parseParameterSetting(plugin, s, args.has("force"));
        plugin.setParameter(setting.index, setting.value);
    }
    // Applied after --set, so a pattern has the last word on a step that both of them touch.
    for (const std::string& p : args.all("pattern")) applyPattern(plugin, parsePatternText(p));
    // Gives "--set", "--pattern", "--set and --pattern" or an empty text; with the empty one
    // titleOf() leaves the remark out.
    std::string changed;
    if (!args.all("set").empty()) changed = "--set";
    if (!args.all("pattern").empty()) changed += std::string(changed.empty() ? "" : " and ") + "--pattern";
    return changed;
}

// One output file: written under a temporary name, moved into place when complete.
struct OutputFile {
    // The sink needs the temporary path, so file has to be constructed first; the order of the
    // members below sees to that, not the order written here.
    OutputFile(const std::string& path, int32_t channels, double rate, SampleFormat format)
        : file(path), sink(createAudioFile(file.tempPath(), path, channels, rate, format)) {}
    // The sink has to complete its file before commit() moves it. When a render throws, this is
    // not reached and the final name is left alone.
    void finish() {
        sink->finish();
        file.commit();
    }
    AtomicOutput file;  // declared first: the sink closes before the file is removed
    std::unique_ptr<AudioSink> sink;
};

// patternOf() reads parameters by Lumaslice's own indices, which would mean something else in a
// foreign plug-in. The count makes sure that the whole working pattern lies within the parameters
// the plug-in has.
bool drawsSteps(PluginInstance& plugin) {
    return plugin.isOurs() && plugin.effect()->numParams >= layout::kWorkingPattern + layout::kPatternValues;
}

using Lanes = std::array<std::array<float, layout::kPatternSteps>, layout::kPatternLanes>;

// Reads the live parameters, so program, preset, --set and --pattern all show in it once
// setUpPlugin() has run. The first index is the lane, the second the step.
Lanes patternOf(PluginInstance& plugin) {
    Lanes lanes{};
    for (int32_t lane = 0; lane < layout::kPatternLanes; ++lane)
        for (int32_t step = 0; step < layout::kPatternSteps; ++step)
            lanes[static_cast<size_t>(lane)][static_cast<size_t>(step)] = plugin.getParameter(layout::stepIndex(lane, step));
    return lanes;
}

// What each step aims for: the volume lane as it stands, cutoff and
// resonance scaled by their knobs as the engine does.
Lanes targetsOf(const Lanes& pattern, float cutoffKnob, float resonanceKnob) {
    // The copy keeps lane 0, the volume, as it is; the loop overwrites lanes 1 and 2.
    Lanes targets = pattern;
    for (size_t step = 0; step < layout::kPatternSteps; ++step) {
        // A fresh object for each step, so no glide carries over and the target depends on this
        // step and the two knobs alone.
        StepGlides glides;
        glides.glideFilter(pattern[1][step], cutoffKnob, pattern[2][step], resonanceKnob);
        targets[1][step] = glides.cutoffTarget;
        targets[2][step] = glides.resonanceTarget;
    }
    return targets;
}

// The knobs as the editor's STATUS panel shows them.
std::string knobSettings(PluginInstance& plugin) {
    // Ties a label to a parameter and to the editor's formatter for it, so the picture and the
    // editor word a value alike.
    struct Shown {
        const char* label;
        int32_t index;
        void (*format)(float, char*);
    };
    const Shown shown[] = {{"mix", layout::kMix, formatMixRatio},          {"vsmooth", layout::kVolumeSmooth, formatMilliseconds},
                           {"fsmooth", layout::kFilterSmooth, formatMilliseconds}, {"length", layout::kFactor, formatFactor},
                           {"shuffle", layout::kShuffle, formatPercent},   {"cutoff", layout::kCutoff, formatPercent},
                           {"resonance", layout::kResonance, formatPercent}, {"filter", layout::kFilterMode, formatFilterMode}};
    std::string line;
    for (const Shown& s : shown) {
        // The formatters get no buffer size, so their text has to fit. The zero fill makes the
        // line well-formed even if one writes nothing.
        char text[256] = {};
        s.format(plugin.getParameter(s.index), text);
        line += (line.empty() ? "" : "   ") + std::string(s.label) + " " + text;
    }
    // The Stereo edition's filter switch, as the plug-in itself shows it.
    if (plugin.isStereoEdition()) line += "   filter-on " + plugin.paramDisplay(layout::kFilterOn);
    return line;
}

// Builds effect, program and input with a middle dot between them. An effect that gives no name is
// called by its file's stem, and the program part drops out when there is nothing to say about it.
std::string titleOf(PluginInstance& plugin, const std::string& pluginPath, const std::string& changedBy, const std::string& inputName) {
    std::string effectName = plugin.text(effGetEffectName);
    if (effectName.empty()) effectName = fileStem(pluginPath);
    std::string program = plugin.programName();
    // Counted from 1 here but from 0 on the command line: --program 3 appears as "#4". A plug-in
    // with a single program gets no number.
    if (plugin.effect()->numPrograms > 1)
        program = "#" + std::to_string(plugin.dispatch(effGetProgram) + 1) + (program.empty() ? "" : " " + program);
    if (!changedBy.empty()) program += " (changed by " + changedBy + ")";
    // The two escaped bytes are the middle dot in UTF-8.
    const char* dot = "  \xc2\xb7  ";
    return effectName + (program.empty() ? "" : dot + program) + dot + inputName;
}

// What the picture says besides the audio: titles, knobs, time and pattern.
PictureData pictureOf(const Args& args, PluginInstance& plugin, const std::string& pluginPath, const std::string& changedBy,
                      const std::string& inputName, const Transport& transport, const HostProfile& profile,
                      const RenderResult& result, bool steps) {
    // Called after the render, because the subtitle needs its result. The knobs and the pattern
    // are thus read as the plug-in holds them at the end.
    PictureData d;
    d.title = titleOf(plugin, pluginPath, changedBy, inputName);
    char sub[256];
    // A long --block list or host name is cut at the buffer's end instead of overrunning it. The
    // word "replacing" or "accumulating" comes from the result, so it tells which call was used
    // and not merely which was asked for.
    std::snprintf(sub, sizeof sub, "%.6g BPM  %d/%d  %.0f Hz  %s  block %s  %s  host \"%s\"%s", transport.tempo,
                  transport.timeSigNumerator, transport.timeSigDenominator, transport.sampleRate,
                  transport.playing ? "playing" : "stopped", args.text("block", std::to_string(kDefaultBlock)).c_str(),
                  result.usedReplacing ? "replacing" : "accumulating", profile.product.c_str(),
                  profile.timeInfo ? "" : ", no time info");
    d.subtitle = sub;
    d.sampleRate = transport.sampleRate;
    d.startPosition = transport.start;
    d.samplesPerQuarter = transport.samplesPerQuarter();
    d.beatsPerBar = transport.quartersPerBar();
    // Goes with stereoOutput in render(), which adds the right channel to the envelope; the two
    // conditions have to change together.
    if (plugin.isStereoEdition() && plugin.effect()->numOutputs > 1) d.outputLabel = "output L+R";
    if (steps) {
        d.settings = knobSettings(plugin);
        d.pattern = patternOf(plugin);
        // The index of the length factor itself serves as the number of beats that one pattern
        // covers.
        d.beatsPerPattern = stepclock::factorIndexOf(plugin.getParameter(layout::kFactor));
    }
    return d;
}

// Everything that can fail cheaply comes first: the command line, then the input, then the
// plug-in. Output files are created only after all of these have succeeded.
int render(int argc, char** argv) {
    // Static, so the joined list is built once and outlives the Args made from it.
    static const std::vector<OptionSpec> specs = joinOptions({&kRenderOptions, &kPluginOptions, &kHostOptions});
    Args args(argc, argv, specs);
    if (args.helpWanted()) {
        printHelp(specs);
        return 0;
    }
    // Installed before the first temporary file exists, so an interrupt can be answered by
    // unwinding, which removes them.
    installInterruptHandling();
    const Request request = requestFrom(args);
    Transport transport = transportFrom(args);
    RenderOptions options;
    if (args.has("block")) options.blocks = BlockPlan::parse(args.text("block"));
    options.replacing = !args.has("accumulate");
    const HostProfile profile = hostProfileFrom(args);

    ProgressBar bar;
    bar.stage("loading the input");
    Input input = openInput(args, request, transport);
    // The source decides the sample rate, so the song position can be placed only now. The options
    // take their copy afterwards, or start and loop would be missing from it.
    placeTransport(args, transport, input.source->sampleRate());
    options.transport = transport;
    // A folder that cannot take the files is reported before the plug-in loads, not after a long
    // render.
    checkOutputFolder(request.outputPath);
    if (request.picturePath) checkOutputFolder(*request.picturePath);
    if (request.dryPath) checkOutputFolder(*request.dryPath);

    bar.stage("loading the plug-in");
    const std::string pluginPath = pluginPathFrom(args);
    PluginInstance plugin(PluginLibrary::open(pluginPath), profile, transport);
    // The rate is set before programs and parameters, so the set-up already runs at the rate of
    // the render.
    plugin.setSampleRate(transport.sampleRate);
    const std::string changedBy = setUpPlugin(args, plugin);
    const int32_t numOut = plugin.effect()->numOutputs;
    // All outputs are written by default, and the plug-in's count is also the upper limit: with
    // two outputs, 1 and 2 are accepted.
    const auto outChannels = static_cast<int32_t>(args.integer("out-channels", numOut, 1, std::max(1, numOut)));
    // An interrupt during loading takes effect here, before any output file is begun.
    throwIfInterrupted();

    const int64_t frames = input.source->frames();
    const bool steps = drawsSteps(plugin);
    // The width of the plot sets how finely the track gathers the audio, so the layout has to be
    // known before the first block, long before the drawing.
    const PlotArea plot = plotArea(request.size.width, request.size.height, steps);
    PictureTrack track(static_cast<int>(plot.width), frames);
    // At most one of the two is filled: the exact one for the Stereo edition, the other for the
    // classic one. Both stay empty for a foreign plug-in or without a picture.
    std::optional<StepTracker> stepTracker;
    std::optional<ExactStepTracker> exactTracker;
    if (steps && request.picturePath) {
        // Read before processing starts, so the targets are those of the finished set-up.
        const Lanes targets = targetsOf(patternOf(plugin), plugin.getParameter(layout::kCutoff), plugin.getParameter(layout::kResonance));
        track.setStepValues(targets);
        const float rate = static_cast<float>(transport.sampleRate);
        const float factor = plugin.getParameter(layout::kFactor), shuffle = plugin.getParameter(layout::kShuffle);
        if (plugin.isStereoEdition()) exactTracker.emplace(profile, transport.tempo, rate, factor, shuffle);
        else stepTracker.emplace(profile, transport.tempo, rate, factor, shuffle);
    }
    // The Stereo edition's right channel joins the output envelope.
    const bool stereoOutput = plugin.isStereoEdition();

    OutputFile output(request.outputPath, outChannels, transport.sampleRate, request.format);
    std::optional<OutputFile> dry;
    // Has the channel count of the input, not of the plug-in, and shares rate and format with the
    // result.
    if (request.dryPath) dry.emplace(*request.dryPath, input.source->channels(), transport.sampleRate, request.format);
    // Runs once for each block. It captures by reference, so everything it uses has to live until
    // renderThrough() returns.
    options.onBlock = [&](const BlockView& b) {
        output.sink->write(b.output, b.frames);
        if (dry) dry->sink->write(b.input, b.frames);
        if (request.picturePath) {
            // The picture follows the first input and first output channel only; a null pointer
            // says that there is no second one to add.
            track.addAudio(b.frame, b.frames, b.input[0], b.output[0], stereoOutput && b.outputChannels > 1 ? b.output[1] : nullptr);
            // The trackers move on with each block, so they have to see the blocks in order and
            // without gaps.
            if (stepTracker) track.addSteps(b.frame, b.frames, stepTracker->advance(b.time, b.frames));
            if (exactTracker) track.addSteps(b.frame, b.frames, exactTracker->advance(b.time, b.frames));
        }
        // Counts the block just done: with 1000 frames in all, a block of 488 that starts at 512
        // brings the bar to 1.0.
        bar.update("processing and writing", static_cast<double>(b.frame + b.frames) / static_cast<double>(frames));
        // Throwing leaves through renderThrough() and destroys the OutputFiles uncommitted, so no
        // half-written result appears under the final name.
        throwIfInterrupted();
    };
    const RenderResult result = renderThrough(plugin, *input.source, options);
    bar.stage("finishing the files");
    // The audio is committed before the drawing starts, so a picture that fails does not cost the
    // finished render.
    output.finish();
    if (dry) dry->finish();

    if (request.picturePath) {
        bar.stage("drawing the picture");
        PictureData d = pictureOf(args, plugin, pluginPath, changedBy, input.name, transport, profile, result, steps);
        // The picture data only points to the track, which is declared further out and so outlives
        // it.
        d.track = &track;
        AtomicOutput out(*request.picturePath);
        writePicture(out.tempPath(), *request.picturePath, d, request.size.width, request.size.height);
        out.commit();
    }
    bar.finish();
    if (!args.has("quiet")) {
        // The duration comes from the input's frame count: 176400 frames at 44100 Hz print as 4.00
        // s.
        std::printf("wrote %s (%.2f s, %d channel%s, %.0f Hz)\n", request.outputPath.c_str(),
                    static_cast<double>(frames) / transport.sampleRate, outChannels, outChannels == 1 ? "" : "s",
                    transport.sampleRate);
        if (request.dryPath) std::printf("wrote %s (the input)\n", request.dryPath->c_str());
        if (request.picturePath) std::printf("wrote %s\n", request.picturePath->c_str());
    }
    return 0;
}

}  // namespace

// render() reports failure by throwing, so its files and the plug-in are already cleaned up by
// unwinding when runGuarded() deals with the error.
int runRender(int argc, char** argv) {
    return runGuarded(argv[0], [&] { return render(argc, argv); });
}
