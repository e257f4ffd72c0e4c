// The one loop that writes bytes whole to a descriptor: again after an interruption,
// on after a part. A write that takes nothing (0) or fails ends it, since the
// descriptor would take no more; a full descriptor that does not block ends it too,
// unless the caller can wait for room. Async-signal-safe when waitForRoom is.
#pragma once

#include <cstddef>

namespace kel {

// Whether every byte went out. waitForRoom, when given, waits until the descriptor
// takes bytes again (false: it never will).
bool writeAll(int fd, const char* bytes, std::size_t count, bool (*waitForRoom)(int fd) = nullptr);

}  // namespace kel
