#include "tools/lumaslice/host_options.h"

#include <sys/stat.h>

const std::vector<OptionSpec> kPluginOptions = {
    {"plugin", "PATH", "VST 2 plug-in to load (default: Lumaslice.so of this build)"},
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
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}
}  // namespace

std::string pluginPathFrom(const Args& args) {
    if (args.has("plugin")) return args.text("plugin");
    std::string beside = executableFolder() + kPluginFileName;
    if (exists(beside)) return beside;
#ifdef LUMASLICE_BUILD_PLUGIN
    if (exists(LUMASLICE_BUILD_PLUGIN)) return LUMASLICE_BUILD_PLUGIN;
#endif
    throw ToolError(std::string("no ") + kPluginFileName + " found beside the tool or in the build; give one with --plugin PATH");
}

HostProfile hostProfileFrom(const Args& args) {
    HostProfile p = HostProfile::named(args.text("host", "default"));
    if (args.has("host-product")) p.product = args.text("host-product");
    if (args.has("host-version")) p.vstVersion = static_cast<int32_t>(args.integer("host-version", 2400, 0, 100000));
    if (args.has("no-time-info")) p.timeInfo = false;
    if (args.has("no-tempo-at")) p.tempoAt = false;
    for (const std::string& s : args.all("host-cando")) {
        auto eq = s.find('=');
        if (eq == std::string::npos || eq == 0) throw UsageError("--host-cando '" + s + "': expected NAME=yes|no|unknown");
        std::string answer = lowerCase(s.substr(eq + 1));
        int32_t v = answer == "yes" ? 1 : answer == "no" ? -1 : answer == "unknown" ? 0 : 2;
        if (v == 2) throw UsageError("--host-cando '" + s + "': the answer must be yes, no or unknown");
        p.canDo[s.substr(0, eq)] = v;
    }
    return p;
}

std::vector<OptionSpec> joinOptions(std::initializer_list<const std::vector<OptionSpec>*> lists) {
    std::vector<OptionSpec> all;
    for (const auto* l : lists) all.insert(all.end(), l->begin(), l->end());
    return all;
}
