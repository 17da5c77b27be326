/*
 * Names a hidden temporary file for each output, moves it onto the target on commit and lets a
 * signal handler delete what is unfinished. Each AtomicOutput puts its temporary name into a
 * global slot table that the handler walks; the handler also stores the signal number, which
 * throwIfInterrupted turns into an exception in normal code. Callers write to tempPath() and then
 * call commit(); destruction without a commit deletes the file.
 */
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/output_file.h"

namespace {

// Temporary files the signal handler removes: fixed slots, so that the
// handler touches no allocator and no lock.
constexpr int kTempSlots = 8;
constexpr size_t kTempPathBytes = 4096;
struct TempSlot {
    std::atomic<bool> used{false};
    char path[kTempPathBytes];
};
TempSlot gTempSlots[kTempSlots];
volatile sig_atomic_t gSignal = 0;

int registerTemp(const std::string& path) {
    // The terminating zero needs a byte too, so the longest name that fits has 4095 bytes. With -1
    // the output still works, but the handler doesn't know its file and only the destructor
    // removes it.
    if (path.size() >= kTempPathBytes) return -1;
    for (int i = 0; i < kTempSlots; ++i) {
        TempSlot& slot = gTempSlots[i];
        if (slot.used.load()) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        // Set only after the copy, because the handler may run at any moment and unlinks the path
        // of each slot marked used.
        slot.used.store(true);
        return i;
    }
    return -1;
}

void releaseTemp(int slot) {
    if (slot >= 0) gTempSlots[slot].used.store(false);
}

extern "C" void onInterrupt(int signal) {
    gSignal = signal;
    for (TempSlot& slot : gTempSlots)
        if (slot.used.load()) unlink(slot.path);
}

}  // namespace

void installInterruptHandling() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // One interrupt stops the work cleanly; a second one ends the tool at once.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool interruptArrived() { return gSignal != 0; }

void throwIfInterrupted() {
    if (gSignal != 0) throw Interrupted(gSignal);
}

AtomicOutput::AtomicOutput(std::string target) : target_(std::move(target)) {
    static std::atomic<int> counter{0};
    auto slash = target_.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string ext;
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) ext = name.substr(dot);
    // Staying in the target's folder keeps the rename within one directory. In process 1234 a
    // first output 'out/a.wav' gets 'out/.a.wav.tmp-1234-0.wav'.
    temp_ = folder + "." + name + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ext;
    slot_ = registerTemp(temp_);
}

AtomicOutput::~AtomicOutput() {
    // The file goes before its slot does, so an interrupt between the two still finds the name.
    if (!committed_) std::remove(temp_.c_str());
    releaseTemp(slot_);
}

void AtomicOutput::commit() {
    // After an interrupt the handler has already unlinked the file; checking first reports the
    // interrupt instead of a failed rename.
    throwIfInterrupted();
    if (std::rename(temp_.c_str(), target_.c_str()) != 0)
        throw ToolError("cannot move the finished output to '" + target_ + "': " + std::strerror(errno));
    committed_ = true;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    // A name that can't be looked up counts as different, so an output that doesn't exist yet is
    // accepted.
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void refuseOverwrite(const std::string& input, const std::string& output) {
    if (sameFile(input, output)) throw UsageError("output '" + output + "' is the input file; refusing to overwrite it");
}

std::string withExtension(const std::string& path, const std::string& extension) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // A dot in a folder name is no extension: 'a.b/c' with '.png' gives 'a.b/c.png'.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) return path.substr(0, dot) + extension;
    return path + extension;
}

bool isTerminal(int fd) { return isatty(fd) == 1; }

int terminalColumns() {
    struct winsize size {};
    if (ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

void checkOutputFolder(const std::string& path) {
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw ToolError("cannot write '" + path + "': folder '" + folder + "' does not exist");
    if (access(folder.c_str(), W_OK) != 0) throw ToolError("cannot write '" + path + "': folder '" + folder + "' is not writable");
}
