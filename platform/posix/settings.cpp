// The installer's setting as a file in the XDG configuration folders: the
// "key" is the folder quillhaven/Lumaslice Demo, the value "path" a file in it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/regular_file.h"
#include "platform/settings.h"

namespace {

constexpr char kSettingFile[] = "quillhaven/Lumaslice Demo/path";

// Reads one setting file: at most limit bytes of text, one trailing line end
// ignored. Returns false (buffer untouched) when the text is longer.
bool readSettingFile(std::FILE* file, char* buffer, size_t limit) {
    std::string text(limit + 2, '\0');  // room for a "\r\n" after a full value
    const size_t got = std::fread(text.data(), 1, text.size(), file);
    if (std::ferror(file)) return false;
    const bool more = got == text.size() && std::fgetc(file) != EOF;
    text.resize(got);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r') text.pop_back();
    }
    if (more || text.size() > limit) return false;
    std::memcpy(buffer, text.data(), text.size());
    return true;
}

// The XDG lookup order: $XDG_CONFIG_HOME (or ~/.config), then every entry of
// $XDG_CONFIG_DIRS (or /etc/xdg). Relative entries are ignored, as XDG asks.
template <typename Visit>
bool forEachConfigFolder(Visit visit) {
    const char* home = std::getenv("XDG_CONFIG_HOME");
    if (home && home[0] == '/') {
        if (visit(std::string(home))) return true;
    } else if (const char* user = std::getenv("HOME"); user && user[0] == '/') {
        if (visit(std::string(user) + "/.config")) return true;
    }
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/etc/xdg";
    size_t begin = 0;
    while (begin <= list.size()) {
        size_t end = list.find(':', begin);
        if (end == std::string::npos) end = list.size();
        const std::string entry = list.substr(begin, end - begin);
        if (!entry.empty() && entry[0] == '/' && visit(entry)) return true;
        begin = end + 1;
    }
    return false;
}

}  // namespace

bool readInstalledBankFolder(char* buffer, size_t limit) {
    // The first folder that holds the setting decides, also when its value is bad.
    bool found = false;
    bool read = false;
    forEachConfigFolder([&](const std::string& folder) {
        const std::string name = folder + "/" + kSettingFile;
        std::FILE* file = openRegularFile(name.c_str());
        if (!file) return false;
        found = true;
        read = readSettingFile(file, buffer, limit);
        std::fclose(file);
        return true;
    });
    return found && read;
}
