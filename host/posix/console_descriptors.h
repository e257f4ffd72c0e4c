// What every console on POSIX descriptors needs, whatever it draws with: the wait for
// room on a full output (for writeAll, host/write_all.h), the timeout of a poll until a
// monotonic moment, and the keys of a redirected standard input. The terminal
// (host/posix/terminal.h) is made of these; a new console reuses them.
#pragma once

#include "common/host.h"

namespace kel {

// Waits until a non-blocking output takes bytes again.
bool waitForRoom(int fd);

// Milliseconds for poll until a monotonic moment: -1 for never.
int pollTimeout(double until, double now);

// A redirected input: one byte per call as a key, never blocking; at its end (or when
// it fails) gone is set, and inputExhausted is given from then on.
TakenKey readRedirectedKey(int fd, bool& gone);

}  // namespace kel
