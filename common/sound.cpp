#include "common/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kel {
namespace {

// The last tone queued, while it is still to sound or sounding: tones are queued end to
// end, so the player falls silent when that one is over.
const QueuedTone* lastTone(double now) {
    const auto& last = runtime().lastTone;
    return last && last->end > now ? &*last : nullptr;
}

void queueTone(std::uint16_t divisor, std::uint32_t steps) {
    double now = host().monotonicSeconds();
    const QueuedTone* last = lastTone(now);
    double start = last ? last->end : now;
    runtime().lastTone = QueuedTone{divisor, steps, start, start + steps * playerStep};
    host().playTone(divisor, steps, start);
}

// When the wait of the tone rule ends: the tone queue (the sounding tone counted) down
// to one tone, and that one down to its last player step. So a call returns when the
// tone before it is all but over.
double soundWaitEnds(double now) {
    const QueuedTone* last = lastTone(now);
    if (!last) return now;
    return std::max(now, std::max(last->start, last->end - playerStep));
}

double roundHalfEven(double value) { return std::nearbyint(value); }

constexpr std::uint16_t bellDivisor = 1331;  // about 896 Hz
constexpr std::uint32_t bellSteps = 146;     // a quarter of a second

}  // namespace

void sound(int frequency, double ticks, const Where& where) {
    if (ticks < 0 || std::isnan(ticks)) raiseFailure(illegalFunctionCall, where);
    if (ticks == 0) {
        silenceTones();
        return;
    }
    if (roundHalfEven(ticks) >= 65536) raiseFailure(illegalFunctionCall, where);
    double n = std::min(roundHalfEven(22 * ticks), 65535.0);
    if (n == 0) return;

    double now = host().monotonicSeconds();
    double until = soundWaitEnds(now);
    if (until > now) host().sleepUntil(until);

    if (frequency < 37 || frequency > 32767) raiseFailure(illegalFunctionCall, where);
    auto steps = static_cast<std::uint32_t>(n);
    steps = std::min<std::uint32_t>(steps + steps / 2, 65535);
    queueTone(static_cast<std::uint16_t>(timerClock / frequency), steps);
}

void bell() {
    double end = tonesEndAt();
    if (end > host().monotonicSeconds()) host().sleepUntil(end);
    queueTone(bellDivisor, bellSteps);
}

double tonesEndAt() {
    double now = host().monotonicSeconds();
    const QueuedTone* last = lastTone(now);
    return last ? last->end : now;
}

void silenceTones() {
    runtime().lastTone.reset();
    host().silence();
}

}  // namespace kel
