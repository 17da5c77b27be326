// lumaslice bank: the readable bank text to a bank file and back, so that the
// factory bank is written as text and a bank a host saved can be diffed.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "effect/bank_format.h"
#include "tools/lumaslice/args.h"
#include "tools/lumaslice/commands.h"

namespace {

// One table serves all the subcommands, so bankCommand itself refuses --output where it does not
// apply.
const std::vector<OptionSpec> kBankOptions = {
    {"output", "FILE", "dump: write the text to FILE instead of standard output"},
};

// Binary mode keeps the bytes as they are; on Windows text mode would change line ends and damage
// a bank file.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeWhole(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Flushing first brings out errors that buffering would hide. A failed open is caught here
    // too, because the stream then stays in its failed state and the write does nothing.
    if (!out.flush()) throw ToolError("cannot write " + path);
}

bool endsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    // The length test comes first because the subtraction would wrap for a text shorter than the
    // tail. Case matters: "A.FXP" does not end with ".fxp".
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Parses the text completely before the output is opened, so a mistake in the text leaves an
// existing output file untouched.
int build(const std::string& textPath, const std::string& outPath) {
    bankfile::Bank bank;
    std::string error;
    if (!bankfile::parseText(readWhole(textPath), bank, error)) throw ToolError(textPath + ": " + error);
    // The .fxp extension turns a bank of one program into a program file. It does not work the
    // other way: text that already describes a program file stays one under any extension.
    if (endsWith(outPath, ".fxp") && !bank.isProgramFile) {
        if (bank.programs.size() != 1) throw ToolError("a program file (.fxp) holds one program");
        bank.isProgramFile = true;
    }
    const std::vector<unsigned char> image = bankfile::writeFile(bank);
    writeWhole(outPath, image.data(), image.size());
    return 0;
}

// An empty outPath means standard output.
int dump(const std::string& path, const std::string& outPath) {
    const std::string bytes = readWhole(path);
    bankfile::Bank bank;
    std::string error;
    if (!bankfile::readFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), bank, error))
        throw ToolError(path + ": " + error);
    const std::string text = bankfile::printText(bank);
    // fwrite takes the text with its length, so percent signs or zero bytes in it are printed as
    // they are.
    if (outPath.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
    else writeWhole(outPath, text.data(), text.size());
    return 0;
}

// A classic bank or program file as Lumaslice Stereo's: hosts load an .fxb
// only into the plug-in whose ID it carries.
int convert(const std::string& inPath, const std::string& outPath) {
    const std::string bytes = readWhole(inPath);
    bankfile::Bank bank;
    std::string error;
    if (!bankfile::readFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), bank, error))
        throw ToolError(inPath + ": " + error);
    // A file that already carries the Stereo ID is accepted as well. Any other ID is refused
    // before outPath is touched.
    if (bank.fxId != bankfile::kLumasliceId && bank.fxId != bankfile::kStereoId)
        throw ToolError(inPath + ": not a Lumaslice bank");
    const std::vector<unsigned char> image = bankfile::writeFile(bankfile::toStereo(bank));
    writeWhole(outPath, image.data(), image.size());
    return 0;
}

// The first positional word selects the subcommand. Wrong usage throws UsageError, while failures
// with files or their contents come out of the subcommands as ToolError.
int bankCommand(int argc, char** argv) {
    Args args(argc, argv, kBankOptions);
    if (args.helpWanted()) {
        std::printf("usage: lumaslice bank build <bank.txt> <out.fxb|out.fxp>\n"
                    "       lumaslice bank dump <file.fxb|file.fxp> [--output FILE]\n"
                    "       lumaslice bank stereo <classic.fxb|classic.fxp> <out.fxb|out.fxp>\n\n"
                    "build turns the readable bank text (docs/bank-format.md) into a bank or program\n"
                    "file; dump prints a bank or program file, or its chunk form, as that text;\n"
                    "stereo converts a Lumaslice bank or program into one a host loads into\n"
                    "Lumaslice Stereo.\n\n"
                    "options:\n");
        printOptions(stdout, kBankOptions);
        return 0;
    }
    const std::vector<std::string>& words = args.positional();
    if (words.empty()) throw UsageError("build, dump or stereo?");
    if (words[0] == "build") {
        // The count includes the subcommand itself, so 3 means two paths. It has to be checked
        // before words[1] and words[2] are used.
        if (words.size() != 3) throw UsageError("bank build needs <bank.txt> <out.fxb>");
        if (args.has("output")) throw UsageError("--output belongs to dump");
        return build(words[1], words[2]);
    }
    if (words[0] == "stereo") {
        if (words.size() != 3) throw UsageError("bank stereo needs <classic.fxb> <out.fxb>");
        if (args.has("output")) throw UsageError("--output belongs to dump");
        return convert(words[1], words[2]);
    }
    if (words[0] == "dump") {
        if (words.size() != 2) throw UsageError("bank dump needs one file");
        return dump(words[1], args.text("output"));
    }
    throw UsageError("unknown bank command '" + words[0] + "'");
}

}  // namespace

// The lambda covers argument parsing as well, so exceptions from any stage pass through
// runGuarded.
int runBank(int argc, char** argv) {
    return runGuarded(argv[0], [&] { return bankCommand(argc, argv); });
}
