// Output files on Windows: both separators, and a rename that may replace.
#include <windows.h>

#include <io.h>

#include <atomic>
#include <string>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/output_file.h"

namespace {

// Accepts either slash, whichever comes last, and gives npos for a bare file name; the path
// functions below all split with it.
size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// The system allocates the text, so it has to go back through LocalFree. Without a text the code
// itself is shown, as in 'error 5'. The trailing line break and full stop are cut because the
// result ends a ToolError message.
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

namespace {
// Atomic because the console handler sets it on one thread while the work reads it on another; 0
// means no interrupt so far.
std::atomic<int> gSignal{0};

// Runs on a thread of its own; an open file cannot be removed there, so the
// work stops at its next check and removes its files as it unwinds.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    // The exchange stores the new number and tells in one step whether one was there before.
    // Ctrl-C becomes 2 and the other two events 15, the numbers of SIGINT and SIGTERM. TRUE keeps
    // the process running; FALSE passes the event on to the default handler, which ends it.
    if (gSignal.exchange(event == CTRL_C_EVENT ? 2 : 15) != 0) return FALSE;  // a second one ends the tool
    return TRUE;
}
}  // namespace

void installInterruptHandling() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

bool interruptArrived() { return gSignal.load() != 0; }

void throwIfInterrupted() {
    if (const int signal = gSignal.load()) throw Interrupted(signal);
}

// Only the name is made here, not the file. slot_ keeps its -1, since no handler on this platform
// needs to find the name. The process id and the counter keep names apart between runs and within
// one.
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
    // Windows refuses to delete a file that is still open without delete sharing, so the writer
    // must be closed before this object goes away.
    if (!committed_) DeleteFileA(temp_.c_str());
}

void AtomicOutput::commit() {
    throwIfInterrupted();
    // Write-through makes the call return only once the move has reached the disk. If it fails,
    // committed_ stays false and the destructor still removes the temporary file.
    if (!MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw ToolError("cannot move the finished output to '" + target_ + "': " + systemMessage(GetLastError()));
    committed_ = true;
}

bool sameFile(const std::string& a, const std::string& b) {
    auto identity = [](const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
        // Asking for no access rights is enough to query a file's identity, and the backup flag
        // lets the same call open folders.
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

int terminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // The window's edges are inclusive, hence the 1: columns 0 to 119 make 120. The call fails
    // when stderr is redirected, and then 80 is used.
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

void checkOutputFolder(const std::string& path) {
    auto slash = lastSeparator(path);
    // A root keeps its separator: 'C:\a.png' gives 'C:\', because 'C:' alone would mean the
    // current folder of that drive. 'C:\out\a.png' gives 'C:\out'.
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 || (slash == 2 && path[1] == ':') ? slash + 1 : slash);
    DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw ToolError("cannot write '" + path + "': folder '" + folder + "' does not exist");
    if (attributes & FILE_ATTRIBUTE_READONLY) throw ToolError("cannot write '" + path + "': folder '" + folder + "' is read-only");
}
