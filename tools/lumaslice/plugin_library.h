// A loaded plug-in module (shared object or DLL) and its VST 2 entry point.
// One back-end per OS: dlopen on POSIX, LoadLibrary on Windows.
#pragma once

#include <memory>
#include <string>

#include "vst/aeffect.h"

extern "C" {
using VstEntryProc = AEffect*(VSTCALLBACK*)(audioMasterCallback host);
}

class PluginLibrary {
public:
    virtual ~PluginLibrary() = default;
    // The entry "VSTPluginMain", else "main"; null when the module has neither.
    virtual VstEntryProc entry() const = 0;
    virtual const std::string& path() const = 0;

    // Throws ToolError with the loader's own reason when the module does not load.
    static std::shared_ptr<PluginLibrary> open(const std::string& path);
};

// Folder of the running executable, with a trailing separator; empty if unknown.
std::string executableFolder();
