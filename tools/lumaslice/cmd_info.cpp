/*
 * Loads a VST 2 plug-in and prints what it says about itself, either as a full listing or as a
 * short version report. Both commands parse their options, find the plug-in's path, open it as a
 * PluginInstance, and then combine fields of its AEffect with answers to dispatched opcodes. The
 * small text helpers turn raw numbers into readable words and keep values they do not know
 * visible. The version report also succeeds when no plug-in is found, unless one was asked for by
 * name.
 */
#include <cstdio>
#include <cstdlib>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/commands.h"
#include "tools/lumaslice/host_options.h"

namespace {

const std::vector<OptionSpec> kInfoOptions = {
    {"all-params", nullptr, "list every parameter (default: the first 64 and a count of the rest)"},
    {"no-programs", nullptr, "do not list the programs"},
};

// Lists the names of the set flags, separated by spaces. Bits without a name follow as one hex
// number, so HasEditor, CanReplacing and an unnamed 0x400 give "HasEditor CanReplacing +0x400".
std::string flagsText(int32_t flags) {
    struct Flag {
        int32_t bit;
        const char* name;
    };
    constexpr Flag kFlags[] = {{effFlagsHasEditor, "HasEditor"},       {effFlagsHasClip, "HasClip"},
                               {effFlagsHasVu, "HasVu"},               {effFlagsCanMono, "CanMono"},
                               {effFlagsCanReplacing, "CanReplacing"}, {effFlagsProgramChunks, "ProgramChunks"},
                               {effFlagsIsSynth, "IsSynth"},           {effFlagsNoSoundInStop, "NoSoundInStop"},
                               {effFlagsCanDoubleReplacing, "CanDoubleReplacing"}};
    std::string s;
    int32_t known = 0;
    for (const Flag& f : kFlags) {
        // Collected for every table entry, set or not, so that what remains after the loop is
        // exactly the bits without a name.
        known |= f.bit;
        if (flags & f.bit) s += (s.empty() ? "" : " ") + std::string(f.name);
    }
    if (flags & ~known) s += (s.empty() ? "" : " ") + std::string("+0x") + [&] {
        char b[16];
        std::snprintf(b, sizeof b, "%x", static_cast<unsigned>(flags & ~known));
        return std::string(b);
    }();
    return s.empty() ? "none" : s;
}

// The category number is the index into the table, so the order of the names matters and the 12
// below must match their count.
const char* categoryText(intptr_t c) {
    constexpr const char* kNames[] = {"unknown",    "effect",           "synth",           "analysis",
                                      "mastering",  "spacializer",      "room fx",         "surround fx",
                                      "restoration", "offline process", "shell",           "generator"};
    return c >= 0 && c < 12 ? kNames[c] : "out of range";
}

// VST 2 versions are usually major * 1000 + minor * 100 + patch * 10 (1000 is 1.0.0).
std::string versionText(int32_t v) {
    // Too small for the scheme, so the number is printed as it is: 7 gives "7". From 1000 on the
    // digits are split, 1234 becoming 1.2.3; the last digit is not shown.
    if (v < 1000) return std::to_string(v);
    char b[32];
    std::snprintf(b, sizeof b, "%d.%d.%d", v / 1000, v / 100 % 10, v / 10 % 10);
    return b;
}

// canDo answers have three states, and 0 means that the plug-in does not know the question.
const char* canDoText(intptr_t a) { return a > 0 ? "yes" : a < 0 ? "no" : "don't know"; }

int info(int argc, char** argv) {
    static const std::vector<OptionSpec> specs = joinOptions({&kInfoOptions, &kPluginOptions, &kHostOptions});
    Args args(argc, argv, specs);
    if (args.helpWanted()) {
        std::printf("usage: lumaslice info [PLUGIN | --plugin PATH] [options]\n\n"
                    "Prints what a VST 2 plug-in announces: its descriptor, flags, unique ID,\n"
                    "vendor and product, its parameters with names, labels and displays,\n"
                    "and its programs.\n\n"
                    "options:\n");
        printOptions(stdout, specs);
        return 0;
    }
    if (!args.positional().empty()) throw UsageError("unexpected argument '" + args.positional()[0] + "'");
    const std::string path = pluginPathFrom(args);
    PluginInstance plugin(PluginLibrary::open(path), hostProfileFrom(args));
    AEffect* e = plugin.effect();

    std::printf("plug-in      %s\n", path.c_str());
    std::printf("name         %s\n", plugin.text(effGetEffectName).c_str());
    std::printf("vendor       %s\n", plugin.text(effGetVendorString).c_str());
    std::printf("product      %s\n", plugin.text(effGetProductString).c_str());
    std::printf("unique ID    %s (0x%08x)\n", fourCharText(e->uniqueID).c_str(), static_cast<unsigned>(e->uniqueID));
    std::printf("version      %d  vendor version %ld  VST version %ld\n", e->version,
                static_cast<long>(plugin.dispatch(effGetVendorVersion)), static_cast<long>(plugin.dispatch(effGetVstVersion)));
    std::printf("category     %s\n", categoryText(plugin.dispatch(effGetPlugCategory)));
    std::printf("inputs       %d\noutputs      %d\n", e->numInputs, e->numOutputs);
    std::printf("flags        %s\n", flagsText(e->flags).c_str());
    std::printf("latency      %d samples\n", e->initialDelay);
    std::printf("tail         %ld samples\n", static_cast<long>(plugin.dispatch(effGetTailSize)));
    std::printf("entry points process %s, processReplacing %s, processDoubleReplacing %s\n", e->process ? "yes" : "no",
                e->processReplacing ? "yes" : "no", e->processDoubleReplacing ? "yes" : "no");
    if (e->flags & effFlagsHasEditor) {
        // Some editors build their window to answer the size and fail without a display.
        const char* display = std::getenv("DISPLAY");
        // The plug-in answers by storing a pointer to its own rectangle, so r is not freed here.
        // Both the result and the pointer are checked before r is used.
        ERect* r = nullptr;
        if (!display || !*display)
            std::printf("editor       yes (no display to ask its size)\n");
        else if (plugin.dispatch(effEditGetRect, 0, 0, &r) && r)
            std::printf("editor       %d x %d\n", r->right - r->left, r->bottom - r->top);
        else
            std::printf("editor       yes (size known once open)\n");
    }
    const char* probes[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "receiveVstTimeInfo", "bypass",
                            "offline"};
    std::printf("canDo       ");
    // The dispatcher takes its pointer argument as non-const, hence the cast for a string literal.
    for (const char* p : probes)
        std::printf(" %s=%s", p, canDoText(plugin.dispatch(effCanDo, 0, 0, const_cast<char*>(p))));
    std::printf("\n");

    std::printf("\nparameters   %d\n", e->numParams);
    // A plug-in with 200 parameters shows 64 and a line saying that 136 more exist.
    const int32_t shown = args.has("all-params") ? e->numParams : std::min(e->numParams, 64);
    std::printf("  %5s  %-16s %-16s %-10s %s\n", "index", "name", "display", "label", "value");
    for (int32_t i = 0; i < shown; ++i)
        std::printf("  %5d  %-16s %-16s %-10s %.6g\n", i, plugin.paramName(i).c_str(), plugin.paramDisplay(i).c_str(),
                    plugin.paramLabel(i).c_str(), static_cast<double>(plugin.getParameter(i)));
    if (shown < e->numParams) std::printf("  ... %d more (--all-params lists them)\n", e->numParams - shown);

    if (!args.has("no-programs")) {
        std::printf("\nprograms     %d (current %ld)\n", e->numPrograms, static_cast<long>(plugin.dispatch(effGetProgram)));
        for (int32_t p = 0; p < e->numPrograms; ++p) {
            // Much larger than the 24 characters VST 2 allows for a program name, for plug-ins
            // that write more. The last byte is set to 0 below in case the text comes back without
            // an end.
            char name[256] = {};
            std::string text;
            if (plugin.dispatch(effGetProgramNameIndexed, p, -1, name)) {
                name[255] = 0;
                text = name;
            } else {
                // Older plug-ins name only the current program.
                intptr_t current = plugin.dispatch(effGetProgram);
                plugin.dispatch(effSetProgram, 0, p);
                text = plugin.programName();
                plugin.dispatch(effSetProgram, 0, current);
            }
            std::printf("  %5d  %s\n", p, text.c_str());
        }
    }
    return 0;
}

int version(int argc, char** argv) {
    static const std::vector<OptionSpec> specs = joinOptions({&kPluginOptions});
    // "--version PLUGIN" names the plug-in without --plugin.
    std::string pluginOption = "--plugin";
    std::vector<char*> words = {argv[0]};
    // A first argument without a dash is taken as the plug-in: "--version foo.so" is parsed as
    // "--version --plugin foo.so".
    if (argc > 1 && argv[1][0] != '-') words.push_back(pluginOption.data());
    for (int i = 1; i < argc; ++i) words.push_back(argv[i]);
    Args args(static_cast<int>(words.size()), words.data(), specs);
    if (args.helpWanted()) {
        std::printf("usage: lumaslice --version [PLUGIN | --plugin PATH]\n\n"
                    "Prints the version of the tool and of the plug-in it would load.\n");
        return 0;
    }
    // Printed before the search for a plug-in, so that the tool's version appears even when none
    // is found.
    std::printf("lumaslice %s\n", LUMASLICE_TOOL_VERSION);
    std::string path;
    try {
        path = pluginPathFrom(args);
    } catch (const ToolError& e) {
        // A plug-in named by the user must be found, so its error goes on to the caller. Without
        // the option, finding none is a normal result and returns 0.
        if (args.has("plugin")) throw;
        std::printf("plug-in   none found (%s)\n", e.what());
        return 0;
    }
    // Outside the try block, so a plug-in that is found but fails to load is an error. The host
    // profile is fixed because this command accepts no host options.
    PluginInstance plugin(PluginLibrary::open(path), HostProfile::named("default"));
    const AEffect* e = plugin.effect();
    std::string name = plugin.text(effGetEffectName);
    // Falls back from the effect name to the product name and then to the file name, so
    // "/usr/lib/vst/foo.so" shows as "foo.so".
    if (name.empty()) name = plugin.text(effGetProductString);
    if (name.empty()) {
        const auto slash = path.find_last_of("/\\");
        name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    std::printf("plug-in   %s %s (%s, version %d, vendor version %ld, VST %ld)\n  from    %s\n", name.c_str(),
                versionText(e->version).c_str(), fourCharText(e->uniqueID).c_str(), e->version, static_cast<long>(plugin.dispatch(effGetVendorVersion)),
                static_cast<long>(plugin.dispatch(effGetVstVersion)), path.c_str());
    return 0;
}

}  // namespace

int runVersion(int argc, char** argv) {
    return runGuarded(argv[0], [&] { return version(argc, argv); });
}

int runInfo(int argc, char** argv) {
    return runGuarded(argv[0], [&] { return info(argc, argv); });
}
