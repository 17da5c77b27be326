/*
 * Parses a command line against a table of options, hands the values out by name, prints wrapped
 * help and turns exceptions into messages and exit codes. The constructor stores values as raw
 * text; a number is converted and checked when it is asked for, so a bad one is reported at that
 * point and not during parsing. Mistakes are thrown as UsageError, which reportError tells apart
 * by type to choose the exit code. Both parsing and reading values therefore belong inside the
 * body given to runGuarded.
 */
#include "tools/lumaslice/args.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

Args::Args(int argc, char** argv, std::span<const OptionSpec> specs) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Besides everything after "--", an empty argument, a lone "-" and a dash followed by a
        // non-letter count as positional, so "-5" can be passed as a plain value. The cast is
        // needed because isalpha is undefined for negative char values.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || (arg[1] != '-' && !std::isalpha(static_cast<unsigned char>(arg[1])))) {
            positional_.push_back(arg);
            continue;
        }
        // Just the first "--" is swallowed; a second one is caught by the test above and kept as
        // positional.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Parsing goes on after a help request, so a later unknown option still throws.
        if (arg == "--help" || arg == "-h") {
            help_ = true;
            continue;
        }
        // What gets here with a single dash starts with a letter, and -h is the one short option
        // there is.
        if (arg[1] != '-') throw UsageError("unknown option '" + arg + "'");
        std::string name = arg.substr(2);
        std::string value;
        bool inlineValue = false;
        // Splits at the first '=', so "--name=a=b" has the value "a=b". "--name=" gives an empty
        // value, and the next argument is not used up.
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        const OptionSpec* option = nullptr;
        for (const OptionSpec& s : specs)
            if (name == s.name) option = &s;
        if (!option) throw UsageError("unknown option '--" + name + "'");
        if (option->value) {
            if (!inlineValue) {
                if (i + 1 >= argc) throw UsageError("option '--" + name + "' needs a value (" + option->value + ")");
                // The next argument is taken as it stands, even with a leading dash, so an option
                // can be given "-3" or a text that looks like another option.
                value = argv[++i];
            }
        } else if (inlineValue) {
            throw UsageError("option '--" + name + "' takes no value");
        }
        // A flag is stored as one empty string, which makes has() true for it. Each stored name
        // thus has at least one entry; text() relies on that when it takes the last.
        auto& slot = values_[name];
        if (!slot.empty() && !option->repeatable) throw UsageError("option '--" + name + "' given twice");
        slot.push_back(value);
    }
}

// A repeated option gives its last value. A flag that was given yields an empty string, not the
// fallback.
std::string Args::text(const std::string& name, const std::string& fallback) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second.back();
}

// The result refers into this object, or to a shared empty list for an absent option, so it must
// not be used after the Args is gone.
const std::vector<std::string>& Args::all(const std::string& name) const {
    static const std::vector<std::string> none;
    auto it = values_.find(name);
    return it == values_.end() ? none : it->second;
}

// The limits apply to what the user typed; the fallback is returned unchecked and may lie outside
// them, for instance to mark an option as absent.
double Args::number(const std::string& name, double fallback, double min, double max) const {
    return has(name) ? parseNumber(text(name), "--" + name, min, max) : fallback;
}

int64_t Args::integer(const std::string& name, int64_t fallback, int64_t min, int64_t max) const {
    return has(name) ? parseInteger(text(name), "--" + name, min, max) : fallback;
}

namespace {
constexpr size_t kHelpColumns = 80;  // help fits a classic terminal
constexpr int kOptionColumn = 26;

// Words of `text` in lines of at most `width` characters.
std::vector<std::string> wrapWords(const std::string& text, size_t width) {
    // Starts with one empty line, so even empty text gives a lines[0], which printOptions reads
    // without a check.
    std::vector<std::string> lines(1);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        // The 1 is the space before the word. With a width of 10, "output folder" would need 6 + 1
        // + 6 = 13 and is broken. A word longer than the width gets a line of its own and is not
        // split.
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width) lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
        at = end + 1;
    }
    return lines;
}
}  // namespace

