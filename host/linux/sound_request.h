// Where the tones go, as the user chooses with one environment variable:
//
//   FLAG_KVT_SOUND unset or empty   ALSA's "default" device; the terminal's bell instead
//                                   in a remote session (SSH_CONNECTION or SSH_TTY set),
//                                   and where the default device does not open while the
//                                   screen is a terminal
//   FLAG_KVT_SOUND=none             no sound at all, every timing the same
//   FLAG_KVT_SOUND=bell             the terminal's bell: one BEL at the start of each
//                                   burst of tones
//   FLAG_KVT_SOUND=/dev/input/...   the PC speaker's input-event device (a path: it
//                                   begins with a slash)
//   FLAG_KVT_SOUND=NAME             the ALSA device of that name (hw:1, plughw:0,0, a
//                                   name from ~/.asoundrc)
//
// When the device does not open, the run goes on in silence with the same timing. When
// the variable named it, one line on standard error says so once the terminal is handed
// back, wherever standard error is; a default that is missing is no error of the
// user's, and says nothing.
#pragma once

#include <string>

#include "host/bell_output.h"  // remoteSession
#include "host/tone_output.h"

namespace kel {

// What the variable asks for: the kind of output and the device that it names.
struct SoundRequest {
    enum class Kind { alsa, none, toneDevice, bell };
    Kind kind = Kind::alsa;
    std::string device = "default";  // the ALSA name or the device's path
    bool named = false;              // the variable chose it; unset, it is the default
};

// The request that a value of the variable makes (nullptr: unset); remote: the session
// is a remote one.
SoundRequest soundRequestOf(const char* value, bool remote = false);

// "flag: no sound: ..." for a device that the variable named and that did not open (why:
// the host's words); empty for a default that the variable did not name.
std::string noSoundLine(const std::string& program, const SoundRequest& request,
                        const std::string& why);
// The same for a path that is not a tone device: "... is not a tone device".
std::string notToneDeviceLine(const std::string& program, const SoundRequest& request);
// Either line, held for the hand-back (host/exit_cleanup.h).
void reportNoSound(const std::string& program, const SoundRequest& request, const std::string& why);
void reportNotToneDevice(const std::string& program, const SoundRequest& request);

// The openers for a request: the sample stream on an ALSA device, the tone device, the
// terminal's bell, or none. bell opens the bell's output, nullptr when the screen is not
// a terminal; program names the program in the line about a device that did not open.
ToneOutputOpeners openersFor(const SoundRequest& request, const std::string& program,
                             ToneOutputOpener bell = nullptr);

}  // namespace kel
