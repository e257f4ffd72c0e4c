// The tone timeline as a square wave in a stream of S16 mono samples: portable code, with
// nothing of any audio system in it, for every audio output to play.
//
// A tone sounds from a monotonic time for a number of player steps of 2048/1,193,180 s.
// The stream's sample i stands for the monotonic time origin + i / rate, so a tone's
// first and last samples follow from its times alone: tones queued back to back are
// sample-adjacent, and the square wave's phase runs on from one into the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace kel {

// Tones from here up are above hearing and stay silent.
constexpr double highestAudibleHz = 20000.0;

// The square wave's amplitude in the S16 samples.
constexpr std::int16_t toneAmplitude = 8000;

// Not thread-safe: the speaker's thread owns it.
class ToneStream {
public:
    // Sample 0 of the stream stands for the monotonic time origin.
    ToneStream(unsigned rate, double origin);

    unsigned rate() const { return rate_; }
    // The index of the sample that stands for monotonic time t.
    std::int64_t sampleAt(double t) const;
    // The index of the next sample that render gives.
    std::int64_t position() const { return position_; }

    // Queues a tone. A tone that starts where the last one queued ends (within half a
    // sample) starts on that tone's last sample + 1 and carries its phase on. A tone that
    // would overlap the one before starts where it ends; a tone or part of one that lies
    // before the position is not heard.
    void addTone(std::uint16_t divisor, std::uint32_t steps, double start);
    // Every tone ends at time t at the latest; tones that start at t or later go.
    void cut(double t);

    // Whether every tone queued ends before the position: all that is left is silence.
    bool silentOn() const { return tones_.empty() || tones_.back().end <= position_; }

    // The next count samples.
    void render(std::int16_t* out, std::size_t count);
    // Moves the position on to index without giving the samples.
    void skipTo(std::int64_t index);

private:
    struct Tone {
        std::int64_t start;
        std::int64_t end;
        double increment;  // cycles per sample
        bool audible;
        bool followsOn;  // starts where the tone before ends: the phase carries on
    };

    void renderTone(const Tone& tone, std::int16_t* out, std::size_t count);

    unsigned rate_;
    double origin_;
    std::deque<Tone> tones_;
    std::int64_t position_ = 0;
    double phase_ = 0;          // of the tone being played, in cycles, 0 to 1
    bool inTone_ = false;       // the first queued tone has begun (phase_ is its own)
    bool freshStart_ = false;   // the next sample is the first of a tone out of silence
    std::int64_t lastEnd_ = 0;  // end of the tone last popped; phase_ belongs to it
    bool lastEndValid_ = false;
    bool haveQueued_ = false;  // lastQueuedEnd* describe the tone last queued
    double lastQueuedEndTime_ = 0;
    std::int64_t lastQueuedEnd_ = 0;
};

}  // namespace kel
