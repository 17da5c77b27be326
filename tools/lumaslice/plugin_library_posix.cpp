/*
 * Opens a plug-in's shared object and finds the folder of the running program. open() rules out a
 * missing path and a folder with stat, so those cases get messages of their own, then loads the
 * module and hands its handle to a PosixLibrary, which looks up the entry point once, while it is
 * being built.
 */
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/plugin_library.h"

namespace {

class PosixLibrary final : public PluginLibrary {
public:
    PosixLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {
        entry_ = reinterpret_cast<VstEntryProc>(dlsym(handle_, "VSTPluginMain"));
        // The older export name is tried only when the first is missing. With neither, entry_
        // stays null, and the object is still built, so callers must test entry().
        if (!entry_) entry_ = reinterpret_cast<VstEntryProc>(dlsym(handle_, "main"));
    }
    // The module stays mapped until the process ends: plug-ins leave threads,
    // atexit handlers and X11 callbacks behind that would run into unmapped code.
    ~PosixLibrary() override = default;

    VstEntryProc entry() const override { return entry_; }
    const std::string& path() const override { return path_; }

private:
    void* handle_;
    std::string path_;
    VstEntryProc entry_ = nullptr;
};

}  // namespace

std::shared_ptr<PluginLibrary> PluginLibrary::open(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) throw ToolError("plug-in '" + path + "' does not exist");
    if (S_ISDIR(st.st_mode)) throw ToolError("plug-in '" + path + "' is a folder, not a shared object");
    // dlopen searches the library path for names without a slash.
    std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every function here, so a missing symbol fails this call and not a later
    // one in mid-render. RTLD_LOCAL keeps the plug-in's symbols out of the lookups of modules
    // loaded later.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw ToolError("plug-in '" + path + "' does not load: " + (why ? why : "unknown reason"));
    }
    return std::make_shared<PosixLibrary>(handle, path);
}

std::string executableFolder() {
    char buffer[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the length comes from its result.
    std::string exe(buffer, static_cast<size_t>(n));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}
