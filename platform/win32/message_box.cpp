/*
 * Shows a load error in a blocking message box, or on stderr when dialogs are disabled.
 */
#include <windows.h>

#include <cstdio>

#include "platform/message_box.h"

void showPlatformLoadError(const char* text) {
    if (dialogsDisabled()) {
        std::fprintf(stderr, "%s: %s\n", kLoadErrorCaption, text);
        return;
    }
    MessageBoxA(nullptr, text, kLoadErrorCaption, MB_OK | MB_ICONERROR);
}
