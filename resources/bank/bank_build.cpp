// Build step: the readable factory bank into the bank file the plug-in loads.
// Usage: lumaslice_bank_build <bank.txt> <out.fxb>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "effect/bank_format.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <bank.txt> <out.fxb>\n", argv[0]);
        return 2;
    }
    // Binary mode hands the parser the file's line ends untranslated.
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bankfile::Bank bank;
    std::string error;
    if (!bankfile::parseText(text, bank, error)) {
        std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str() + 4);  // "line N: ..." as "file:N: ..."
        return 1;
    }
    const std::vector<unsigned char> image = bankfile::writeFile(bank);
    // Opened after the text has parsed, so a faulty bank text leaves an existing output file as it
    // was.
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // Flushing brings a late write error to light here; a failed open or write also shows, because
    // the stream stays failed.
    if (!out.flush()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
