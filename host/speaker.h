// The speaker: the tone timeline kept on the monotonic clock, played through an audio
// output on a thread of its own.
//
// The timeline is rendered as a tone stream (host/tone_stream.h) only up to the present
// moment, and the output plays it a constant short latency later; so it keeps in step
// with the timeline even on an output that takes samples faster than real time, and a
// recording holds what is heard, when it is heard. While nothing sounds and nothing is
// queued the audio thread sleeps until the program queues something.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/pc_timer.h"  // tones in timer divisors and player steps

namespace kel {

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

    explicit Speaker(OutputOpener opener);
    ~Speaker();                             // shutdown()
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // Starts the audio thread, which opens the output. Never waits for it. Also hooks
    // the speaker into the signal handlers' mute and unmute. Without a thread the
    // speaker stays silent, as without an output.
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
        std::condition_variable wake;  // a new event or the stop, for an idle thread
        std::vector<Event> inbox;
        State state = State::opening;
        bool stopping = false;
        double stopAt = 0;
    };

    // The audio thread's side of a run with an output.
    class Playback;

    static void run(std::shared_ptr<Shared> shared, OutputOpener opener);
    static void play(Shared& shared, AudioOutput& output);

    OutputOpener opener_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool started_ = false;
};

}  // namespace kel
