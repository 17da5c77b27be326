// The installer's setting as XDG configuration files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/settings.h"

namespace {

namespace fs = std::filesystem;

// Each test runs readInstalledBankFolder against a private folder tree under the temp directory,
// with HOME and the two XDG variables cleared or pointed into it. writeSetting puts a file where
// the lookup should find it, and read turns the result into an optional, so that a refusal
// (nullopt) and an empty value stay apart. One test varies the text of the file, the other which
// folders hold one. SetUp must record the variables before it changes them, because TearDown puts
// those values back.
class XdgSetting : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("lumaslice-xdg-" + std::to_string(::getpid()));
        fs::remove_all(root);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "HOME"}) {
            const char* v = std::getenv(name);
            // An unset variable is kept as nullopt, not as empty text, so that TearDown can unset
            // it again.
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_CONFIG_DIRS");
        ::setenv("HOME", (root / "home").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, v] : saved) {
            if (v) ::setenv(name.c_str(), v->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        fs::remove_all(root);
    }

    // Writes <folder>/quillhaven/Lumaslice Demo/path.
    void writeSetting(const fs::path& folder, const std::string& text) {
        fs::create_directories(folder / "quillhaven" / "Lumaslice Demo");
        std::ofstream(folder / "quillhaven" / "Lumaslice Demo" / "path", std::ios::binary) << text;
    }

    std::optional<std::string> read() {
        char buffer[256] = {};
        // A value of 200 characters is still accepted, so with its zero it takes 201 of the 256
        // bytes.
        if (!readInstalledBankFolder(buffer, 200)) return std::nullopt;
        return std::string(buffer);
    }

    fs::path root;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(XdgSetting, ValueTextWithOneLineEndIgnored) {
    const fs::path home = root / "config";
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    const std::string full(200, 'a');
    // The limit applies once a single line end is off: 200 characters and \r\n make a file of 202
    // bytes that reads, while 200 and \n\n leave 201 characters and are refused.
    struct Case {
        std::string file;
        std::optional<std::string> value;
    } cases[] = {
        {"/usr/share/lumaslice", "/usr/share/lumaslice"},
        {"/usr/share/lumaslice\n", "/usr/share/lumaslice"},
        {"/usr/share/lumaslice\r\n", "/usr/share/lumaslice"},
        {"/a folder/with blanks \n\n", "/a folder/with blanks \n"},
        {"", ""},
        {full, full},
        {full + "\n", full},
        {full + "\r\n", full},
        {full + "b", std::nullopt},
        {full + "\n\n", std::nullopt},
        {std::string(5000, 'c'), std::nullopt},
    };
    for (const Case& c : cases) {
        writeSetting(home, c.file);
        EXPECT_EQ(read(), c.value) << "file of " << c.file.size() << " bytes";
    }
}

TEST_F(XdgSetting, LookupOrder) {
    EXPECT_EQ(read(), std::nullopt);

    // Cutting the first character turns /tmp/x into tmp/x, a relative entry. sys1 stands before
    // sys2 but has no file yet, so sys2 answers first.
    const std::string dirs = (root / "relative-is-skipped").string().substr(1) + ":" + (root / "sys1").string() +
                             ":" + (root / "sys2").string();
    ::setenv("XDG_CONFIG_DIRS", dirs.c_str(), 1);
    writeSetting(root / "sys2", "/from/sys2");
    EXPECT_EQ(read(), "/from/sys2");
    writeSetting(root / "sys1", "/from/sys1");
    EXPECT_EQ(read(), "/from/sys1");
    writeSetting(root / "relative-is-skipped", "/never");
    EXPECT_EQ(read(), "/from/sys1");

    // Without XDG_CONFIG_HOME (or with a relative one) the user's ~/.config comes first.
    writeSetting(root / "home" / ".config", "/from/home");
    EXPECT_EQ(read(), "/from/home");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(read(), "/from/home");
    ::setenv("XDG_CONFIG_HOME", (root / "xdg-home").c_str(), 1);
    // xdg-home has no file yet while ~/.config still has one, so falling back to the latter would
    // show as /from/home.
    EXPECT_EQ(read(), "/from/sys1") << "a set XDG_CONFIG_HOME replaces ~/.config";
    writeSetting(root / "xdg-home", "/from/xdg-home");
    EXPECT_EQ(read(), "/from/xdg-home");

    // The first setting found decides, also when it is too long to read.
    writeSetting(root / "xdg-home", std::string(201, 'x'));
    // sys1 still holds a readable value; nullopt shows that the lookup does not go on to it.
    EXPECT_EQ(read(), std::nullopt);

    // No XDG_CONFIG_DIRS: /etc/xdg, which a test cannot write; an empty one means the same.
    ::setenv("XDG_CONFIG_HOME", (root / "nothing-here").c_str(), 1);
    ::unsetenv("XDG_CONFIG_DIRS");
    // The result depends on the machine, so the test only compares it with whether the system file
    // exists.
    const bool systemInstalled = fs::exists("/etc/xdg/quillhaven/Lumaslice Demo/path");
    EXPECT_EQ(read().has_value(), systemInstalled);
}

}  // namespace
