// Bitmap files compiled into the library, looked up by resource number. The
// data itself is generated with the artwork under resources/.
#pragma once

#if __has_include("resources/embedded_resources.h")
#include "resources/embedded_resources.h"
#else
#include <cstddef>

struct EmbeddedResource {
    const unsigned char* data;
    size_t size;
};

// The bytes of a Windows .bmp file, or null for an unknown number.
const EmbeddedResource* findEmbeddedResource(int id);
#endif
