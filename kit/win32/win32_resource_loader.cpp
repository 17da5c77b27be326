// Bitmaps from the DLL's own resources. A bitmap resource is a .bmp file
// without its 14-byte file header; giving it one back lets the kit's BMP
// decoder read it. A program that links the kit itself (the tests) has no
// module handle recorded and no such resources: it reads the compiled copies
// it links, as Linux does.
#include <windows.h>

#include <cstring>
#include <vector>

#include "kit/resource_loader.h"
#include "platform/module_instance.h"
#include "resources/embedded_resources.h"

namespace {
EmbeddedResourceFinder embeddedSource = nullptr;
}  // namespace

void setEmbeddedBitmapSource(EmbeddedResourceFinder finder) noexcept { embeddedSource = finder; }

PixelBuffer loadBitmapResource(int32_t id) {
    const HMODULE module = static_cast<HMODULE>(moduleInstance());
    if (!module) {
        const EmbeddedResource* resource = embeddedSource ? embeddedSource(id) : nullptr;
        return resource ? decodeBmp(resource->data, resource->size) : PixelBuffer{};
    }
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
    if (!found) return {};
    const DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const auto* dib = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    if (!dib || size < sizeof(BITMAPINFOHEADER)) return {};

    BITMAPINFOHEADER header;
    std::memcpy(&header, dib, sizeof header);
    if (header.biSize < sizeof header || header.biSize > size) return {};
    DWORD colours = header.biClrUsed;
    if (colours == 0 && header.biBitCount <= 8) colours = 1u << header.biBitCount;
    DWORD masks = header.biCompression == BI_BITFIELDS && header.biSize == sizeof header ? 3 * 4 : 0;
    const DWORD bitsOffset = 14 + header.biSize + masks + colours * 4;
    if (bitsOffset - 14 > size) return {};

    std::vector<unsigned char> file(14 + size);
    const DWORD fileSize = 14 + size;
    file[0] = 'B';
    file[1] = 'M';
    std::memcpy(&file[2], &fileSize, 4);
    std::memcpy(&file[10], &bitsOffset, 4);
    std::memcpy(&file[14], dib, size);
    return decodeBmp(file.data(), file.size());
}
