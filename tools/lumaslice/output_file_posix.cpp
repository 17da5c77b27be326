#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/output_file.h"

AtomicOutput::AtomicOutput(std::string target) : target_(std::move(target)) {
    static std::atomic<int> counter{0};
    auto slash = target_.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string ext;
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) ext = name.substr(dot);
    temp_ = folder + "." + name + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ext;
}

AtomicOutput::~AtomicOutput() {
    if (!committed_) std::remove(temp_.c_str());
}

void AtomicOutput::commit() {
    if (std::rename(temp_.c_str(), target_.c_str()) != 0)
        throw ToolError("cannot move the finished output to '" + target_ + "': " + std::strerror(errno));
    committed_ = true;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void refuseOverwrite(const std::string& input, const std::string& output) {
    if (sameFile(input, output)) throw UsageError("output '" + output + "' is the input file; refusing to overwrite it");
}

std::string withExtension(const std::string& path, const std::string& extension) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) return path.substr(0, dot) + extension;
    return path + extension;
}

bool isTerminal(int fd) { return isatty(fd) == 1; }

void checkOutputFolder(const std::string& path) {
    auto slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw ToolError("cannot write '" + path + "': folder '" + folder + "' does not exist");
    if (access(folder.c_str(), W_OK) != 0) throw ToolError("cannot write '" + path + "': folder '" + folder + "' is not writable");
}
