// Text files on numbered channels, the command tail, the conversions between numbers
// and text, the string operations, the error trap and the two reports with which a
// program can end.
#pragma once

#include <cstdint>
#include <string>

#include "common/host.h"
#include "common/runtime.h"

namespace kel {

// Texts hold at most this many bytes.
constexpr std::size_t textLimit = 32767;

// Files.
void openFile(const Text& name, int channel, OpenMode mode, const Where& where = Where::current());
void closeFile(int channel, const Where& where = Where::current());
void closeAllFiles(const Where& where = Where::current());
Text readField(int channel, const Where& where = Where::current());
Text readLine(int channel, const Where& where = Where::current());
// The same into a text the caller keeps, so that a long file costs no text per line.
void readLine(int channel, Text& line, const Where& where = Where::current());
bool atEnd(int channel, const Where& where = Where::current());
std::int32_t fileLength(int channel, const Where& where = Where::current());
void writeLine(int channel, const Text& text, const Where& where = Where::current());

// Command line and conversions.
Text commandTail();
double numberValue(const Text& text, const Where& where = Where::current());
// The value rounded to the nearest integer, halves to the even neighbour; outside
// -32768 to 32767 it is failure 6, "Overflow".
std::int16_t toInteger(double value, const Where& where = Where::current());
// One blank (or a minus sign), then the decimal digits: 42 gives " 42", -7 gives "-7".
Text numberText(std::int64_t value);

// String operations.
Text leftText(const Text& text, int count, const Where& where = Where::current());
Text midText(const Text& text, int start, int count, const Where& where = Where::current());
int findText(const Text& text, const Text& pattern);
int compareText(const Text& a, const Text& b);  // -1, 0 or 1
Text joinText(const Text& a, const Text& b, const Where& where = Where::current());
int textLength(const Text& text);
Text dropLeadingBlanks(const Text& text);

// The error trap. A program arms it, runs the operations that may fail inside a try
// block, and hands a caught Failure to enterErrorHandler before it runs its handler:
// the trap takes the failure only when it is armed and no handler runs yet; otherwise
// the failure goes on to the failure report.
void setErrorTrap();
void clearErrorTrap(const Where& where = Where::current());
void enterErrorHandler(const Failure& failure);
int lastFailure();

// kvt's stop report.
[[noreturn]] void stopProgram(const Where& where = Where::current());
// The failure report, then the end with exit code 255.
[[noreturn]] void failureReport(const Failure& failure);

// Internal: the channels' end of the program. With publish, files being written are
// closed and appear under their names; otherwise they are dropped.
void endAllChannels(bool publish);

}  // namespace kel
