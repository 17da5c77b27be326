// The module's instance handle, recorded when the library is loaded (the
// Windows HINSTANCE; null elsewhere). Window classes and bitmap resources need it.
#pragma once

void setModuleInstance(void* instance) noexcept;
void* moduleInstance() noexcept;
