// Sound through an ALSA device: "default" (which desktops route to PipeWire or
// PulseAudio) unless the user names another PCM.
#pragma once

#include <memory>
#include <string>

#include "host/sample_output.h"

namespace kel {

// Opens the PCM named device ("default", "hw:1", "plughw:0,0", a name of the user's
// ~/.asoundrc) for S16 mono playback at about rate samples a second with a buffer of
// about bufferSeconds, never blocking on a busy device. ALSA's own messages are
// silenced first, so that none reaches the terminal. nullptr when the device does not
// open or cannot play S16 mono; then why, when given, says what went wrong. Compiled only
// into a build that found ALSA.
std::unique_ptr<AudioOutput> openAlsaOutput(const std::string& device, unsigned rate,
                                            double bufferSeconds, std::string* why = nullptr);

}  // namespace kel
