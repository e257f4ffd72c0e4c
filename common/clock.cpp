#include "common/clock.h"

#include <algorithm>
#include <cmath>

#include "common/runtime.h"

namespace kel {

float clockSeconds() {
    const Runtime& rt = runtime();
    double elapsed = host().monotonicSeconds() - rt.clockStart.monotonic;
    // Hundredths, with a little slack against the rounding of the two readings.
    double hundredths = std::floor(rt.clockStart.timeOfDay * 100 + elapsed * 100 + 1e-6);
    hundredths = std::fmod(hundredths, 8640000.0);
    return static_cast<float>(hundredths / 100.0);
}

void idleUntilClockReads(double clockTarget, bool keys) {
    const Runtime& rt = runtime();
    double now = host().monotonicSeconds();
    double exact = std::fmod(rt.clockStart.timeOfDay + (now - rt.clockStart.monotonic), 86400.0);
    // The first hundredth at which the clock reads the target; or midnight, when the
    // target lies behind the clock.
    double moment = 86400;
    if (clockTarget > clockSeconds()) {
        double hundredths = std::floor(clockTarget * 100);
        if (static_cast<float>(hundredths / 100) < static_cast<float>(clockTarget)) hundredths += 1;
        moment = hundredths / 100;
    }
    double deadline = now + std::max(0.0, moment - exact) + 1e-6;
    if (keys)
        host().waitForInput(deadline);
    else
        host().sleepUntil(deadline);
}

}  // namespace kel
