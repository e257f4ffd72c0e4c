#include "common/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kel {
namespace {

// The last tone queued, while it is still to sound or sounding: tones are queued end to
// end, so the player falls silent when that one is over.
const QueuedTone* lastTone(const Runtime& rt, double now) {
    return rt.lastTone && rt.lastTone->end > now ? &*rt.lastTone : nullptr;
}

// Queues a tone after the last one, or at once when the player is silent; now is the
// monotonic clock's reading.
void queueTone(Runtime& rt, double now, std::uint16_t divisor, std::uint32_t steps) {
    const QueuedTone* last = lastTone(rt, now);
    double start = last ? last->end : now;
    rt.lastTone = QueuedTone{divisor, steps, start, start + steps * playerStep};
    rt.host->playTone(divisor, steps, start);
}

// Sleeps until the monotonic clock reaches until, if it is still to come; gives the
// clock's reading after.
double sleepTo(Host& host, double now, double until) {
    if (until <= now) return now;
    host.sleepUntil(until);
    return host.monotonicSeconds();
}

// When the wait of the tone rule ends: the tone queue (the sounding tone counted) down
// to one tone, and that one down to its last player step. So a call returns when the
// tone before it is all but over.
double soundWaitEnds(const Runtime& rt, double now) {
    const QueuedTone* last = lastTone(rt, now);
    if (!last) return now;
    return std::max(now, std::max(last->start, last->end - playerStep));
}

double roundHalfEven(double value) { return std::nearbyint(value); }

constexpr std::uint16_t beepDivisor = 1331;  // about 896 Hz
constexpr std::uint32_t beepSteps = 146;     // a quarter of a second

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

    Runtime& rt = runtime();
    double now = rt.host->monotonicSeconds();
    now = sleepTo(*rt.host, now, soundWaitEnds(rt, now));

    if (frequency < 37 || frequency > 32767) raiseFailure(illegalFunctionCall, where);
    auto steps = static_cast<std::uint32_t>(n);
    steps = std::min<std::uint32_t>(steps + steps / 2, 65535);
    queueTone(rt, now, static_cast<std::uint16_t>(timerClock / frequency), steps);
}

void beep() {
    Runtime& rt = runtime();
    double now = rt.host->monotonicSeconds();
    now = sleepTo(*rt.host, now, tonesEndAt());
    queueTone(rt, now, beepDivisor, beepSteps);
}

double tonesEndAt() {
    const Runtime& rt = runtime();
    double now = rt.host->monotonicSeconds();
    const QueuedTone* last = lastTone(rt, now);
    return last ? last->end : now;
}

void silenceTones() {
    runtime().lastTone.reset();
    host().silence();
}

}  // namespace kel
