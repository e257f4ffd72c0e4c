// The console operations: the 80x25 colour screen with its printing rules and the
// keyboard; and the three blocks every panel is made of: drawFrame, chime and
// waitForKey.
#pragma once

#include "common/runtime.h"

namespace kel {

void clearScreen(const Where& where = Where::current());
void textMode(int mode, const Where& where = Where::current());
void locate(int row, int column, const Where& where = Where::current());
void setColor(int foreground, int background, const Where& where = Where::current());
void printText(const Text& text);
void printLine(const Text& text);
void tabTo(int column);
// Neither program asks for the cursor's row at present: only the console's tests do.
int cursorRow();
Text charText(int code, const Where& where = Where::current());
Text repeatChar(int count, int code, const Where& where = Where::current());
Text blanks(int count, const Where& where = Where::current());

Text pollKey();
// Waits until a key comes and takes it; false, without a key, when the input has run out
// (a redirected input at its end, a terminal that hung up), since no key can come then.
bool awaitKey();

void drawFrame(int top, int left, int bottom, int right, const Where& where = Where::current());
void chime();
// "Strike any Key....." and a key. An input that has run out ends the program there
// (endProgram), the screen left as it stands.
void waitForKey();

}  // namespace kel
