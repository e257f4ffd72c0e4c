// The ends of a program other than by a signal: the normal end, kvt's stop report and
// the failure report. Each closes the files and silences the speaker, then unwinds to
// runProgram with the exit code.
#pragma once

#include "common/runtime.h"

namespace kel {

// All files closed, any tone cut off, the screen left as it stands; exit code 0.
[[noreturn]] void endProgram(const Where& where = Where::current());
// kvt's stop report: "STOP" and the code location, then the key wait; exit code 0.
[[noreturn]] void stopProgram(const Where& where = Where::current());
// The failure report, then the end with exit code 255.
[[noreturn]] void failureReport(const Failure& failure);

}  // namespace kel
