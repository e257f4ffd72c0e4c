// The tone outputs of a system of the POSIX family, chosen by FLAG_KVT_SOUND (the
// terminal's bell among them): each system gives its own (host/linux/tone_outputs.cpp,
// ALSA and the PC speaker's input-event device).
#pragma once

#include <string>

#include "host/tone_output.h"

namespace kel {

// The output that the environment chooses; bell opens the terminal's bell (nullptr when
// the screen is not a terminal); program names the program in the line about a device
// that did not open.
ToneOutputOpeners toneOutputFromEnvironment(const std::string& program, ToneOutputOpener bell);

}  // namespace kel
