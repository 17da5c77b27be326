// Outputs are written to a temporary file beside the target and renamed over
// it only when complete, so a failed run leaves the old file as it was.
#pragma once

#include <string>

#include "tools/lumaslice/args.h"

class AtomicOutput {
public:
    explicit AtomicOutput(std::string target);
    ~AtomicOutput();  // removes the temporary file unless committed
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    const std::string& tempPath() const { return temp_; }
    const std::string& target() const { return target_; }
    void commit();  // throws ToolError

private:
    std::string target_;
    std::string temp_;
    bool committed_ = false;
    int slot_ = -1;  // where the interrupt handler finds the temporary file
};

// True when both names lead to the same existing file (links and ./ included).
bool sameFile(const std::string& a, const std::string& b);
// Throws UsageError when `output` would overwrite `input`.
void refuseOverwrite(const std::string& input, const std::string& output);
// Replaces the extension of `path` (or appends one).
std::string withExtension(const std::string& path, const std::string& extension);
bool isTerminal(int fd);
// Width of the terminal on stderr in columns (80 when unknown).
int terminalColumns();
// Throws ToolError when the folder that would hold `path` does not exist.
void checkOutputFolder(const std::string& path);

// Ctrl-C and termination: the handler removes every temporary file of an
// unfinished AtomicOutput at once (a second interrupt ends the tool at
// once), and the work stops at its next check with exit status 128 + signal
// (130 for SIGINT, 143 for SIGTERM), as shells report a killed command.
void installInterruptHandling();
// Throws Interrupted when an interrupt has arrived.
void throwIfInterrupted();
bool interruptArrived();
