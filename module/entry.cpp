// The plug-in's entry point. Hosts look for VSTPluginMain first; the oldest
// ones only know "main", which is the same function under a second name.
#include <new>

#include "effect/gate_effect.h"

#if defined(_WIN32)
#define LUMASLICE_EXPORT
#else
#define LUMASLICE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" LUMASLICE_EXPORT AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback host) {
    if (!host) return nullptr;
    if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    GateEffect* effect = new (std::nothrow) GateEffect(host);
    return effect ? effect->getAeffect() : nullptr;
}

#if !defined(_WIN32)
// C++ reserves the name main; the second export is an alias at assembler level.
extern "C" LUMASLICE_EXPORT AEffect* vstLegacyMain(audioMasterCallback host) __asm__("main")
    __attribute__((alias("VSTPluginMain")));
#endif
