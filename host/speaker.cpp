#include "host/speaker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <utility>

#include "host/clock.h"
#include "host/exit_cleanup.h"
#include "host/tone_stream.h"

namespace kel {
namespace {

std::atomic<bool> muted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The stream is rendered up to this long before the present moment, so that a tone
// queued to start "now" is in the queue before its first sample is made.
constexpr double renderMargin = 0.002;
// How often the audio thread looks at the clock while a tone is queued or sounds: often
// enough that the device, which holds about one latency of samples, never runs dry
// between two looks.
constexpr double wakeSeconds = 0.010;
// More than this behind the present moment, the thread was stopped (the program was
// suspended): what it missed was not heard and is skipped.
constexpr double stallSeconds = 0.25;
// Samples rendered at a time.
constexpr std::size_t chunkSamples = 1024;

}  // namespace

Speaker::Speaker(OutputOpener opener)
    : opener_(std::move(opener)), shared_(std::make_shared<Shared>()) {}

Speaker::~Speaker() { shutdown(); }

void Speaker::muteNow() noexcept { muted.store(true); }
void Speaker::unmuteNow() noexcept { muted.store(false); }

void Speaker::start() {
    if (started_) return;
    started_ = true;
    cleanup::setSpeakerHooks(&Speaker::muteNow, &Speaker::unmuteNow);
    try {
        thread_ = std::thread(&Speaker::run, shared_, opener_);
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

// The timeline as a stream, the samples rendered and not yet taken by the device, and
// how far the device has got.
class Speaker::Playback {
public:
    Playback(Shared& shared, AudioOutput& output);

    // The program's new tones and cuts into the stream; whether the run is ending.
    void takeEvents();
    bool stopping() const { return stopping_; }
    // The sample up to which the stream is due at monotonic time now.
    std::int64_t dueAt(double now) const;
    // After a stall what was missed is not heard: the stream moves on to what is due.
    void skipMissed(std::int64_t due);
    // Hands the device the stream up to due, as much as it takes.
    void writeUpTo(std::int64_t due);
    // At the end of the run: whether the device may be closed, once it has sounded what
    // was due before the end or the time for that is up.
    bool endReached(std::int64_t due);
    // Nothing sounds from here on, everything rendered has gone to the device and nothing
    // new is queued: sleeps until the program queues something or the run ends.
    bool idle() const { return stream_.silentOn() && sent_ == pending_.size(); }
    void sleepUntilEvent();

private:
    // A tone that was due while the device opened plays late, and the whole timeline
    // with it, so that it is heard whole: the time from a sample's moment to its
    // sounding. The speaker is running from here on.
    static double delayFor(Shared& shared, double opened);
    // The next chunk of what is due into pending_; false when nothing more is due.
    bool renderChunk(std::int64_t due);
    void noteTaken(long took);
    void restartAfterUnderrun(std::int64_t due);
    void letDeviceSound(double deadline);

    Shared& shared_;
    AudioOutput& output_;
    const unsigned rate_;
    const double opened_;
    const double delay_;
    ToneStream stream_;
    const std::int64_t stallSamples_;
    const std::vector<std::int16_t> refill_;
    std::vector<std::int16_t> pending_;
    std::size_t sent_ = 0;
    std::int64_t written_ = 0;     // samples the device took
    std::int64_t audibleEnd_ = 0;  // written samples up to the last one not silent
    std::vector<Event> events_;
    bool stopping_ = false;
    double stopAt_ = 0;
    bool resumed_ = false;  // just woken from idling: the silence since then is no stall
};

Speaker::Playback::Playback(Shared& shared, AudioOutput& output)
    : shared_(shared),
      output_(output),
      rate_(output.rate()),
      opened_(monotonicNow()),
      delay_(delayFor(shared, opened_)),
      stream_(rate_, opened_ - delay_),
      stallSamples_(static_cast<std::int64_t>(stallSeconds * rate_)),
      refill_(static_cast<std::size_t>(latencySeconds * rate_), 0) {}

double Speaker::Playback::delayFor(Shared& shared, double opened) {
    double earliest = opened;
    {
        std::lock_guard lock(shared.mutex);
        for (const Event& e : shared.inbox)
            if (!e.isCut) earliest = std::min(earliest, e.time);
        shared.state = State::running;
    }
    double late = std::clamp(opened - latencySeconds - earliest, 0.0, lateStartLimit);
    return latencySeconds + late;
}

void Speaker::Playback::takeEvents() {
    {
        std::lock_guard lock(shared_.mutex);
        events_.swap(shared_.inbox);
        stopping_ = shared_.stopping;
        stopAt_ = shared_.stopAt;
    }
    for (const Event& e : events_) {
        if (e.isCut)
            stream_.cut(e.time);
        else
            stream_.addTone(e.divisor, e.steps, e.time);
    }
    events_.clear();
}

std::int64_t Speaker::Playback::dueAt(double now) const {
    return stream_.sampleAt(stopping_ ? std::min(stopAt_, now) : now - renderMargin);
}

void Speaker::Playback::skipMissed(std::int64_t due) {
    // The silence of an idle spell was paced by the program, not missed: it goes to the
    // device as it comes, so that the next tone starts on its timeline. A device that
    // has run dry meanwhile says so at the first write and starts again from the present.
    if (std::exchange(resumed_, false)) return;
    if (due - stream_.position() <= stallSamples_) return;
    stream_.skipTo(due);
    pending_.clear();
    sent_ = 0;
}

void Speaker::Playback::writeUpTo(std::int64_t due) {
    for (;;) {
        if (sent_ == pending_.size() && !renderChunk(due)) return;
        if (muted.load()) std::fill(pending_.begin() + sent_, pending_.end(), std::int16_t{0});
        long took = output_.write(pending_.data() + sent_, pending_.size() - sent_);
        if (took < 0) {
            restartAfterUnderrun(due);
            return;
        }
        noteTaken(took);
        if (sent_ < pending_.size()) return;  // the device is full for now
    }
}

bool Speaker::Playback::renderChunk(std::int64_t due) {
    pending_.clear();
    sent_ = 0;
    std::int64_t n = std::min<std::int64_t>(due - stream_.position(), chunkSamples);
    if (n <= 0) return false;
    pending_.resize(static_cast<std::size_t>(n));
    stream_.render(pending_.data(), pending_.size());
    return true;
}

void Speaker::Playback::noteTaken(long took) {
    for (long i = took; i > 0; --i) {
        if (pending_[sent_ + i - 1] != 0) {
            audibleEnd_ = written_ + i;
            break;
        }
    }
    written_ += took;
    sent_ += static_cast<std::size_t>(took);
}

// The device ran dry: what was due meanwhile was not heard. Start again one latency
// ahead.
void Speaker::Playback::restartAfterUnderrun(std::int64_t due) {
    pending_.clear();
    sent_ = 0;
    stream_.skipTo(due);
    long filled = output_.write(refill_.data(), refill_.size());
    if (filled > 0) written_ += filled;
}

void Speaker::Playback::sleepUntilEvent() {
    std::unique_lock lock(shared_.mutex);
    shared_.wake.wait(lock, [&] { return !shared_.inbox.empty() || shared_.stopping; });
    resumed_ = true;
}

bool Speaker::Playback::endReached(std::int64_t due) {
    double deadline = stopAt_ + delay_ + 0.03;
    // Silence still due is not written: the device is dropped, not drained.
    bool allWritten = (stream_.position() >= due || stream_.silentOn()) && sent_ == pending_.size();
    if (allWritten) {
        letDeviceSound(deadline);
        return true;
    }
    return monotonicNow() >= deadline;
}

// Lets the device sound what was written up to its last sound, until the deadline.
void Speaker::Playback::letDeviceSound(double deadline) {
    while (monotonicNow() < deadline) {
        long left = output_.unplayed();
        if (left < 0 || written_ - left >= audibleEnd_) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Speaker::play(Shared& shared, AudioOutput& output) {
    Playback playback(shared, output);
    for (;;) {
        double now = monotonicNow();
        playback.takeEvents();
        std::int64_t due = playback.dueAt(now);
        if (playback.stopping() && playback.idle() && playback.endReached(due)) return;
        playback.skipMissed(due);
        playback.writeUpTo(due);
        if (playback.stopping() && playback.endReached(due)) return;
        if (!playback.stopping() && playback.idle()) {
            playback.sleepUntilEvent();
            continue;
        }

        // A plain sleep costs least (a condition variable's timed wait takes a second
        // system call to give its mutex back); the end of the program waits for it at
        // most once.
        std::this_thread::sleep_for(std::chrono::duration<double>(wakeSeconds));
    }
}

}  // namespace kel
