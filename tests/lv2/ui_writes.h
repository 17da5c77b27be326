// What a UI writes to its host (the plug-in's ports and atom messages),
// recorded by the write function the tests hand the UI.
#pragma once

#include <cstdint>
#include <vector>

#include <lv2/ui/ui.h>

struct Written {
    uint32_t port;
    uint32_t format;
    std::vector<uint8_t> bytes;
};
inline std::vector<Written> gWritten;

inline void writeFunction(LV2UI_Controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    const auto* b = static_cast<const uint8_t*>(buffer);
    gWritten.push_back({port, format, std::vector<uint8_t>(b, b + size)});
}
