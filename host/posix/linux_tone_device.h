// The machine's own PC speaker through the kernel's input-event tone device (the pcspkr
// driver's /dev/input/by-path/platform-pcspkr-event-spkr), played as the beep tool
// plays it: an EV_SND / SND_TONE event with the frequency in Hz starts a tone, one with
// 0 silences the speaker.
//
// The speaker's thread comes back at each moment a tone starts or ends, and the event
// is written then, so back to back tones follow each other without a silent event
// between them. Each event's time field holds the moment of the timeline it stands for
// (the kernel takes no notice of it). The speaker is silenced at every end: the end of
// the run, the driver's close and, through the speaker's mute, every signal that ends or
// stops the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/tone_output.h"

namespace kel {

// The frequency a tone event carries for a timer divisor: whole Hz, and 0 (silence)
// for a tone above hearing, as on every other output.
std::int32_t toneEventHz(std::uint16_t divisor);

// Opens the device at path for writing, never waiting: a character device or a FIFO (a
// FIFO only while something reads it). nullptr when it does not open; then why says
// why.
std::unique_ptr<ToneOutput> openToneDevice(const std::string& path, std::string& why);

}  // namespace kel
