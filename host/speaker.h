// The speaker: the tone timeline kept on the monotonic clock, rendered as a square wave
// into a sample stream that an audio output plays on its own thread.
//
// A tone sounds from a monotonic time for a number of player steps of 2048/1,193,180 s.
// The stream's sample i stands for the monotonic time origin + i / rate, so a tone's
// first and last samples follow from its times alone: tones queued back to back are
// sample-adjacent, and the square wave's phase runs on from one into the next. The
// stream is written only up to the present moment, and the output plays it a constant
// short latency later; so it keeps in step with the timeline even on an output that
// takes samples faster than real time, and a recording holds what is heard, when it is
// heard.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/pc_timer.h"

namespace kel {

// Tones from here up are above hearing and stay silent.
constexpr double highestAudibleHz = 20000.0;

// The square wave's amplitude in the S16 samples.
constexpr std::int16_t toneAmplitude = 8000;

// The timeline of tones as a stream of S16 mono samples. Not thread-safe: the speaker's
// thread owns it.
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
        bool followsOn;    // starts where the tone before ends: the phase carries on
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
    bool haveQueued_ = false;   // lastQueuedEnd* describe the tone last queued
    double lastQueuedEndTime_ = 0;
    std::int64_t lastQueuedEnd_ = 0;
};

// One audio output: a device that plays a stream of S16 mono samples.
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

// Opens an output; nullptr when there is none. May take its time.
using OutputOpener = std::function<std::unique_ptr<AudioOutput>()>;

// The host's speaker. The program's calls never wait for the device: they only queue
// for the audio thread, which opens the output in the background, renders the timeline
// and writes it. Without an output everything goes on in silence.
//
// A tone that was due before the output opened plays late by the time the opening
// took, up to lateStartLimit; the whole timeline keeps that delay for the rest of the
// run, so back-to-back tones stay adjacent. What is older still is not heard.
class Speaker {
public:
    // Sample rate asked of the device (it may give another).
    static constexpr unsigned wantedRate = 48000;
    // The device's buffer.
    static constexpr double bufferSeconds = 0.050;
    // Time from a sample's moment to its sounding: the stream is written this far ahead
    // of what the device plays, and never ahead of the present moment.
    static constexpr double latencySeconds = 0.025;
    static constexpr double lateStartLimit = 0.100;

    Speaker();                              // the ALSA default device
    explicit Speaker(OutputOpener opener);  // another output
    ~Speaker();                             // shutdown()
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // Starts the audio thread, which opens the output. Never waits for it. Also hooks
    // the speaker into the signal handlers' mute and unmute.
    void start();
    // Queues a tone of timer divisor divisor from monotonic time start for steps player
    // steps. Tones come in order and do not overlap.
    void playTone(std::uint16_t divisor, std::uint32_t steps, double start);
    // Cuts every tone off now; those queued for later go.
    void silence();
    // At the end of the program: cuts every tone off now, lets the device sound what was
    // already due (at most the latency), closes it and ends the thread. Does not wait
    // for a device that is still opening.
    void shutdown();

    // Async-signal-safe: every speaker writes silence while muted.
    static void muteNow() noexcept;
    static void unmuteNow() noexcept;

private:
    struct Event {
        bool isCut;
        std::uint16_t divisor;
        std::uint32_t steps;
        double time;
    };
    enum class State { opening, running, noOutput, finished };
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        std::vector<Event> inbox;
        State state = State::opening;
        bool stopping = false;
        double stopAt = 0;
    };

    static void run(std::shared_ptr<Shared> shared, OutputOpener opener);
    static void play(Shared& shared, AudioOutput& output);

    OutputOpener opener_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool started_ = false;
};

}  // namespace kel
