// Where the tones go, as the user chooses with one environment variable:
//
//   FLAG_KVT_SOUND unset or empty   ALSA's "default" device
//   FLAG_KVT_SOUND=none             no sound at all, every timing the same
//   FLAG_KVT_SOUND=/dev/input/...   the PC speaker's input-event device (a path: it
//                                   begins with a slash)
//   FLAG_KVT_SOUND=NAME             the ALSA device of that name (hw:1, plughw:0,0, a
//                                   name from ~/.asoundrc)
//
// When the chosen device does not open, the run goes on in silence with the same
// timing, and one line on standard error says so unless standard error is the terminal.
#pragma once

#include <string>

#include "host/tone_output.h"

namespace kel {

inline constexpr const char* soundVariable = "FLAG_KVT_SOUND";

struct SoundChoice {
    enum class Kind { alsa, none, toneDevice };
    Kind kind = Kind::alsa;
    std::string device = "default";  // the ALSA name or the device's path
};

// The choice that a value of the variable makes (nullptr: unset).
SoundChoice soundChoiceOf(const char* value);

// "flag: no sound: ..." for a device that did not open; written in one piece, and only
// when standard error is not the terminal.
void reportNoSound(const std::string& program, const SoundChoice& choice, const std::string& why);

// The tone output as chosen: the sample stream on an ALSA device, the tone device, or
// none (an empty opener). program names the program in the line about a device that did
// not open.
ToneOutputOpener chosenOutput(const SoundChoice& choice, const std::string& program);

}  // namespace kel
