/*
 * Builds bitmaps from a module resource or from pixels already in memory, whose resource id stays
 * -1.
 */
#include "kit/cbitmap.h"

#include <utility>

#include "kit/resource_loader.h"

CBitmap::CBitmap(int32_t resourceId) : resourceId_(resourceId), pixels_(loadBitmapResource(resourceId)) {}

CBitmap::CBitmap(PixelBuffer pixels) noexcept : pixels_(std::move(pixels)) {}
