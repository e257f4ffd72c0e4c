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

// What openToneDevice says of a file that is no tone device.
inline constexpr const char* notAToneDevice = "not a tone device";

// Whether fd is a tone device: a character device that answers as an input device with
// tone events (EV_SND, SND_TONE). A terminal, /dev/null or a serial port is not one, and
// nothing is written to it.
bool isToneDevice(int fd);

// Opens the device at path for writing, never waiting, and plays on it only if it is a
// tone device. Only a character device of the input subsystem is opened at all; what
// else stands at the path is not a tone device. nullptr when it does not open (why: the
// system's error text) or is not a tone device (why: notAToneDevice).
std::unique_ptr<ToneOutput> openToneDevice(const std::string& path, std::string& why);

// The output on a device already open for writing and known to be a tone device (or a
// stand-in for one); it closes fd.
std::unique_ptr<ToneOutput> toneDeviceOutput(int fd);

}  // namespace kel
