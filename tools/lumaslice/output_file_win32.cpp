// Output files on Windows: both separators, and a rename that may replace.
#include <windows.h>

#include <io.h>

#include <atomic>
#include <string>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/output_file.h"

namespace {

size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string systemMessage(DWORD code) {
    char* text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n && text ? std::string(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) message.pop_back();
    return message;
}

}  // namespace

AtomicOutput::AtomicOutput(std::string target) : target_(std::move(target)) {
    static std::atomic<int> counter{0};
    auto slash = lastSeparator(target_);
    std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string ext;
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) ext = name.substr(dot);
    temp_ = folder + "." + name + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) + ext;
}

AtomicOutput::~AtomicOutput() {
    if (!committed_) DeleteFileA(temp_.c_str());
}

void AtomicOutput::commit() {
    if (!MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw ToolError("cannot move the finished output to '" + target_ + "': " + systemMessage(GetLastError()));
    committed_ = true;
}

bool sameFile(const std::string& a, const std::string& b) {
    auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        bool ok = GetFileInformationByHandle(h, &info) != 0;
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    if (!identity(a, ia) || !identity(b, ib)) return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

void refuseOverwrite(const std::string& input, const std::string& output) {
    if (sameFile(input, output)) throw UsageError("output '" + output + "' is the input file; refusing to overwrite it");
}

std::string withExtension(const std::string& path, const std::string& extension) {
    auto slash = lastSeparator(path);
    auto dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) return path.substr(0, dot) + extension;
    return path + extension;
}

bool isTerminal(int fd) { return _isatty(fd) != 0; }

void checkOutputFolder(const std::string& path) {
    auto slash = lastSeparator(path);
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 || (slash == 2 && path[1] == ':') ? slash + 1 : slash);
    DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw ToolError("cannot write '" + path + "': folder '" + folder + "' does not exist");
    if (attributes & FILE_ATTRIBUTE_READONLY) throw ToolError("cannot write '" + path + "': folder '" + folder + "' is read-only");
}
