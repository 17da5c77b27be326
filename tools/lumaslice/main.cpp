/*
 * Picks a subcommand by name and passes it a rebuilt argument list. The table comes from
 * LUMASLICE_COMMANDS, so usage text and dispatch cannot drift apart. Help and version requests are
 * handled before the table is searched, and the entry's return value becomes the exit code.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lumaslice/commands.h"

namespace {

struct Command {
    const char* name;
    const char* help;
    int (*entry)(int, char**);
};

#define LUMASLICE_COMMAND_ENTRY(name, help, entry) Command{name, help, entry},
// Each X(...) line expands to one initialiser with its own trailing comma.
constexpr Command kCommands[] = {LUMASLICE_COMMANDS(LUMASLICE_COMMAND_ENTRY)};
#undef LUMASLICE_COMMAND_ENTRY

void printUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: lumaslice <command> [options]\n"
                 "       lumaslice <command> --help\n"
                 "       lumaslice --version [PLUGIN]\n\ncommands:\n");
    for (const Command& c : kCommands) std::fprintf(to, "  %-10s %s\n", c.name, c.help);
}

// Commands that load a plug-in take it as their first argument too
// ("lumaslice info PLUGIN.so"), as pluginval and most hosts' scanners do.
bool takesPlugin(const char* name) {
    // Matched by name, apart from the table: a new command that accepts a leading plug-in path
    // must be added here too.
    return std::strcmp(name, "render") == 0 || std::strcmp(name, "info") == 0 || std::strcmp(name, "validate") == 0;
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
    if (std::strcmp(name, "--version") == 0 || std::strcmp(name, "-V") == 0) {
        std::string self = "lumaslice --version";
        // Shifting argv by one makes this the new argv[0]; self lives until runVersion returns.
        argv[1] = self.data();
        return runVersion(argc - 1, argv + 1);
    }
    for (const Command& c : kCommands) {
        if (std::strcmp(c.name, name) == 0) {
            std::string self = std::string("lumaslice ") + c.name;
            std::string pluginOption = "--plugin";
            std::vector<char*> args = {self.data()};
            // "lumaslice info A.so --host buzz" becomes "lumaslice info", "--plugin", "A.so",
            // "--host", "buzz". Only the argument right after the command is treated this way.
            if (takesPlugin(c.name) && argc > 2 && argv[2][0] != '-') args.push_back(pluginOption.data());
            for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
            // Ends the list with a null pointer, as main's own argv does; the count passed on
            // leaves it out.
            args.push_back(nullptr);
            return c.entry(static_cast<int>(args.size()) - 1, args.data());
        }
    }
    std::fprintf(stderr, "lumaslice: unknown command '%s'\n\n", name);
    printUsage(stderr);
    return 2;
}
