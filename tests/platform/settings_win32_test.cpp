// The installer's setting in the registry's 32-bit view, as both DLLs read it.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "platform/settings.h"

namespace {

// Writes values to the registry and checks what readInstalledBankFolder makes of them. The fixture
// opens, creates and deletes the key with KEY_WOW64_32KEY, so 32-bit and 64-bit builds of the test
// work on the same key. SetUp skips the test when the key exists already, so the values read are
// ones the test wrote itself.
constexpr char kKey[] = "SOFTWARE\\quillhaven\\Lumaslice Demo";

class RegistrySetting : public ::testing::Test {
protected:
    void SetUp() override {
        // Never run over a real installation's key.
        HKEY existing = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ | KEY_WOW64_32KEY, &existing) == ERROR_SUCCESS) {
            RegCloseKey(existing);
            GTEST_SKIP() << "a Lumaslice Demo key is installed";
        }
        // TearDown runs after a skip too; the flag is still false then and keeps it from deleting
        // the installed key.
        owned = true;
    }
    void TearDown() override {
        if (owned) RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY, 0);
    }

    void write(const std::string& value, DWORD type = REG_SZ) {
        HKEY key = nullptr;
        // This opens the key if an earlier write created it, so a later write replaces the same
        // value.
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        // The size takes in the terminating zero, so the zero is stored with the text and counts
        // towards the reader's limit.
        ASSERT_EQ(RegSetValueExA(key, "path", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    std::optional<std::string> read() {
        char buffer[256] = {};
        if (!readInstalledBankFolder(buffer, 200)) return std::nullopt;
        return std::string(buffer);
    }

    bool owned = false;
};

TEST_F(RegistrySetting, ReadsThePathValueOfThe32BitView) {
    EXPECT_EQ(read(), std::nullopt) << "no key";
    write("C:\\Program Files (x86)\\quillhaven\\Lumaslice");
    EXPECT_EQ(read(), "C:\\Program Files (x86)\\quillhaven\\Lumaslice");
    write("C:\\typed as expandable", REG_EXPAND_SZ);  // the type is not looked at
    EXPECT_EQ(read(), "C:\\typed as expandable");
    write(std::string(199, 'a'));  // 199 characters and the zero: 200 bytes
    EXPECT_EQ(read(), std::string(199, 'a'));
    write(std::string(200, 'a'));  // 201 bytes
    EXPECT_EQ(read(), std::nullopt);
}

}  // namespace
