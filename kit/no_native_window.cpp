// Linked on platforms whose window back-end is not built yet: every native
// window fails, so the editor stays closed.
#include "kit/platform_window.h"

std::unique_ptr<PlatformWindow> createNativeWindow(void* /*parent*/, const CRect& /*size*/, WindowEventSink& /*sink*/) {
    return nullptr;
}
