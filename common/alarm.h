// The waits on the clock of seconds since midnight, and the precedence alarm: a banner in
// the precedence's row and its tone pattern.
#pragma once

#include "common/runtime.h"
#include "common/traffic_lines.h"

namespace kel {

// The two programs each have their form of the alarm and of its waits.
enum class AlarmForm { flag, kvt };

// flag's wait: a whole-second target, keys not looked at.
void waitSeconds(int seconds);
// kvt's wait: an exact target; a key ends it at once and is consumed.
void waitSecondsOrKey(int seconds);
// The banner of Flash, Immediate or Priority in its row, then its tones. Leaves the
// colour at 15 on 0. Routine has no alarm.
void precedenceAlarm(Precedence precedence, AlarmForm form);

}  // namespace kel
