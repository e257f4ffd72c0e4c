// Sound through ALSA's default device, which desktops route to PipeWire or PulseAudio.
#pragma once

#include <memory>

#include "host/speaker.h"

namespace kel {

// Opens the default PCM for S16 mono playback at about rate samples a second with a
// buffer of about bufferSeconds, never blocking on a busy device. ALSA's own messages
// are silenced first, so that none reaches the terminal. nullptr when there is no
// device (or the build has no ALSA).
std::unique_ptr<AudioOutput> openAlsaOutput(unsigned rate, double bufferSeconds);

}  // namespace kel
