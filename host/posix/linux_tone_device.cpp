#include "host/posix/linux_tone_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/pc_timer.h"
#include "host/clock.h"
#include "host/exit_cleanup.h"
#include "host/speaker.h"
#include "host/tone_stream.h"

namespace kel {
namespace {

// What the signal handlers reach: the open device and whether it must stay silent.
std::atomic<int> activeFd{-1};
std::atomic<bool> muted{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

input_event toneEvent(std::int32_t hz, double at) {
    input_event event{};
    double seconds = std::floor(at);
    event.input_event_sec = static_cast<decltype(event.input_event_sec)>(seconds);
    // Rounding can reach a full second: a fraction of 0.9999996 gives 1000000, which the cap turns
    // into 999999.
    event.input_event_usec = static_cast<decltype(event.input_event_usec)>(
        std::min(999999.0, std::round((at - seconds) * 1e6)));
    event.type = EV_SND;
    event.code = SND_TONE;
    event.value = hz;
    return event;
}

const input_event silentEvent = toneEvent(0, 0);

// Async-signal-safe. A full FIFO or a gone device loses the event: nothing waits.
void writeEvent(int fd, const input_event& event) {
    for (;;) {
        ssize_t n = ::write(fd, &event, sizeof event);
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

std::chrono::steady_clock::time_point steadyAt(double monotonic) {
    // The steady clock is the monotonic clock.
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(monotonic)));
}

}  // namespace

std::int32_t toneEventHz(std::uint16_t divisor) {
    // Guards the division; a zero divisor counts as silence.
    if (divisor == 0) return 0;
    double hz = static_cast<double>(timerClock) / divisor;
    if (hz >= highestAudibleHz) return 0;
    return static_cast<std::int32_t>(std::lround(hz));
}

PcSpeaker::PcSpeaker(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        openError_ = std::strerror(errno);
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !(S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
        openError_ = "not a device";
        ::close(fd);
        return;
    }
    fd_ = fd;
}

PcSpeaker::~PcSpeaker() {
    shutdown();
    if (fd_ >= 0) ::close(fd_);
}

void PcSpeaker::muteNow() noexcept {
    muted.store(true);
    int fd = activeFd.load();
    if (fd >= 0) writeEvent(fd, silentEvent);
}

void PcSpeaker::unmuteNow() noexcept { muted.store(false); }

void PcSpeaker::start() {
    if (fd_ < 0 || thread_.joinable()) return;
    activeFd.store(fd_);
    cleanup::setSpeakerHooks(&PcSpeaker::muteNow, &PcSpeaker::unmuteNow);
    thread_ = std::thread(&PcSpeaker::run, this);
}

void PcSpeaker::playTone(std::uint16_t divisor, std::uint32_t steps, double start) {
    if (fd_ < 0 || steps == 0) return;
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tones_.push_back(Tone{toneEventHz(divisor), start, start + steps * playerStep});
    changed_.notify_one();
}

void PcSpeaker::silence() {
    if (fd_ < 0) return;
    double now = monotonicNow();
    std::lock_guard lock(mutex_);
    tones_.clear();
    quietSince_ = now;
    changed_.notify_one();
}

void PcSpeaker::shutdown() {
    if (fd_ < 0) return;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        if (!tones_.empty()) quietSince_ = monotonicNow();
        tones_.clear();
        changed_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    write(0, monotonicNow());
    int fd = fd_;
    activeFd.compare_exchange_strong(fd, -1);
}

void PcSpeaker::write(std::int32_t hz, double at) {
    writeEvent(fd_, toneEvent(muted.load() ? 0 : hz, at));
    // A signal that muted the speaker while this event went out: silent again.
    if (hz != 0 && muted.load()) writeEvent(fd_, toneEvent(0, at));
}

void PcSpeaker::run() {
    std::int32_t sounding = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        double now = monotonicNow();
        while (!tones_.empty() && tones_.front().end <= now) {
            quietSince_ = tones_.front().end;
            tones_.pop_front();
        }
        std::int32_t wanted = 0;
        double at = quietSince_;
        if (!tones_.empty() && tones_.front().start <= now) {
            wanted = tones_.front().hz;
            at = tones_.front().start;
        }
        if (wanted != sounding) {
            write(wanted, at);
            sounding = wanted;
        }
        if (stopping_) return;

        if (tones_.empty()) {
            changed_.wait(lock);
        } else {
            const Tone& next = tones_.front();
            changed_.wait_until(lock, steadyAt(next.start > now ? next.start : next.end));
        }
    }
}

}  // namespace kel
