// The host's clocks: the monotonic clock that every wait and tone is timed on, and the
// local time of day read once at the start.
#pragma once

#include "common/host.h"

namespace kel {

double monotonicNow();
ClockStart readClockStart();

}  // namespace kel
