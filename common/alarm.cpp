/*
 * Waits on a clock that restarts at midnight, and sounds the alarm for a message precedence. The
 * alarm prints its banner, then repeats a tone cycle; except for priority, with its fixed three
 * cycles, it polls the keyboard and the time between cycles.
 */
#include "common/alarm.h"

#include <cmath>
#include <cstdint>

#include "common/clock.h"
#include "common/console.h"
#include "common/sound.h"

namespace kel {
namespace {

constexpr float dayLength = 86400;

std::int32_t roundedClock() { return static_cast<std::int32_t>(std::nearbyint(clockSeconds())); }

void oneSecond(AlarmForm form) {
    if (form == AlarmForm::flag)
        waitSeconds(1);
    else
        waitSecondsOrKey(1);
}

void flashCycle() {
    // Rises in 31 tones, each longer than the last: 0.2 at 400 up to 0.5 at 1000.
    for (int frequency = 400; frequency <= 1000; frequency += 20)
        sound(frequency, frequency / 2000.0);
}

void immediateCycle() {
    sound(900, 9);
    sound(630, 9);
}

void priorityCycle(AlarmForm form) {
    if (form == AlarmForm::flag) {
        sound(600, 6);
        sound(30000, 6);
    } else {
        sound(500, 2);
        sound(750, 5);
        sound(30000, 3);
    }
}

}  // namespace

void waitSeconds(int seconds) {
    auto target =
        static_cast<std::int32_t>(std::nearbyint(clockSeconds() + static_cast<float>(seconds)));
    if (target >= 86400) {
        // At 86398 a wait of 5 gives 86403, so 3. The first loop must pass midnight, or the second
        // would find 86398 already beyond 3 and return at once.
        target -= 86400;
        while (clockSeconds() > static_cast<float>(target)) idleUntilClockReads(target, false);
    }
    while (clockSeconds() < static_cast<float>(target)) idleUntilClockReads(target, false);
}

void waitSecondsOrKey(int seconds) {
    float target = clockSeconds() + static_cast<float>(seconds);
    if (target >= dayLength) {
        if (!pollKey().empty()) return;
        target -= dayLength;
        while (clockSeconds() > target) idleUntilClockReads(target, false);
    }
    for (;;) {
        if (clockSeconds() >= target) return;
        if (!pollKey().empty()) return;
        idleUntilClockReads(target, true);
    }
}

void precedenceAlarm(Precedence precedence, AlarmForm form) {
    const PrecedenceEntry& entry = precedenceEntry(precedence);
    if (!entry.alarmName) return;
    setColor(15, 0);
    locate(entry.bannerRow, 1);
    printText("FILE CONTAINS ");
    setColor(31, 0);
    printText(entry.alarmName);
    setColor(15, 0);
    if (form == AlarmForm::kvt) tabTo(25);
    printLine(" MESSAGE(S) ");

    if (precedence == Precedence::priority) {
        for (int cycle = 0; cycle < 3; ++cycle) priorityCycle(form);
        oneSecond(form);
        return;
    }

    std::int32_t start = roundedClock();
    Text lastKey;
    for (;;) {
        if (!lastKey.empty()) {
            oneSecond(form);
            return;
        }
        // The key is acted on only in the next pass, so one more cycle sounds before the pause,
        // unless the time limit returns first.
        lastKey = pollKey();
        // The timeout falls across midnight too: the difference is taken over the day.
        std::int32_t elapsed = ((roundedClock() - start) % 86400 + 86400) % 86400;
        // From 86399 to 1 counts as 2, so another cycle starts; 3 ends the alarm without the
        // closing pause.
        if (elapsed > 2) return;
        if (precedence == Precedence::flash)
            flashCycle();
        else
            immediateCycle();
    }
}

}  // namespace kel
