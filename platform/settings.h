// Where the installed default bank lives: the one outside setting of the effect.
#pragma once

#include <cstddef>

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Copies the bank folder recorded by the installer into buffer, at most limit
// bytes (the caller's buffer is larger and zeroed, so the text stays
// terminated). Windows: HKEY_LOCAL_MACHINE "SOFTWARE\quillhaven\Lumaslice Demo",
// value "path". Elsewhere: the file "quillhaven/Lumaslice Demo/path" in the XDG
// configuration folders. False when the setting is missing or longer than limit.
bool readBankFolder(char* buffer, size_t limit);

// Replaces readBankFolder's source (tests); null restores the platform's own.
using BankFolderReader = bool (*)(char* buffer, size_t limit);
void setBankFolderReader(BankFolderReader reader) noexcept;

// The platform's own lookup, behind readBankFolder.
bool readInstalledBankFolder(char* buffer, size_t limit);
