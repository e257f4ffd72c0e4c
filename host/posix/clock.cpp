#include "host/clock.h"

#include <ctime>

namespace kel {

double monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

ClockStart readClockStart() {
    ClockStart start;
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    start.monotonic = monotonicNow();
    tm local{};
    time_t seconds = wall.tv_sec;
    localtime_r(&seconds, &local);
    int hundredths = static_cast<int>(wall.tv_nsec / 10000000);
    start.timeOfDay =
        ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) + hundredths / 100.0;
    // At 23:59:60 the sum reaches 86400, so the cap keeps timeOfDay below a full day.
    if (start.timeOfDay >= 86400) start.timeOfDay = 86399.99;  // a leap second
    return start;
}

}  // namespace kel
