// The host's clocks: the monotonic clock that every wait and tone is timed on, and the
// local time of day read once at the start.
#pragma once

#include "common/host.h"

namespace kel {

double monotonicNow();
// The same clock as the kernel last ticked it (a few ms behind at most), cheap enough to
// be read on every change of the screen.
double coarseMonotonicNow();
ClockStart readClockStart();

}  // namespace kel
