// Opening a file that must be an ordinary one. A FIFO would make a plain open
// wait for a writer, a device or a socket would be read as if it held data:
// the plug-in only ever reads regular files.
#pragma once

#include <cstdio>

// Opens `path` for binary reading when it names a regular file (following
// links); null for anything else and for a file that cannot be opened.
// Returns at once: the open itself never waits.
std::FILE* openRegularFile(const char* path) noexcept;
