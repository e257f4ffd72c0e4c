// The clock of seconds since midnight, in hundredths, and the idle wait until it reads
// a target.
#pragma once

namespace kel {

// The time of day at the program's start, advanced by the monotonic clock and wrapped at
// midnight.
float clockSeconds();
// Sleeps until the clock reads the target (or, when the target lies behind the clock,
// until midnight), or until a key may have come when keys is set. The waits use it
// instead of spinning.
void idleUntilClockReads(double clockTarget, bool keys);

}  // namespace kel
