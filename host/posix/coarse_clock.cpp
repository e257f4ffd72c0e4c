#include "host/clock.h"

namespace kel {

// POSIX has no cheaper reading of the monotonic clock than the clock itself.
double coarseMonotonicNow() { return monotonicNow(); }

}  // namespace kel
