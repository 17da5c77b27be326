// The editor bitmaps compiled into the library, found by resource number, so
// that every platform reads the same bytes as the Windows resource section.
#pragma once

#include <cstddef>

struct EmbeddedResource {
    int id;
    const unsigned char* data;
    size_t size;
};

// Null when no bitmap has that number.
const EmbeddedResource* findEmbeddedResource(int id);
