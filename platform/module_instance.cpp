/*
 * Holds the instance handle last set, null until setModuleInstance has run.
 */
#include "platform/module_instance.h"

#include "core/shared.h"

namespace {
Shared<void*> gModuleInstance = nullptr;
}

void setModuleInstance(void* instance) noexcept { gModuleInstance = instance; }
void* moduleInstance() noexcept { return gModuleInstance; }
