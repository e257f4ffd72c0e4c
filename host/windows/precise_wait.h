// A wait that ends on time. The system's own waits count in whole milliseconds and end
// up to two late, more than a tone queued one player step (1.7 ms) ahead of its turn can
// afford: the next tone of a sweep would start late, after a gap. This one ends within a
// fraction of a millisecond of its deadline, through a waitable timer (of high
// resolution where the system has one).
#pragma once

#include <windows.h>

namespace kel {

// Waits for any of count handles (at most MAXIMUM_WAIT_OBJECTS - 1) or for the monotonic
// time until (infinity: no deadline), whichever comes first. Gives the result of
// WaitForMultipleObjects: WAIT_TIMEOUT once until has come.
DWORD waitForAnyUntil(DWORD count, const HANDLE* handles, double until);

}  // namespace kel
