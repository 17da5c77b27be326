// The installer's setting in the registry. Both the 32- and the 64-bit
// plug-in read the 32-bit view, so one installed key serves both; reading
// needs no more than KEY_READ, which a user without administrator rights has.
#include <windows.h>

#include "platform/settings.h"

namespace {
constexpr char kSettingKey[] = "SOFTWARE\\quillhaven\\Lumaslice Demo";
constexpr char kSettingValue[] = "path";
}  // namespace

bool readInstalledBankFolder(char* buffer, size_t limit) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
        return false;
    // The value's type is not looked at: its bytes are the folder's text.
    DWORD size = static_cast<DWORD>(limit);
    const LONG query = RegQueryValueExA(key, kSettingValue, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    const LONG close = RegCloseKey(key);
    return query == ERROR_SUCCESS && close == ERROR_SUCCESS;
}