void printOptions(std::FILE* to, std::span<const OptionSpec> specs) {
    // Two spaces, the option column and one space make 29, which leaves 51 columns for the help
    // text.
    const size_t indent = 2 + kOptionColumn + 1;
    const auto print = [&](const std::string& left, const std::string& help) {
        const std::vector<std::string> lines = wrapWords(help, kHelpColumns - indent);
        // An option of up to 26 characters shares the line with its help; a longer one stands
        // alone and the help starts below it, in the same column as the others.
        if (left.size() > kOptionColumn) std::fprintf(to, "  %s\n%*s%s\n", left.c_str(), static_cast<int>(indent), "", lines[0].c_str());
        else std::fprintf(to, "  %-*s %s\n", kOptionColumn, left.c_str(), lines[0].c_str());
        for (size_t i = 1; i < lines.size(); ++i) std::fprintf(to, "%*s%s\n", static_cast<int>(indent), "", lines[i].c_str());
    };
    for (const OptionSpec& s : specs) {
        std::string left = std::string("--") + s.name;
        if (s.value) left += std::string(" ") + s.value;
        print(left, s.help);
    }
    // Added by hand because the constructor handles --help itself, without a table entry.
    print("--help", "show this help");
}

void printWrapped(std::FILE* to, const std::string& text, size_t indent) {
    // The indent must stay below 80: the subtraction is unsigned and would wrap to a huge width.
    for (const std::string& line : wrapWords(text, kHelpColumns - indent))
        std::fprintf(to, "%*s%s\n", static_cast<int>(indent), "", line.c_str());
}

double parseNumber(const std::string& text, const std::string& what, double min, double max) {
    // A successful strtod leaves errno as it was, so an old ERANGE would otherwise be taken for a
    // failure of this call.
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The end pointer must have reached the terminator, so "12x" is refused. Empty text needs its
    // own test, since there the pointer is at the terminator already. strtod also accepts "nan"
    // and "inf"; a NaN would slip through the range test below, as both comparisons are false for
    // it.
    if (text.empty() || *end != 0 || errno == ERANGE || !std::isfinite(v))
        throw UsageError(what + ": '" + text + "' is not a number");
    if (v < min || v > max) {
        char range[96];
        std::snprintf(range, sizeof range, "%g to %g", min, max);
        throw UsageError(what + ": " + text + " is out of range (" + range + ")");
    }
    return v;
}

int64_t parseInteger(const std::string& text, const std::string& what, int64_t min, int64_t max) {
    errno = 0;
    char* end = nullptr;
    // With base 10 fixed, "010" is ten, while "0x10" and "1.5" stop at the second character and
    // are refused.
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || errno == ERANGE) throw UsageError(what + ": '" + text + "' is not a whole number");
    if (v < min || v > max)
        throw UsageError(what + ": " + text + " is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
    return v;
}

std::string lowerCase(std::string text) {
    // The cast keeps bytes above 127 from reaching tolower as negative values, for which it is
    // undefined.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Interrupted and UsageError both derive from ToolError, so the type is tested at run time; any
// other ToolError ends with 1.
int reportError(const char* self, const ToolError& error) {
    if (const auto* interrupt = dynamic_cast<const Interrupted*>(&error)) {
        std::fprintf(stderr, "\n%s: interrupted; unfinished files removed\n", self);
        // The shell convention for death by signal: SIGINT, 2, gives 130. Nothing is deleted here,
        // so the removal the message speaks of has to happen before the exception arrives.
        return 128 + interrupt->signal;
    }
    std::fprintf(stderr, "%s: error: %s\n", self, error.what());
    if (dynamic_cast<const UsageError*>(&error)) {
        std::fprintf(stderr, "(see '%s --help')\n", self);
        return 2;
    }
    return 1;
}

// Gives the same status as a plain ToolError, so a calling script cannot tell the two apart.
int reportUnexpected(const char* self, const std::exception& error) {
    std::fprintf(stderr, "%s: error: %s\n", self, error.what());
    return 1;
}
