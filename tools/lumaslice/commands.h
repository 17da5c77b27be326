// The subcommands of `lumaslice`. A new command is one cmd_<name>.cpp that
// defines its entry function, plus one line in LUMASLICE_COMMANDS below.
#pragma once

// Each entry gets argv with argv[0] set to "lumaslice <name>" and returns the
// process exit code (0 success, 1 failure, 2 bad usage).
int runRender(int argc, char** argv);
int runInfo(int argc, char** argv);
int runValidate(int argc, char** argv);
int runShot(int argc, char** argv);
int runBank(int argc, char** argv);
// lumaslice --version: the tool's version and the plug-in's.
int runVersion(int argc, char** argv);

// X(name, one-line help, entry)
#define LUMASLICE_COMMANDS(X)                                                              \
    X("render", "render audio through a VST 2 plug-in and draw what it did", runRender)   \
    X("info", "print what a VST 2 plug-in announces", runInfo)                            \
    X("validate", "stress a VST 2 plug-in the way a demanding host would", runValidate)  \
    X("shot", "draw Lumaslice's editor, after clicks and drags, as a PNG", runShot)        \
    X("bank", "bank text to .fxb and back (build, dump)", runBank)

