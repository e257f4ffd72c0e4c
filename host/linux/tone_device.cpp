#include "host/linux/tone_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>

#include "common/pc_timer.h"
#include "host/clock.h"
#include "common/pc_timer.h"
#include "host/tone_mute.h"
#include "host/tone_stream.h"

namespace kel {
namespace {

// What the speaker's mute reaches from a signal handler: the open device.
std::atomic<int> activeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

input_event toneEvent(std::int32_t hz, double at) {
    input_event event{};
    double seconds = std::floor(at);
    event.input_event_sec = static_cast<decltype(event.input_event_sec)>(seconds);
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

void silenceNow() noexcept {
    int fd = activeFd.load();
    if (fd >= 0) writeEvent(fd, silentEvent);
}

class ToneDeviceOutput : public ToneOutput {
public:
    explicit ToneDeviceOutput(int fd) : fd_(fd) {}
    ~ToneDeviceOutput() override {
        int fd = fd_;
        activeFd.compare_exchange_strong(fd, -1);
        ::close(fd_);
    }

    void begin(double, double) override {
        activeFd.store(fd_);
        setMuteAction(&silenceNow);
    }
    void addTone(std::uint16_t divisor, std::uint32_t steps, double start) override {
        tones_.push_back(Tone{toneEventHz(divisor), start, start + steps * playerStep});
    }
    void cut(double at) override;
    Next play(double now) override;
    bool end(double stopAt, double now) override;

private:
    struct Tone {
        std::int32_t hz;
        double start;
        double end;
    };

    void write(std::int32_t hz, double at);

    int fd_;
    std::deque<Tone> tones_;
    double quietSince_ = 0;  // when the last tone ended or was cut
    std::int32_t sounding_ = 0;
};

void ToneDeviceOutput::cut(double at) {
    while (!tones_.empty() && tones_.back().start >= at) tones_.pop_back();
    for (Tone& tone : tones_) tone.end = std::min(tone.end, at);
    quietSince_ = at;
}

ToneOutput::Next ToneDeviceOutput::play(double now) {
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
    if (wanted != sounding_) {
        write(wanted, at);
        sounding_ = wanted;
    }
    if (tones_.empty()) return Next{};
    const Tone& next = tones_.front();
    return Next{next.start > now ? next.start : next.end, true};
}

bool ToneDeviceOutput::end(double stopAt, double) {
    if (!tones_.empty()) quietSince_ = stopAt;
    tones_.clear();
    if (sounding_ != 0) write(0, quietSince_);
    sounding_ = 0;
    write(0, monotonicNow());  // the end's own silence
    return true;
}

void ToneDeviceOutput::write(std::int32_t hz, double at) {
    writeEvent(fd_, toneEvent(tonesMuted() ? 0 : hz, at));
    // A signal that muted the speaker while this event went out: silent again.
    if (hz != 0 && tonesMuted()) writeEvent(fd_, toneEvent(0, at));
}

}  // namespace

std::int32_t toneEventHz(std::uint16_t divisor) {
    if (divisor == 0) return 0;
    double hz = static_cast<double>(timerClock) / divisor;
    if (hz >= highestAudibleHz) return 0;
    return static_cast<std::int32_t>(std::lround(hz));
}

bool isToneDevice(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    auto has = [](const unsigned char* bits, int bit) {
        return (bits[bit / 8] >> (bit % 8)) & 1;
    };
    unsigned char types[EV_MAX / 8 + 1] = {};
    unsigned char sounds[SND_MAX / 8 + 1] = {};
    return ioctl(fd, EVIOCGBIT(0, sizeof types), types) >= 0 && has(types, EV_SND) &&
           ioctl(fd, EVIOCGBIT(EV_SND, sizeof sounds), sounds) >= 0 && has(sounds, SND_TONE);
}

namespace {

// A character device of the input subsystem: the only kind that can be a tone device.
bool isInputDevice(const struct stat& info) {
    return S_ISCHR(info.st_mode) && major(info.st_rdev) == INPUT_MAJOR;
}

}  // namespace

std::unique_ptr<ToneOutput> openToneDevice(const std::string& path, std::string& why) {
    // Opening a device can act by itself (a watchdog starts, a tape rewinds, a serial
    // line raises its control lines): what cannot be a tone device is never opened.
    struct stat looked {};
    if (::stat(path.c_str(), &looked) != 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    if (!isInputDevice(looked)) {
        why = notAToneDevice;
        return nullptr;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    // The device opened is the one looked at, and it plays tones.
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !isInputDevice(opened) || opened.st_rdev != looked.st_rdev ||
        !isToneDevice(fd)) {
        why = notAToneDevice;
        ::close(fd);
        return nullptr;
    }
    return toneDeviceOutput(fd);
}

std::unique_ptr<ToneOutput> toneDeviceOutput(int fd) { return std::make_unique<ToneDeviceOutput>(fd); }

}  // namespace kel
