#include "host/speaker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <utility>

#include "host/clock.h"
#include "host/exit_cleanup.h"
#include "host/tone_mute.h"

namespace kel {
namespace {

// How often the thread asks the output again while the run ends.
constexpr double endPollSeconds = 0.010;
// The longest an output takes at the end, with room to spare.
constexpr double endLimitSeconds = ToneOutput::endSeconds + 0.1;

std::chrono::steady_clock::time_point steadyAt(double monotonic) {
    // The steady clock is the monotonic clock.
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(monotonic)));
}

}  // namespace

Speaker::Speaker(ToneOutputOpeners openers)
    : openers_(std::move(openers)), shared_(std::make_shared<Shared>()) {}

Speaker::~Speaker() { shutdown(); }

void Speaker::start() {
    if (started_) return;
    started_ = true;
    if (!openers_.device && !openers_.bell) {
        std::lock_guard lock(shared_->mutex);
        shared_->state = State::noOutput;
        return;
    }
    cleanup::setSpeakerHooks(&muteTonesNow, &unmuteTonesNow);
    try {
        thread_ = std::thread(&Speaker::run, shared_, openers_);
    } catch (const std::exception&) {
        // No thread (too little memory, too many threads): the run goes on in silence.
        std::lock_guard lock(shared_->mutex);
        shared_->state = State::noOutput;
    }
}

void Speaker::playTone(std::uint16_t divisor, std::uint32_t steps, double start) {
    if (steps == 0) return;
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping || shared_->state == State::noOutput || shared_->state == State::finished)
        return;
    auto& inbox = shared_->inbox;
    // Before the output is open the inbox only grows; tones this old are never heard.
    if (inbox.size() >= 4096) inbox.erase(inbox.begin(), inbox.begin() + 2048);
    inbox.push_back(Event{false, divisor, steps, start});
    shared_->wake.notify_one();
}

void Speaker::silence() {
    double now = monotonicNow();
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping || shared_->state == State::noOutput || shared_->state == State::finished)
        return;
    shared_->inbox.push_back(Event{true, 0, 0, now});
    shared_->wake.notify_one();
}

void Speaker::shutdown() {
    if (!started_) return;
    if (!thread_.joinable()) return;
    bool finished;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->stopping = true;
        shared_->stopAt = monotonicNow();
        shared_->wake.notify_one();
        // A device still opening is not waited for long; one that plays needs at most
        // its latency to sound what was already due.
        auto limit = std::chrono::duration<double>(
            shared_->state == State::opening ? 0.05 : endLimitSeconds);
        finished = shared_->done.wait_for(lock, limit, [&] {
            return shared_->state == State::finished || shared_->state == State::noOutput;
        });
    }
    if (finished)
        thread_.join();
    else
        thread_.detach();  // it holds its own share of the state and ends by itself
}

// The device, or in its place the host's bell while the run goes on: the host that the
// bell reaches stays until shutdown has the state, and a thread that shutdown no longer
// waits for finds the run ending.
std::unique_ptr<ToneOutput> Speaker::open(Shared& shared, const ToneOutputOpeners& openers) {
    std::unique_ptr<ToneOutput> output = openers.device ? openers.device() : nullptr;
    if (output || !openers.bell) return output;
    std::lock_guard lock(shared.mutex);
    return shared.stopping ? nullptr : openers.bell();
}

void Speaker::run(std::shared_ptr<Shared> shared, ToneOutputOpeners openers) {
    std::unique_ptr<ToneOutput> output = open(*shared, openers);
    bool opened = output != nullptr;
    if (opened) {
        double at = monotonicNow();
        output->begin(at, earliestTone(*shared, at));
        bool stopping;
        {
            std::lock_guard lock(shared->mutex);
            stopping = shared->stopping;
        }
        if (!stopping) play(*shared, *output);
        output.reset();
    }
    std::lock_guard lock(shared->mutex);
    shared->inbox.clear();
    shared->state = opened ? State::finished : State::noOutput;
    shared->done.notify_all();
}

// The earliest tone queued while the output opened; the speaker is running from here on.
double Speaker::earliestTone(Shared& shared, double opened) {
    double earliest = opened;
    std::lock_guard lock(shared.mutex);
    for (const Event& e : shared.inbox)
        if (!e.isCut) earliest = std::min(earliest, e.time);
    shared.state = State::running;
    return earliest;
}

void Speaker::play(Shared& shared, ToneOutput& output) {
    std::vector<Event> events;
    for (;;) {
        double now = monotonicNow();
        bool stopping;
        double stopAt;
        {
            std::lock_guard lock(shared.mutex);
            events.swap(shared.inbox);
            stopping = shared.stopping;
            stopAt = shared.stopAt;
        }
        for (const Event& e : events) {
            if (e.isCut)
                output.cut(e.time);
            else
                output.addTone(e.divisor, e.steps, e.time);
        }
        events.clear();

        if (stopping) {
            if (output.end(stopAt, now)) return;
            std::this_thread::sleep_for(std::chrono::duration<double>(endPollSeconds));
            continue;
        }
        ToneOutput::Next next = output.play(now);
        if (next.at == ToneOutput::idle || next.wakeOnEvent) {
            std::unique_lock lock(shared.mutex);
            auto woken = [&] { return !shared.inbox.empty() || shared.stopping; };
            if (next.at == ToneOutput::idle)
                shared.wake.wait(lock, woken);
            else
                shared.wake.wait_until(lock, steadyAt(next.at), woken);
            continue;
        }
        // A plain sleep costs least (a condition variable's timed wait takes a second
        // system call to give its mutex back); the end of the program waits for it at
        // most once.
        double wait = next.at - monotonicNow();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
}

}  // namespace kel
