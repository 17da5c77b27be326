#include <cmath>
#include <cstdio>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/audio_file.h"
#include "tools/lumaslice/commands.h"
#include "tools/lumaslice/demo_loop.h"
#include "tools/lumaslice/host_options.h"
#include "tools/lumaslice/output_file.h"
#include "tools/lumaslice/picture.h"
#include "tools/lumaslice/plugin_settings.h"
#include "tools/lumaslice/progress.h"
#include "tools/lumaslice/render_session.h"
#include "tools/lumaslice/step_model.h"

namespace {

const std::vector<OptionSpec> kRenderOptions = {
    {"input", "FILE", "audio to process (WAV, FLAC, AIFF, Ogg); without it the built-in demo loop"},
    {"output", "FILE", "where to write the result (.wav, .flac, .aif, .ogg); required"},
    {"format", "KIND", "sample format: auto (float WAV, 24-bit FLAC/AIFF), pcm16, pcm24, float"},
    {"out-channels", "N", "write only the first N outputs of the plug-in"},
    {"write-input", "FILE", "also write the input as the plug-in received it (the demo loop, say)"},
    {"png", "FILE", "picture of the render (default: the output's name with .png)"},
    {"no-png", nullptr, "draw no picture"},
    {"png-size", "WxH", "size of the picture in pixels (default 1400x720)"},
    {"rate", "HZ", "sample rate of the demo loop (default 44100); must match an input file"},
    {"demo-bars", "N", "length of the demo loop in bars (default 4)"},
    {"tempo", "BPM", "host tempo (default 120)"},
    {"time-sig", "N/D", "time signature (default 4/4)"},
    {"start", "BEATS", "song position of the first frame in quarter notes (default 0; may be negative)"},
    {"stopped", nullptr, "transport stopped: the song position stands still"},
    {"loop", "A:B", "loop the song position between beats A and B"},
    {"block", "SIZES", "frames per block: N, N,N,... in turn, or random:MIN-MAX[:SEED] (default 512)"},
    {"accumulate", nullptr, "call the accumulating process() instead of processReplacing()"},
    {"program", "N", "program to select before rendering"},
    {"preset", "FILE", "fxp (into the current program) or fxb (all programs) to load first"},
    {"set", "NAME=VALUE", "set a parameter by index or name after the program and preset (repeatable)", true},
    {"pattern", "TEXT", "set lanes of the pattern being played (Lumaslice only; repeatable)", true},
    {"quiet", nullptr, "print nothing on success"},
};

struct Size {
    int width, height;
};

Size parseSize(const std::string& text) {
    auto x = text.find('x');
    if (x == std::string::npos) throw UsageError("--png-size: expected WxH, e.g. 1400x720");
    return {static_cast<int>(parseInteger(text.substr(0, x), "--png-size width", 320, 8000)),
            static_cast<int>(parseInteger(text.substr(x + 1), "--png-size height", 200, 8000))};
}

SampleFormat parseFormat(const std::string& text) {
    if (text == "auto") return SampleFormat::Automatic;
    if (text == "pcm16") return SampleFormat::Pcm16;
    if (text == "pcm24") return SampleFormat::Pcm24;
    if (text == "float") return SampleFormat::Float;
    throw UsageError("--format: '" + text + "' is not auto, pcm16, pcm24 or float");
}

void printHelp(const std::vector<OptionSpec>& specs) {
    std::printf(
        "usage: lumaslice render [--input FILE] --output FILE [options]\n\n"
        "Renders an audio file, or the built-in demo loop, through a VST 2 plug-in as a host would,\n"
        "writes the result and a PNG picture of what happened.\n\noptions:\n");
    printOptions(stdout, specs);
    std::printf("\nParameters (--set): NAME is an index, a parameter name as 'lumaslice info' lists it\n"
                "(case does not matter) or, for Lumaslice: %s.\n\n", parameterAliasesHelp().c_str());
    std::printf("Patterns (--pattern):\n%s", patternSyntaxHelp());
    std::printf("\nHost profiles (--host): %s.\n", HostProfile::namesHelp());
    std::printf(
        "\nexamples:\n"
        "  lumaslice render --output demo.wav --program 3\n"
        "  lumaslice render --input loop.flac --output sliced.wav --tempo 96 --set factor=x2 \\\n"
        "      --pattern \"vol=1x0x 1x0x 1101 1x1x; cut=0.3\" --set filter=lp2\n");
}

std::string fileStem(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

int render(int argc, char** argv) {
    static const std::vector<OptionSpec> specs = joinOptions({&kRenderOptions, &kPluginOptions, &kHostOptions});
    Args args(argc, argv, specs);
    if (args.helpWanted()) {
        printHelp(specs);
        return 0;
    }
    if (!args.positional().empty()) throw UsageError("unexpected argument '" + args.positional()[0] + "'");
    if (!args.has("output")) throw UsageError("--output FILE is required");
    const std::string outputPath = args.text("output");
    checkWritableExtension(outputPath);
    const bool picture = !args.has("no-png");
    const std::string picturePath = args.text("png", withExtension(outputPath, ".png"));
    if (picture) checkPictureExtension(picturePath);
    const Size size = parseSize(args.text("png-size", "1400x720"));
    const SampleFormat format = parseFormat(args.text("format", "auto"));

    Transport transport;
    transport.tempo = args.number("tempo", 120.0, 1.0, 999.0);
    if (args.has("time-sig")) {
        std::string ts = args.text("time-sig");
        auto slash = ts.find('/');
        if (slash == std::string::npos) throw UsageError("--time-sig: expected N/D, e.g. 3/4");
        transport.timeSigNumerator = static_cast<int32_t>(parseInteger(ts.substr(0, slash), "--time-sig", 1, 64));
        transport.timeSigDenominator = static_cast<int32_t>(parseInteger(ts.substr(slash + 1), "--time-sig", 1, 64));
    }
    transport.playing = !args.has("stopped");

    // Input first: its sample rate decides the transport's.
    AudioBuffer input;
    std::string inputName;
    if (args.has("input")) {
        const std::string inputPath = args.text("input");
        refuseOverwrite(inputPath, outputPath);
        if (picture) refuseOverwrite(inputPath, picturePath);
        if (args.has("write-input")) refuseOverwrite(inputPath, args.text("write-input"));
        input = readAudioFile(inputPath);
        if (input.frames() == 0) throw ToolError("'" + inputPath + "' holds no audio frames");
        if (args.has("rate") && args.number("rate", 0, 1, 1e7) != input.sampleRate)
            throw UsageError("--rate differs from the sample rate of '" + inputPath + "' (" +
                             std::to_string(static_cast<long>(input.sampleRate)) + " Hz); no resampling is done");
        if (args.has("demo-bars")) throw UsageError("--demo-bars applies to the demo loop only");
        inputName = fileStem(inputPath);
    } else {
        const double rate = args.number("rate", 44100.0, 8000.0, 768000.0);
        const auto bars = static_cast<int>(args.integer("demo-bars", 4, 1, 256));
        input = makeDemoLoop(rate, transport.tempo, bars, transport.timeSigNumerator * 4 / transport.timeSigDenominator > 0
                                                              ? transport.timeSigNumerator * 4 / transport.timeSigDenominator
                                                              : 4);
        inputName = "demo loop";
    }
    if (picture && sameFile(outputPath, picturePath)) throw UsageError("--png names the audio output itself");
    transport.sampleRate = input.sampleRate;
    transport.start = args.number("start", 0.0, -1e6, 1e6) * transport.samplesPerQuarter();
    if (args.has("loop")) {
        std::string l = args.text("loop");
        auto colon = l.find(':');
        if (colon == std::string::npos) throw UsageError("--loop: expected A:B in beats, e.g. 0:8");
        transport.loopStart = parseNumber(l.substr(0, colon), "--loop", -1e6, 1e6) * transport.samplesPerQuarter();
        transport.loopEnd = parseNumber(l.substr(colon + 1), "--loop", -1e6, 1e6) * transport.samplesPerQuarter();
        if (transport.loopEnd - transport.loopStart < 1.0) throw UsageError("--loop: B must lie after A");
    }
    checkOutputFolder(outputPath);
    if (picture) checkOutputFolder(picturePath);

    const std::string pluginPath = pluginPathFrom(args);
    const HostProfile profile = hostProfileFrom(args);
    PluginInstance plugin(PluginLibrary::open(pluginPath), profile, transport);
    AEffect* e = plugin.effect();
    plugin.setSampleRate(transport.sampleRate);

    RenderOptions options;
    options.transport = transport;
    if (args.has("block")) options.blocks = BlockPlan::parse(args.text("block"));
    options.replacing = !args.has("accumulate");
    if (args.has("program")) {
        auto program = args.integer("program", 0, 0, std::max(0, e->numPrograms - 1));
        if (e->numPrograms <= 0) throw UsageError("the plug-in has no programs");
        plugin.dispatch(effBeginSetProgram);
        plugin.dispatch(effSetProgram, 0, static_cast<intptr_t>(program));
        plugin.dispatch(effEndSetProgram);
    }
    if (args.has("preset")) {
        std::string note = loadPresetFile(plugin, args.text("preset"));
        if (!note.empty()) std::fprintf(stderr, "lumaslice render: note: %s\n", note.c_str());
        if (args.has("program")) plugin.dispatch(effSetProgram, 0, static_cast<intptr_t>(args.integer("program", 0, 0, 1 << 20)));
    }
    for (const std::string& s : args.all("set")) {
        ParameterSetting setting = parseParameterSetting(plugin, s);
        plugin.setParameter(setting.index, setting.value);
    }
    for (const std::string& p : args.all("pattern")) applyPattern(plugin, parsePatternText(p));

    ProgressBar bar("rendering");
    options.progress = [&bar](double done) { bar.update(done); };
    RenderResult result = renderThrough(plugin, input, options);

    const int64_t outChannels = args.integer("out-channels", static_cast<int64_t>(result.output.channels.size()), 1,
                                             static_cast<int64_t>(result.output.channels.size()));
    result.output.channels.resize(static_cast<size_t>(outChannels));

    {
        AtomicOutput out(outputPath);
        writeAudioFile(out.tempPath(), outputPath, result.output, format);
        out.commit();
    }
    if (args.has("write-input")) {
        const std::string dryPath = args.text("write-input");
        checkWritableExtension(dryPath);
        if (sameFile(dryPath, outputPath)) throw UsageError("--write-input names the output itself");
        AtomicOutput dry(dryPath);
        writeAudioFile(dry.tempPath(), dryPath, input, format);
        dry.commit();
    }
    if (picture) {
        PictureData d;
        std::string programName = plugin.programName();
        std::string effectName = plugin.text(effGetEffectName);
        if (effectName.empty()) effectName = fileStem(pluginPath);
        d.title = effectName + (programName.empty() ? "" : "  \xc2\xb7  " + programName) + "  \xc2\xb7  " + inputName;
        char sub[256];
        std::snprintf(sub, sizeof sub, "%.6g BPM  %d/%d  %.0f Hz  %s  block %s  %s  host \"%s\"%s",
                      transport.tempo, transport.timeSigNumerator, transport.timeSigDenominator, transport.sampleRate,
                      transport.playing ? "playing" : "stopped", args.text("block", "512").c_str(),
                      result.usedReplacing ? "replacing" : "accumulating", profile.product.c_str(),
                      profile.timeInfo ? "" : ", no time info");
        d.subtitle = sub;
        d.sampleRate = input.sampleRate;
        d.input = &input.channels[0];
        d.output = &result.output.channels[0];
        d.startPosition = transport.start;
        d.samplesPerQuarter = transport.samplesPerQuarter();
        d.beatsPerBar = transport.timeSigNumerator * 4 / transport.timeSigDenominator;
        if (plugin.isLumaslice() && e->numParams >= kWorkingPatternIndex + 48) {
            d.hasSteps = true;
            d.steps = modelSteps(result.blocks, profile, static_cast<float>(transport.sampleRate),
                                 plugin.getParameter(kFactorIndex));
            for (int lane = 0; lane < 3; ++lane)
                for (int step = 0; step < 16; ++step)
                    d.lanes[static_cast<size_t>(lane)][static_cast<size_t>(step)] =
                        plugin.getParameter(kWorkingPatternIndex + lane * 16 + step);
        }
        AtomicOutput out(picturePath);
        writePicture(out.tempPath(), picturePath, d, size.width, size.height);
        out.commit();
    }
    if (!args.has("quiet")) {
        std::printf("wrote %s (%.2f s, %lld channel%s, %.0f Hz)\n", outputPath.c_str(),
                    static_cast<double>(input.frames()) / input.sampleRate, static_cast<long long>(outChannels),
                    outChannels == 1 ? "" : "s", input.sampleRate);
        if (args.has("write-input")) std::printf("wrote %s (the input)\n", args.text("write-input").c_str());
        if (picture) std::printf("wrote %s\n", picturePath.c_str());
    }
    return 0;
}

}  // namespace

int runRender(int argc, char** argv) {
    return runGuarded(argv[0], [&] { return render(argc, argv); });
}
