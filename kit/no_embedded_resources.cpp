// Linked only while the library embeds no artwork: every bitmap is empty.
#include "kit/embedded_resource.h"

const EmbeddedResource* findEmbeddedResource(int /*id*/) { return nullptr; }
