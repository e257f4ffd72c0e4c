// The tone output of every audio device that plays a stream of samples (ALSA on Linux,
// waveOut on Windows): the timeline rendered as a square wave (host/tone_stream.h) up to
// the present moment and handed to the device, which plays it a constant short latency
// later. So the sound keeps in step with the timeline even on a device that takes
// samples faster than real time, and a recording holds what is heard, when it is heard.
//
// A tone that was due before the device opened plays late by the time the opening took,
// up to lateStartLimit; the whole timeline keeps that delay for the rest of the run, so
// back-to-back tones stay adjacent. What is older still is not heard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "host/tone_output.h"

namespace kel {

// One audio device: it plays a stream of S16 mono samples.
class AudioOutput {
public:
    // Closes the device, throwing away what it still holds.
    virtual ~AudioOutput() = default;
    virtual unsigned rate() const = 0;
    // Hands over up to count samples without waiting. Gives how many the device took (0
    // when its buffer is full), or -1 when it had run dry: it is then ready again, empty,
    // and took none of these.
    virtual long write(const std::int16_t* samples, std::size_t count) = 0;
    // Samples handed over and not yet played.
    virtual long unplayed() = 0;
};

// Opens a device; nullptr when there is none. May take its time.
using OutputOpener = std::function<std::unique_ptr<AudioOutput>()>;

struct SampleTiming {
    // Sample rate asked of the device (it may give another).
    static constexpr unsigned wantedRate = 48000;
    // The device's buffer.
    static constexpr double bufferSeconds = 0.050;
    // Time from a sample's moment to its sounding: the stream is written this far ahead
    // of what the device plays, and never ahead of the present moment.
    static constexpr double latencySeconds = 0.025;
    static constexpr double lateStartLimit = 0.100;
};
static_assert(SampleTiming::latencySeconds + SampleTiming::lateStartLimit <= ToneOutput::endSeconds,
              "a sample device ends within the time that the speaker gives an output");

// The tone output on the device that opener opens.
ToneOutputOpener samplesTo(OutputOpener opener);

}  // namespace kel
