// Windows load notification: remember the module instance for every reason.
#include <windows.h>

#include "platform/module_instance.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD /*reason*/, LPVOID /*reserved*/) {
    setModuleInstance(instance);
    return TRUE;
}
