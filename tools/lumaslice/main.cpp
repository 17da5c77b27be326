#include <cstdio>
#include <cstring>
#include <string>

#include "tools/lumaslice/commands.h"

namespace {

struct Command {
    const char* name;
    const char* help;
    int (*entry)(int, char**);
};

#define LUMASLICE_COMMAND_ENTRY(name, help, entry) Command{name, help, entry},
constexpr Command kCommands[] = {LUMASLICE_COMMANDS(LUMASLICE_COMMAND_ENTRY)};
#undef LUMASLICE_COMMAND_ENTRY

void printUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: lumaslice <command> [options]\n"
                 "       lumaslice <command> --help\n\ncommands:\n");
    for (const Command& c : kCommands) std::fprintf(to, "  %-10s %s\n", c.name, c.help);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const char* name = argv[1];
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 || std::strcmp(name, "help") == 0) {
        printUsage(stdout);
        return 0;
    }
    for (const Command& c : kCommands) {
        if (std::strcmp(c.name, name) == 0) {
            std::string self = std::string("lumaslice ") + c.name;
            argv[1] = self.data();
            return c.entry(argc - 1, argv + 1);
        }
    }
    std::fprintf(stderr, "lumaslice: unknown command '%s'\n\n", name);
    printUsage(stderr);
    return 2;
}
