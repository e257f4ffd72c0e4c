// The clocks on Windows: the performance counter for the monotonic clock, the local
// time of day read once at the start.
#include "host/clock.h"

#include <windows.h>

namespace kel {
namespace {

double counterPeriod() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1.0 / static_cast<double>(frequency.QuadPart);
}

}  // namespace

double monotonicNow() {
    static const double period = counterPeriod();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) * period;
}

// The performance counter is cheap on Windows; the coarse clock is the same clock.
double coarseMonotonicNow() { return monotonicNow(); }

ClockStart readClockStart() {
    ClockStart start;
    SYSTEMTIME local;
    GetLocalTime(&local);
    start.monotonic = monotonicNow();
    start.timeOfDay = ((local.wHour * 60 + local.wMinute) * 60 + local.wSecond) +
                      (local.wMilliseconds / 10) / 100.0;
    if (start.timeOfDay >= 86400) start.timeOfDay = 86399.99;
    return start;
}

}  // namespace kel
