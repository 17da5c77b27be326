/*
 * Opens a plug-in DLL and finds the folder of the running program. open() checks the file
 * attributes first, to tell a missing path and a folder from a DLL that fails to load, and then
 * wraps the module in a Win32Library, which looks up its entry point while it is being built.
 */
#include <windows.h>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/plugin_library.h"

namespace {

class Win32Library final : public PluginLibrary {
public:
    Win32Library(HMODULE module, std::string path) : module_(module), path_(std::move(path)) {
        entry_ = reinterpret_cast<VstEntryProc>(reinterpret_cast<void*>(GetProcAddress(module_, "VSTPluginMain")));
        // Tried only when the first name is not exported; with neither, entry() returns null. The
        // step through void* avoids compiler warnings about casting between unrelated function
        // types.
        if (!entry_) entry_ = reinterpret_cast<VstEntryProc>(reinterpret_cast<void*>(GetProcAddress(module_, "main")));
    }
    // Kept loaded until the process ends, as on POSIX.
    ~Win32Library() override = default;

    VstEntryProc entry() const override { return entry_; }
    const std::string& path() const override { return path_; }

private:
    HMODULE module_;
    std::string path_;
    VstEntryProc entry_ = nullptr;
};

}  // namespace

std::shared_ptr<PluginLibrary> PluginLibrary::open(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) throw ToolError("plug-in '" + path + "' does not exist");
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw ToolError("plug-in '" + path + "' is a folder, not a DLL");
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) throw ToolError("plug-in '" + path + "' does not load (error " + std::to_string(GetLastError()) + ")");
    return std::make_shared<Win32Library>(module, path);
}

std::string executableFolder() {
    char buffer[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    // A result of MAX_PATH means the path was cut to fit, so it counts as a failure like 0, and
    // the caller gets an empty string.
    if (n == 0 || n >= MAX_PATH) return {};
    std::string exe(buffer, n);
    // Windows paths may hold either separator. The last one is kept, so a file name can be
    // appended directly.
    auto slash = exe.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}
