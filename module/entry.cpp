// The plug-in's entry point. Hosts look for VSTPluginMain first; the oldest
// ones only know "main", which is the same function under a second name.
// Each plug-in file builds this with its edition.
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
#if defined(LUMASLICE_STEREO_EDITION)
    GateEffect* effect = new (std::nothrow) GateEffect(host, kStereoEdition);
#else
    GateEffect* effect = new (std::nothrow) GateEffect(host);
#endif
    return effect ? effect->getAeffect() : nullptr;
}

#if defined(LUMASLICE_LEGACY_MAIN) && !defined(_WIN32)
// The oldest hosts look for "main". C++ reserves that name, so the second
// export is an alias at assembler level; only the plug-in defines it, since a
// test program that links this file has a main of its own.
extern "C" LUMASLICE_EXPORT AEffect* vstLegacyMain(audioMasterCallback host) __asm__("main")
    __attribute__((alias("VSTPluginMain")));
#endif
