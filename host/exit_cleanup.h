// What every end of the program must undo, kept where a signal handler can reach it:
// temporary files of files being written, the console, and the speaker. Everything a handler calls
// here is async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kel::cleanup {

// A temporary file that must not outlive the program unless it is published. Returns a
// slot for forgetTempFile; -1 when the table is full (the file then is only removed by
// the normal paths).
int rememberTempFile(const std::string& path);
// The same on POSIX for a file by its directory (an open descriptor, kept open while the
// file is remembered), its name there and which file it is (device and inode): that file
// alone is removed, in that directory, even where the directory has been renamed or
// another file put under the name meanwhile.
int rememberTempFile(int directoryFd, const std::string& name, std::uint64_t device,
                     std::uint64_t inode);
void forgetTempFile(int slot);
// Unlinks every remembered temporary file. Async-signal-safe.
void removeTempFilesNow();

// The console's hand-back for signal handlers, registered by the console that is
// started (nullptr when none is): the console as it was found, at an end (ending, with
// the cursor below the screen) or at a stop. It must be async-signal-safe.
void setConsoleHandBack(void (*handBack)(bool ending));
void handBackConsoleNow(bool ending);

// The speaker's hooks for signal handlers: cut the sound before the process stops or
// dies, and allow it again on resuming. Each must be async-signal-safe.
void setSpeakerHooks(void (*mute)(), void (*unmute)());
void muteSpeakerNow();
void unmuteSpeakerNow();

// The diagnostic line of an end other than the normal one, for scripts and logs: it
// goes to standard error only when that is not a terminal, after the terminal is handed
// back. The prefix ("flag: ") is kept for the end by a signal, and whether standard
// error is a terminal is looked at once, here.
void setDiagnosticPrefix(const std::string& prefix);
// One line and its line end, a control code in it written as "?". Async-signal-safe.
void writeDiagnosticNow(const char* line, std::size_t length);
// The line of an end by a signal: the prefix, then "ended by signal SIGINT" or the like.
// Async-signal-safe.
void noteSignalEndNow(int signo);

// The line about a sound device that the user named and that did not open: it goes to
// standard error wherever that is, the terminal too, but not before the terminal is
// handed back, and only once. Held until then, written at once after it. Any thread
// may hold it.
void holdSoundLine(const std::string& line);
// The terminal is the shell's again (or there was none): the sound line held, if any,
// now, and any later one at once. afterText: the cursor stands after text on its row,
// so a line on the terminal starts on the next. Async-signal-safe.
void writeSoundLineNow(bool afterText = false);

}  // namespace kel::cleanup
