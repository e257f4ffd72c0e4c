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

// The panel that the program is about to end on, by its name in the diagnostic line,
// with the file that it shows when it shows one. A panel that handles a failure adds
// the failure to the line.
void notePanel(const Text& name, const Text& file = {});
// The same for the panel of the site's own file (FLG.PRM): when that file is missing, the
// line says so once, with the folder where it was looked for and where the user reads
// how a site is made.
void noteSitePanel(const Text& name);

// The start of every diagnostic line of a program: its name in small letters, a colon
// and a blank ("flag: ").
Text diagnosticPrefix(const char* module);

}  // namespace kel
