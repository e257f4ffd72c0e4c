#include "host/sample_output.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "host/clock.h"
#include "host/tone_mute.h"
#include "host/tone_stream.h"

namespace kel {
namespace {

// The stream is rendered up to this long before the present moment, so that a tone
// queued to start "now" is in the queue before its first sample is made.
constexpr double renderMargin = 0.002;
// How often the speaker's thread comes back while a tone is queued or sounds: often
// enough that the device, which holds about one latency of samples, never runs dry
// between two looks.
constexpr double wakeSeconds = 0.010;
// More than this behind the present moment, the thread was stopped (the program was
// suspended): what it missed was not heard and is skipped.
constexpr double stallSeconds = 0.25;
// Samples rendered at a time.
constexpr std::size_t chunkSamples = 1024;

// The timeline as a stream, the samples rendered and not yet taken by the device, and
// how far the device has got.
class SampleOutput : public ToneOutput {
public:
    explicit SampleOutput(std::unique_ptr<AudioOutput> device)
        : device_(std::move(device)),
          rate_(device_->rate()),
          stream_(rate_, 0),
          stallSamples_(static_cast<std::int64_t>(stallSeconds * rate_)),
          refill_(static_cast<std::size_t>(SampleTiming::latencySeconds * rate_), 0) {}

    void begin(double opened, double earliestTone) override;
    void addTone(std::uint16_t divisor, std::uint32_t steps, double start) override {
        stream_.addTone(divisor, steps, start);
    }
    void cut(double at) override { stream_.cut(at); }
    Next play(double now) override;
    bool end(double stopAt, double now) override;

private:
    // The sample up to which the stream is due at monotonic time now.
    std::int64_t dueAt(double now) const;
    // After a stall what was missed is not heard: the stream moves on to what is due.
    void skipMissed(std::int64_t due);
    // Hands the device the stream up to due, as much as it takes.
    void writeUpTo(std::int64_t due);
    // At the end of the run: whether the device may be closed, once it has sounded what
    // was due before the end or the time for that is up.
    bool endReached(std::int64_t due);
    // Nothing sounds from here on and everything rendered has gone to the device.
    bool idle() const { return stream_.silentOn() && sent_ == pending_.size(); }
    // The next chunk of what is due into pending_; false when nothing more is due.
    bool renderChunk(std::int64_t due);
    void noteTaken(long took);
    void restartAfterUnderrun(std::int64_t due);
    void letDeviceSound(double deadline);

    std::unique_ptr<AudioOutput> device_;
    const unsigned rate_;
    double delay_ = 0;
    ToneStream stream_;
    const std::int64_t stallSamples_;
    const std::vector<std::int16_t> refill_;
    std::vector<std::int16_t> pending_;
    std::size_t sent_ = 0;
    std::int64_t written_ = 0;     // samples the device took
    std::int64_t audibleEnd_ = 0;  // written samples up to the last one not silent
    bool stopping_ = false;
    double stopAt_ = 0;
    bool resumed_ = false;  // just woken from idling: the silence since then is no stall
};

// A tone that was due while the device opened plays late, and the whole timeline with
// it, so that it is heard whole: the time from a sample's moment to its sounding.
void SampleOutput::begin(double opened, double earliestTone) {
    double late = std::clamp(opened - SampleTiming::latencySeconds - earliestTone, 0.0,
                             SampleTiming::lateStartLimit);
    delay_ = SampleTiming::latencySeconds + late;
    stream_ = ToneStream(rate_, opened - delay_);
}

ToneOutput::Next SampleOutput::play(double now) {
    std::int64_t due = dueAt(now);
    skipMissed(due);
    writeUpTo(due);
    if (idle()) {
        // The thread sleeps until the program queues something.
        resumed_ = true;
        return Next{};
    }
    return Next{monotonicNow() + wakeSeconds, false};
}

bool SampleOutput::end(double stopAt, double now) {
    stopping_ = true;
    stopAt_ = stopAt;
    std::int64_t due = dueAt(now);
    if (idle() && endReached(due)) return true;
    skipMissed(due);
    writeUpTo(due);
    return endReached(due);
}

std::int64_t SampleOutput::dueAt(double now) const {
    return stream_.sampleAt(stopping_ ? std::min(stopAt_, now) : now - renderMargin);
}

void SampleOutput::skipMissed(std::int64_t due) {
    // The silence of an idle spell was paced by the program, not missed: it goes to the
    // device as it comes, so that the next tone starts on its timeline. A device that
    // has run dry meanwhile says so at the first write and starts again from the present.
    if (std::exchange(resumed_, false)) return;
    if (due - stream_.position() <= stallSamples_) return;
    stream_.skipTo(due);
    pending_.clear();
    sent_ = 0;
}

void SampleOutput::writeUpTo(std::int64_t due) {
    for (;;) {
        if (sent_ == pending_.size() && !renderChunk(due)) return;
        if (tonesMuted())
            std::fill(pending_.begin() + sent_, pending_.end(), std::int16_t{0});
        long took = device_->write(pending_.data() + sent_, pending_.size() - sent_);
        if (took < 0) {
            restartAfterUnderrun(due);
            return;
        }
        noteTaken(took);
        if (sent_ < pending_.size()) return;  // the device is full for now
    }
}

bool SampleOutput::renderChunk(std::int64_t due) {
    pending_.clear();
    sent_ = 0;
    std::int64_t n = std::min<std::int64_t>(due - stream_.position(), chunkSamples);
    if (n <= 0) return false;
    pending_.resize(static_cast<std::size_t>(n));
    stream_.render(pending_.data(), pending_.size());
    return true;
}

void SampleOutput::noteTaken(long took) {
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
void SampleOutput::restartAfterUnderrun(std::int64_t due) {
    pending_.clear();
    sent_ = 0;
    stream_.skipTo(due);
    long filled = device_->write(refill_.data(), refill_.size());
    if (filled > 0) written_ += filled;
}

bool SampleOutput::endReached(std::int64_t due) {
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
void SampleOutput::letDeviceSound(double deadline) {
    while (monotonicNow() < deadline) {
        long left = device_->unplayed();
        if (left < 0 || written_ - left >= audibleEnd_) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

ToneOutputOpener samplesTo(OutputOpener opener) {
    return [opener = std::move(opener)]() -> std::unique_ptr<ToneOutput> {
        std::unique_ptr<AudioOutput> device = opener ? opener() : nullptr;
        if (!device) return nullptr;
        return std::make_unique<SampleOutput>(std::move(device));
    };
}

}  // namespace kel
