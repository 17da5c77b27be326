/*
 * Stands in for the picture code where nothing can be drawn: support is reported as false, and the
 * extension check and both writers throw instead of returning.
 */
#include "tools/lumaslice/args.h"
#include "tools/lumaslice/picture.h"

bool picturesSupported() { return false; }

void checkPictureExtension(const std::string&) { throw UsageError("this build of lumaslice draws no pictures (use --no-png)"); }

void writePicture(const std::string&, const std::string&, const PictureData&, int, int) {
    throw ToolError("this build of lumaslice draws no pictures");
}

void writeImage(const std::string&, const uint32_t*, int, int) { throw ToolError("this build of lumaslice draws no pictures"); }
