// The speaker's tone rule: tones queued on the PC timer's tone player, each sounding
// while the program goes on, the next call waiting until the tone before it is all but
// over.
#pragma once

#include "common/pc_timer.h"
#include "common/runtime.h"

namespace kel {

// A tone of the frequency for ticks clock ticks (18.2 a second); 0 ticks stops every tone.
void sound(int frequency, double ticks, const Where& where = Where::current());
// The beep of control code 7: once the queued tones are over, a quarter of a second at
// about 896 Hz.
void beep();
// The monotonic time at which the tone player falls silent (now, when it is idle).
double tonesEndAt();
// Stops every tone at once and empties the queue.
void silenceTones();

}  // namespace kel
