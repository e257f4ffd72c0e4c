// What tells this system and its processes apart from another workstation's, for the
// claims on a name: the boot's own identity, the space of process numbers this run is
// in, and when a process started. Each system gives its own; POSIX has none of them,
// and without a boot's identity every claim is judged as another workstation's (it
// never stops a run, and the publish alone decides).
#pragma once

#include <string>

namespace kel {

// This boot's identity, or "" where the system gives none.
std::string bootIdentity();
// The space of process numbers that this process is in, or "".
std::string processSpace();
// When the process started, in the system's own ticks since the boot; 0 where unknown.
unsigned long long processStart(long pid);

}  // namespace kel
