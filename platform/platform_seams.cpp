/*
 * Lets a bank folder reader or a load error sink set at run time stand in for the platform's own,
 * which null restores.
 */
#include <cstdlib>

#include "platform/message_box.h"
#include "platform/settings.h"
#include "core/shared.h"

namespace {
Shared<BankFolderReader> gBankFolderReader = nullptr;
Shared<LoadErrorSink> gLoadErrorSink = nullptr;
}  // namespace

void setBankFolderReader(BankFolderReader reader) noexcept { gBankFolderReader = reader; }
void setLoadErrorSink(LoadErrorSink sink) noexcept { gLoadErrorSink = sink; }

bool readBankFolder(char* buffer, size_t limit) {
    // Copied once, so the pointer tested is the one called.
    const BankFolderReader reader = gBankFolderReader;
    return reader ? reader(buffer, limit) : readInstalledBankFolder(buffer, limit);
}

void showLoadError(const char* text) {
    const LoadErrorSink sink = gLoadErrorSink;
    if (sink) sink(text);
    else showPlatformLoadError(text);
}

bool dialogsDisabled() {
    const char* value = std::getenv("LUMASLICE_NO_DIALOGS");
    // Only a lone "0" counts as off; "00" disables dialogs.
    return value && *value && !(value[0] == '0' && value[1] == 0);
}
