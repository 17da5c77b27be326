/*
 * Stores one replaceable window factory, unsynchronised.
 */
#include "kit/platform_window.h"

namespace {
PlatformWindowFactory gFactory = nullptr;
}

void setPlatformWindowFactory(PlatformWindowFactory factory) noexcept { gFactory = factory; }

// Never returns null: the fallback is chosen at each call.
PlatformWindowFactory getPlatformWindowFactory() noexcept { return gFactory ? gFactory : createNativeWindow; }
