// Windows programs that link the kit themselves (the tests, the host tool's
// `shot`) have no bitmap resources: linking this makes the kit read the
// compiled copies.
#include "kit/resource_loader.h"
#include "resources/embedded_resources.h"

namespace {
const bool installed = (setEmbeddedBitmapSource(findEmbeddedResource), true);
}  // namespace
