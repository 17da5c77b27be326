// Command-line options of the subcommands: a table per command, parsed into
// values by name, with the help text generated from the same table.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// A failure that the tool reports as one line and a non-zero exit.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A mistake in the command line: reported with a hint to --help, exit code 2.
struct UsageError : ToolError {
    using ToolError::ToolError;
};

// An interrupt (SIGINT, SIGTERM) stopped the work: exit status 128 + signal.
struct Interrupted : ToolError {
    explicit Interrupted(int signalNumber) : ToolError("interrupted"), signal(signalNumber) {}
    int signal;
};

struct OptionSpec {
    const char* name;   // without the leading dashes
    const char* value;  // placeholder of the value, or nullptr for a flag
    const char* help;
    bool repeatable = false;
};

class Args {
public:
    // Throws UsageError for unknown options, missing values and repeats.
    Args(int argc, char** argv, std::span<const OptionSpec> specs);

    bool has(const std::string& name) const { return values_.count(name) != 0; }
    std::string text(const std::string& name, const std::string& fallback = {}) const;
    const std::vector<std::string>& all(const std::string& name) const;
    double number(const std::string& name, double fallback, double min, double max) const;
    int64_t integer(const std::string& name, int64_t fallback, int64_t min, int64_t max) const;
    const std::vector<std::string>& positional() const { return positional_; }
    bool helpWanted() const { return help_; }

private:
    std::map<std::string, std::vector<std::string>> values_;
    std::vector<std::string> positional_;
    bool help_ = false;
};

// Option lines and free text, wrapped to 80 columns.
void printOptions(std::FILE* to, std::span<const OptionSpec> specs);
void printWrapped(std::FILE* to, const std::string& text, size_t indent = 0);

// Strict conversions: the whole text must be a number in [min, max].
double parseNumber(const std::string& text, const std::string& what, double min, double max);
int64_t parseInteger(const std::string& text, const std::string& what, int64_t min, int64_t max);

// Runs a command body, turning ToolError into a message and an exit code.
template <typename Body>
int runGuarded(const char* self, Body&& body);

std::string lowerCase(std::string text);

// Implementation of runGuarded.
int reportError(const char* self, const ToolError& error);
int reportUnexpected(const char* self, const std::exception& error);
template <typename Body>
int runGuarded(const char* self, Body&& body) {
    try {
        return body();
    } catch (const ToolError& e) {
        return reportError(self, e);
    } catch (const std::exception& e) {
        return reportUnexpected(self, e);
    }
}
