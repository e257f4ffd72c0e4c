// The console operations: the 80x25 colour screen with its printing rules, the keyboard,
// the clock and the speaker's tone rule; and the three blocks every panel is made of:
// drawFrame, chime and waitForKey.
#pragma once

#include <cstdint>

#include "common/pc_timer.h"
#include "common/runtime.h"

namespace kel {

void clearScreen(const Where& where = Where::current());
void textMode(int mode, const Where& where = Where::current());
void locate(int row, int column, const Where& where = Where::current());
void setColor(int foreground, int background, const Where& where = Where::current());
void printText(const Text& text);
void printLine(const Text& text);
void tabTo(int column);
int cursorRow();
Text charText(int code, const Where& where = Where::current());
Text repeatChar(int count, int code, const Where& where = Where::current());
Text blanks(int count, const Where& where = Where::current());

Text pollKey();
float clockSeconds();
void sound(int frequency, double ticks, const Where& where = Where::current());
[[noreturn]] void endProgram(const Where& where = Where::current());

void drawFrame(int top, int left, int bottom, int right, const Where& where = Where::current());
void chime();
void waitForKey();

// The monotonic time at which the tone player falls silent (now, when it is idle).
double tonesEndAt();
// Sleeps until the clock reads the target (or, when the target lies behind the clock,
// until midnight), or until a key may have come when keys is set. The waits use it
// instead of spinning.
void idleUntilClockReads(double clockTarget, bool keys);
// Stops every tone at once and empties the queue.
void silenceTones();

}  // namespace kel
