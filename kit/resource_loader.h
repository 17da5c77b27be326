// The one seam through which the kit reads the module's bitmap resources.
// On Linux they are embedded in the library as .bmp file bytes; a Windows
// back-end reads the DLL's own bitmap resources instead.
#pragma once

#include <cstdint>

#include "kit/pixel_buffer.h"

// The bitmap of resource `id`, or an empty buffer when there is none.
PixelBuffer loadBitmapResource(int32_t id);

struct EmbeddedResource;
using EmbeddedResourceFinder = const EmbeddedResource* (*)(int id);
// Windows: where a program without bitmap resources of its own (a test that
// links the kit) finds the compiled copies; null, the default, finds none.
void setEmbeddedBitmapSource(EmbeddedResourceFinder finder) noexcept;
