// The PC's programmable interval timer, which drives the speaker and the tone player.
#pragma once

namespace kel {

// The timer's input clock: a divisor d sounds timerClock / d Hz.
constexpr long timerClock = 1193180;
// One step of the tone player (the timer's full count of 65536 ticks, over 32), in
// seconds.
constexpr double playerStep = 2048.0 / static_cast<double>(timerClock);

}  // namespace kel
