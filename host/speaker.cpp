#include "host/speaker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

#include "host/audio_alsa.h"
#include "host/clock.h"
#include "host/exit_cleanup.h"

namespace kel {
namespace {

std::atomic<bool> muted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The stream is rendered up to this long before the present moment, so that a tone
// queued to start "now" is in the queue before its first sample is made.
constexpr double renderMargin = 0.002;
// How often the audio thread looks at the clock: often enough that the device, which
// holds about one latency of samples, never runs dry between two looks.
constexpr double wakeSeconds = 0.010;
// More than this behind the present moment, the thread was stopped (the program was
// suspended): what it missed was not heard and is skipped.
constexpr double stallSeconds = 0.25;
// Samples rendered at a time.
constexpr std::size_t chunkSamples = 1024;

double fraction(double x) { return x - std::floor(x); }

// The correction that takes the step out of a naive square wave near each edge, so that
// its harmonics above half the sample rate do not fold back as aliases.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

}  // namespace

// ---------------------------------------------------------------- the tone stream

ToneStream::ToneStream(unsigned rate, double origin) : rate_(rate), origin_(origin) {}

std::int64_t ToneStream::sampleAt(double t) const {
    return std::llround((t - origin_) * rate_);
}

void ToneStream::addTone(std::uint16_t divisor, std::uint32_t steps, double start) {
    if (steps == 0) return;
    double endTime = start + steps * playerStep;
    std::int64_t first = sampleAt(start);
    std::int64_t last = sampleAt(endTime);
    bool followsOn = false;
    if (haveQueued_) {
        if (std::abs(start - lastQueuedEndTime_) * rate_ < 0.5) {
            first = lastQueuedEnd_;
            followsOn = true;
        } else if (first < lastQueuedEnd_) {
            first = lastQueuedEnd_;
        }
    }
    if (!haveQueued_ || last > lastQueuedEnd_) lastQueuedEnd_ = last;
    lastQueuedEndTime_ = endTime;
    haveQueued_ = true;
    if (last <= first || last <= position_) return;

    double hz = divisor == 0 ? std::numeric_limits<double>::infinity() : static_cast<double>(timerClock) / divisor;
    Tone tone;
    tone.start = first;
    tone.end = last;
    tone.audible = hz < highestAudibleHz && hz < rate_ / 2.0;
    tone.increment = tone.audible ? hz / rate_ : 0.0;
    tone.followsOn = followsOn;
    tones_.push_back(tone);
}

void ToneStream::cut(double t) {
    std::int64_t at = sampleAt(t);
    while (!tones_.empty() && tones_.back().start >= at) tones_.pop_back();
    for (Tone& tone : tones_) tone.end = std::min(tone.end, at);
    if (tones_.empty()) inTone_ = false;
    haveQueued_ = false;
}

void ToneStream::renderTone(const Tone& tone, std::int16_t* out, std::size_t count) {
    if (!tone.audible) {
        std::fill(out, out + count, std::int16_t{0});
        return;
    }
    double dt = tone.increment;
    for (std::size_t i = 0; i < count; ++i) {
        double t = phase_;
        double value = t < 0.5 ? 1.0 : -1.0;
        // Out of silence the first edge is a step of half the height.
        value += freshStart_ ? 0.5 * polyBlep(t, dt) : polyBlep(t, dt);
        freshStart_ = false;
        value -= polyBlep(t < 0.5 ? t + 0.5 : t - 0.5, dt);
        double scaled = value * toneAmplitude;
        out[i] = static_cast<std::int16_t>(scaled + (scaled < 0 ? -0.5 : 0.5));
        phase_ += dt;
        if (phase_ >= 1.0) phase_ -= 1.0;
    }
}

void ToneStream::render(std::int16_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        while (!tones_.empty() && tones_.front().end <= position_) {
            lastEnd_ = tones_.front().end;
            lastEndValid_ = inTone_ && tones_.front().audible;
            inTone_ = false;
            tones_.pop_front();
        }
        std::size_t left = count - done;
        if (tones_.empty() || tones_.front().start > position_) {
            std::size_t n = left;
            if (!tones_.empty())
                n = std::min<std::size_t>(n, tones_.front().start - position_);
            std::fill(out + done, out + done + n, std::int16_t{0});
            position_ += n;
            done += n;
            lastEndValid_ = false;  // a gap: nothing to carry on
            continue;
        }
        const Tone& tone = tones_.front();
        if (!inTone_) {
            bool carryOn = tone.followsOn && lastEndValid_ && lastEnd_ == tone.start &&
                           position_ == tone.start;
            if (!carryOn) phase_ = fraction((position_ - tone.start) * tone.increment);
            freshStart_ = !carryOn && position_ == tone.start;
            inTone_ = true;
        }
        std::size_t n = std::min<std::size_t>(left, tone.end - position_);
        renderTone(tone, out + done, n);
        position_ += n;
        done += n;
    }
}

void ToneStream::skipTo(std::int64_t index) {
    if (index <= position_) return;
    while (!tones_.empty() && tones_.front().end <= index) tones_.pop_front();
    inTone_ = false;
    lastEndValid_ = false;
    position_ = index;
}

// ---------------------------------------------------------------- the speaker

Speaker::Speaker()
    : Speaker([] { return openAlsaOutput(wantedRate, bufferSeconds); }) {}

