// Loads Lumaslice.dll as a host does and prints its program names, one a line.
// scripts/ci.d/35-wine-bank.sh runs it under Wine with the registry key set.
// Usage: bank_dll_loader <Lumaslice.dll>
#include <windows.h>

#include <cstdio>

#include "vst/aeffect.h"

namespace {
intptr_t VSTCALLBACK host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bank_dll_loader <Lumaslice.dll>\n");
        return 2;
    }
    HMODULE module = LoadLibraryA(argv[1]);
    if (!module) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    using Entry = AEffect*(VSTCALLBACK*)(audioMasterCallback);
    const auto entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "VSTPluginMain")));
    AEffect* effect = entry ? entry(host) : nullptr;
    if (!effect) {
        std::fprintf(stderr, "no instance\n");
        return 1;
    }
    std::printf("current %d\n", static_cast<int>(effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f)));
    for (int32_t i = 0; i < effect->numPrograms; ++i) {
        char name[64] = {};
        effect->dispatcher(effect, effSetProgram, 0, i, nullptr, 0.0f);
        effect->dispatcher(effect, effGetProgramName, 0, 0, name, 0.0f);
        std::printf("%s\n", name);
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    FreeLibrary(module);
    return 0;
}
