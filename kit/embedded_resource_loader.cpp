/*
 * Finds embedded bitmap bytes by number and decodes them; an unknown number gives an empty buffer.
 */
#include "resources/embedded_resources.h"
#include "kit/resource_loader.h"

PixelBuffer loadBitmapResource(int32_t id) {
    const EmbeddedResource* resource = findEmbeddedResource(id);
    if (!resource) return {};
    return decodeBmp(resource->data, resource->size);
}