Speaker::Speaker(OutputOpener opener)
    : opener_(std::move(opener)), shared_(std::make_shared<Shared>()) {}

Speaker::~Speaker() { shutdown(); }

void Speaker::muteNow() noexcept { muted.store(true); }
void Speaker::unmuteNow() noexcept { muted.store(false); }

void Speaker::start() {
    if (started_) return;
    started_ = true;
    cleanup::setSpeakerHooks(&Speaker::muteNow, &Speaker::unmuteNow);
    thread_ = std::thread(&Speaker::run, shared_, opener_);
}

void Speaker::playTone(std::uint16_t divisor, std::uint32_t steps, double start) {
    if (steps == 0) return;
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping || shared_->state == State::noOutput ||
        shared_->state == State::finished)
        return;
    auto& inbox = shared_->inbox;
    // Before the output is open the inbox only grows; tones this old are never heard.
    if (inbox.size() >= 4096) inbox.erase(inbox.begin(), inbox.begin() + 2048);
    inbox.push_back(Event{false, divisor, steps, start});
}

void Speaker::silence() {
    double now = monotonicNow();
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping || shared_->state == State::noOutput ||
        shared_->state == State::finished)
        return;
    shared_->inbox.push_back(Event{true, 0, 0, now});
}

void Speaker::shutdown() {
    if (!started_) return;
    if (!thread_.joinable()) return;
    bool finished;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->stopping = true;
        shared_->stopAt = monotonicNow();
        // A device still opening is not waited for long; one that plays needs at most
        // its latency to sound what was already due.
        auto limit = std::chrono::duration<double>(
            shared_->state == State::opening ? 0.05 : latencySeconds + lateStartLimit + 0.1);
        finished = shared_->done.wait_for(lock, limit, [&] {
            return shared_->state == State::finished || shared_->state == State::noOutput;
        });
    }
    if (finished)
        thread_.join();
    else
        thread_.detach();  // it holds its own share of the state and ends by itself
}

void Speaker::run(std::shared_ptr<Shared> shared, OutputOpener opener) {
    std::unique_ptr<AudioOutput> output = opener ? opener() : nullptr;
    bool opened = output != nullptr;
    if (opened) {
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

void Speaker::play(Shared& shared, AudioOutput& output) {
    const unsigned rate = output.rate();
    const double opened = monotonicNow();

    // A tone that was due while the device opened plays late, and the whole timeline
    // with it, so that it is heard whole.
    double earliest = opened;
    {
        std::lock_guard lock(shared.mutex);
        for (const Event& e : shared.inbox)
            if (!e.isCut) earliest = std::min(earliest, e.time);
        shared.state = State::running;
    }
    double late = std::clamp(opened - latencySeconds - earliest, 0.0, lateStartLimit);
    const double delay = latencySeconds + late;  // from a sample's moment to its sounding
    ToneStream stream(rate, opened - delay);

    const auto stallSamples = static_cast<std::int64_t>(stallSeconds * rate);
    const std::vector<std::int16_t> refill(static_cast<std::size_t>(latencySeconds * rate), 0);
    std::vector<std::int16_t> pending;
    std::size_t sent = 0;
    std::int64_t written = 0;     // samples the device took
    std::int64_t audibleEnd = 0;  // written samples up to the last one not silent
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
                stream.cut(e.time);
            else
                stream.addTone(e.divisor, e.steps, e.time);
        }
        events.clear();

        std::int64_t due = stream.sampleAt(stopping ? std::min(stopAt, now) : now - renderMargin);
        if (due - stream.position() > stallSamples) {
            stream.skipTo(due);
            pending.clear();
            sent = 0;
        }

        for (;;) {
            if (sent == pending.size()) {
                pending.clear();
                sent = 0;
                std::int64_t n = std::min<std::int64_t>(due - stream.position(), chunkSamples);
                if (n <= 0) break;
                pending.resize(static_cast<std::size_t>(n));
                stream.render(pending.data(), pending.size());
            }
            if (muted.load()) std::fill(pending.begin() + sent, pending.end(), std::int16_t{0});
            long took = output.write(pending.data() + sent, pending.size() - sent);
            if (took < 0) {
                // The device ran dry: what was due meanwhile was not heard. Start again
                // one latency ahead.
                pending.clear();
                sent = 0;
                stream.skipTo(due);
                long filled = output.write(refill.data(), refill.size());
                if (filled > 0) written += filled;
                break;
            }
            for (long i = took; i > 0; --i) {
                if (pending[sent + i - 1] != 0) {
                    audibleEnd = written + i;
                    break;
                }
            }
            written += took;
            sent += static_cast<std::size_t>(took);
            if (sent < pending.size()) break;  // the device is full for now
        }

        if (stopping) {
            double deadline = stopAt + delay + 0.03;
            bool allWritten = stream.position() >= due && sent == pending.size();
            if (allWritten) {
                // Let the device sound what was due before the end, then close.
                while (monotonicNow() < deadline) {
                    long left = output.unplayed();
                    if (left < 0 || written - left >= audibleEnd) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                return;
            }
            if (monotonicNow() >= deadline) return;
        }

        // A plain sleep costs least (a condition variable's timed wait takes a second
        // system call to give its mutex back); the end of the program waits for it at
        // most once.
        std::this_thread::sleep_for(std::chrono::duration<double>(wakeSeconds));
    }
}

}  // namespace kel
