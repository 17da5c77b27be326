// Options shared by the commands that load a plug-in.
#pragma once

#include <string>
#include <vector>

#include "tools/lumaslice/args.h"
#include "tools/lumaslice/plugin_host.h"

// --plugin and the host profile options.
extern const std::vector<OptionSpec> kPluginOptions;
extern const std::vector<OptionSpec> kHostOptions;

// The plug-in of --plugin, else Lumaslice.so beside the tool, else the one of
// the build. Also prepares the environment the plug-in starts in: our
// plug-in of the build finds the build's factory bank (unless
// XDG_CONFIG_HOME already names a setting folder), and our editions
// report load errors on standard error instead of in a modal box (unless
// --dialogs), since a command-line host has no one to click OK.
std::string pluginPathFrom(const Args& args);
HostProfile hostProfileFrom(const Args& args);
// Unless --dialogs: our plug-in's load errors go to standard error, not to a box.
void holdDialogsBack(const Args& args);

std::vector<OptionSpec> joinOptions(std::initializer_list<const std::vector<OptionSpec>*> lists);
