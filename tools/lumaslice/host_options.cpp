/*
 * Turns parsed command-line options into the two things a plug-in command needs: the path of the
 * plug-in and the profile of the host to imitate. pluginPathFrom also changes this process's
 * environment, so it has to be called before the plug-in is loaded and reads those variables.
 * hostProfileFrom touches no shared state; it starts from a named profile and lays the single
 * options over it.
 */
#include "tools/lumaslice/host_options.h"

#include <sys/stat.h>

#include <cstdlib>

#include "tools/lumaslice/output_file.h"

const std::vector<OptionSpec> kPluginOptions = {
    {"plugin", "PATH", "VST 2 plug-in (default: Lumaslice of this build); the plug-in may also be the first argument"},
    {"dialogs", nullptr, "let Lumaslice show its load-error boxes; without it they go to standard error "
                         "(a foreign plug-in's boxes cannot be held back)"},
};

const std::vector<OptionSpec> kHostOptions = {
    {"host", "PROFILE", "host to pretend to be: default, buzz, tempo-only, bare"},
    {"host-product", "TEXT", "product string the host reports (\"\" for none)"},
    {"host-cando", "NAME=ANSWER", "answer to canDo NAME: yes, no or unknown (repeatable)", true},
    {"host-version", "N", "VST version the host reports (0 = a very old host)"},
    {"no-time-info", nullptr, "answer no time information"},
    {"no-tempo-at", nullptr, "answer 0 to tempoAt"},
};

namespace {
#if defined(_WIN32)
constexpr const char* kPluginFileName = "Lumaslice.dll";
#else
constexpr const char* kPluginFileName = "Lumaslice.so";
#endif

bool exists(const std::string& path) {
    // Any entry that stat can reach counts, folders included.
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

void setVariable(const char* name, const std::string& value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    // The 1 overwrites a value already in the environment.
    setenv(name, value.c_str(), 1);
#endif
}

std::string locatePlugin(const Args& args) {
    // A path given by the user is returned unchecked, so a wrong one does not fall back to another
    // plug-in.
    if (args.has("plugin")) return args.text("plugin");
    // Joined without a separator, so executableFolder() has to supply the trailing one.
    std::string beside = executableFolder() + kPluginFileName;
    if (exists(beside)) return beside;
#ifdef LUMASLICE_BUILD_PLUGIN
    if (exists(LUMASLICE_BUILD_PLUGIN)) return LUMASLICE_BUILD_PLUGIN;
#endif
    throw ToolError(std::string("no ") + kPluginFileName + " found beside the tool or in the build; give one with --plugin PATH");
}
}  // namespace

void holdDialogsBack(const Args& args) {
    // With --dialogs the variable is not cleared, so a value inherited from the environment stays
    // in force.
    if (!args.has("dialogs")) setVariable("LUMASLICE_NO_DIALOGS", "1");
}

std::string pluginPathFrom(const Args& args) {
    const std::string path = locatePlugin(args);
    holdDialogsBack(args);
#if defined(LUMASLICE_BUILD_PLUGIN) && defined(LUMASLICE_BUILD_SETTINGS)
    // The plug-in of the build reads its bank folder from the setting file
    // the build wrote, as an installed one reads the user's. A setting folder
    // chosen in the environment (as the test suites do) is left as it is.
    const char* chosen = std::getenv("XDG_CONFIG_HOME");
    // sameFile limits this to the build's own plug-in, however its path was spelled; an empty
    // XDG_CONFIG_HOME counts as unset.
    if ((!chosen || !*chosen) && sameFile(path, LUMASLICE_BUILD_PLUGIN) && exists(LUMASLICE_BUILD_SETTINGS)) {
        setVariable("XDG_CONFIG_HOME", LUMASLICE_BUILD_SETTINGS);
        // XDG_CONFIG_DIRS is the fallback search list, so it is redirected too, or system-wide
        // settings could still be found.
        setVariable("XDG_CONFIG_DIRS", LUMASLICE_BUILD_SETTINGS);
    }
#endif
    return path;
}

HostProfile hostProfileFrom(const Args& args) {
    HostProfile p = HostProfile::named(args.text("host", "default"));
    // Tested with has() because an empty string is a valid answer here, distinct from the option
    // being absent.
    if (args.has("host-product")) p.product = args.text("host-product");
    if (args.has("host-version")) p.vstVersion = static_cast<int32_t>(args.integer("host-version", 2400, 0, 100000));
    if (args.has("no-time-info")) p.timeInfo = false;
    if (args.has("no-tempo-at")) p.tempoAt = false;
    for (const std::string& s : args.all("host-cando")) {
        // Splits at the first '=', so "sendVstEvents=no" sets canDo["sendVstEvents"] to -1. A
        // missing '=' or an empty name is a usage error.
        auto eq = s.find('=');
        if (eq == std::string::npos || eq == 0) throw UsageError("--host-cando '" + s + "': expected NAME=yes|no|unknown");
        std::string answer = lowerCase(s.substr(eq + 1));
        // 2 only marks an unrecognised answer and is rejected below, before it can reach the
        // profile.
        int32_t v = answer == "yes" ? 1 : answer == "no" ? -1 : answer == "unknown" ? 0 : 2;
        if (v == 2) throw UsageError("--host-cando '" + s + "': the answer must be yes, no or unknown");
        p.canDo[s.substr(0, eq)] = v;
    }
    return p;
}

std::vector<OptionSpec> joinOptions(std::initializer_list<const std::vector<OptionSpec>*> lists) {
    std::vector<OptionSpec> all;
    // Copies the entries in the order given; the pointers are dereferenced unchecked and must not
    // be null.
    for (const auto* l : lists) all.insert(all.end(), l->begin(), l->end());
    return all;
}
