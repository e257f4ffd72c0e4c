// Where the tones go on Windows, as the user chooses with FLAG_KVT_SOUND:
//
//   unset or empty   the default audio output (waveOut); the console's bell instead in a
//                    remote session (SSH_CONNECTION or SSH_TTY set), and where the
//                    default output does not open while the screen is a console
//   none             no sound at all, every timing the same
//   bell             the console's bell: one BEL at the start of each burst of tones
//
// The value is taken without regard to case and to blanks at its end, as Windows takes
// names (`set FLAG_KVT_SOUND=none ` at the Command Prompt keeps the blank); blanks alone
// are a variable left unset.
//
// Any other value names no output that Windows has: the run goes on in silence with the
// same timing. A choice that the variable named and that did not sound (another value,
// the bell without a console) says so in one line on standard error once the console is
// handed back, wherever standard error is; a default that is missing says nothing.
#pragma once

#include <functional>
#include <string>

#include "host/tone_output.h"

namespace kel {

// What the variable asks for.
struct WindowsSoundRequest {
    enum class Kind { defaultOutput, none, bell, unknown };
    Kind kind = Kind::defaultOutput;
    std::string value;  // as the variable gave it
};

// The request that a value of the variable makes (nullptr: unset); remote: the session is
// a remote one.
WindowsSoundRequest windowsSoundRequestOf(const char* value, bool remote);

// "flag: no sound: ..." for a request that the variable named and that gives no sound.
std::string windowsNoSoundLine(const std::string& program, const WindowsSoundRequest& request);

// The openers for a request: output opens the default audio output, bell the console's
// bell (nullptr when the screen is not a console); report writes the line about a request
// that gives no sound (the host writes it once the console is handed back).
ToneOutputOpeners windowsOpenersFor(const WindowsSoundRequest& request, const std::string& program,
                                    ToneOutputOpener output, ToneOutputOpener bell,
                                    std::function<void(const std::string&)> report);

}  // namespace kel
