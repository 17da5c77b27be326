// The sizes the Stereo edition's editor is drawn at, in percent. Shared by the
// VST 2 effect, the LV2 plug-in's state and the editor.
#pragma once

#include <cstdint>

constexpr int32_t kEditorZooms[] = {100, 150, 200};
constexpr int32_t kDefaultEditorZoom = 100;

// One of kEditorZooms; anything else (a foreign or damaged state) is the default.
constexpr int32_t knownEditorZoom(int32_t percent) noexcept {
    for (const int32_t zoom : kEditorZooms)
        if (zoom == percent) return zoom;
    return kDefaultEditorZoom;
}
