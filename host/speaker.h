// The speaker: the tone timeline kept on the monotonic clock, played through one tone
// output (host/tone_output.h) on a thread of its own.
//
// The program's calls never wait for the device: they only queue for the audio thread,
// which opens the output in the background and hands it the timeline. While nothing
// sounds and nothing is queued the thread sleeps until the program queues something.
// Without an output everything goes on in silence, every timing the same.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/pc_timer.h"  // tones in timer divisors and player steps
#include "host/tone_output.h"

namespace kel {

class Speaker {
public:
    // No output at all (no device, no bell) starts no thread.
    explicit Speaker(ToneOutputOpeners openers);
    explicit Speaker(ToneOutputOpener opener) : Speaker(ToneOutputOpeners{std::move(opener), {}}) {}
    ~Speaker();                             // shutdown()
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // Starts the audio thread, which opens the output. Never waits for it. Also hooks
    // the tones' mute (host/tone_mute.h) into the signal handlers. Without a thread the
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
        std::condition_variable wake;  // a new event or the stop, for a sleeping thread
        std::vector<Event> inbox;
        State state = State::opening;
        bool stopping = false;
        double stopAt = 0;
    };

    static void run(std::shared_ptr<Shared> shared, ToneOutputOpeners openers);
    static std::unique_ptr<ToneOutput> open(Shared& shared, const ToneOutputOpeners& openers);
    static void play(Shared& shared, ToneOutput& output);
    static double earliestTone(Shared& shared, double opened);

    ToneOutputOpeners openers_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool started_ = false;
};

}  // namespace kel
