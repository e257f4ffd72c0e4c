#include "host/bell_output.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <limits>
#include <utility>

#include "common/pc_timer.h"
#include "common/pc_timer.h"
#include "host/tone_mute.h"
#include "host/tone_stream.h"

namespace kel {
namespace {

// Minus infinity puts the first tone and the first ring past any gap, with no test of their own.
constexpr double never = -std::numeric_limits<double>::infinity();

class BellOutput : public ToneOutput {
public:
    explicit BellOutput(std::function<void()> ring) : ring_(std::move(ring)) {}

    void begin(double, double) override {}
    void addTone(std::uint16_t divisor, std::uint32_t steps, double start) override;
    void cut(double at) override;
    Next play(double now) override;
    bool end(double, double) override { return true; }

private:
    std::function<void()> ring_;
    std::deque<double> bursts_;  // the first moments of the bursts not yet rung
    double soundEnd_ = never;    // the end of the latest audible tone
    double lastRing_ = never;
};

bool audible(std::uint16_t divisor) {
    return divisor != 0 && static_cast<double>(timerClock) / divisor < highestAudibleHz;
}

void BellOutput::addTone(std::uint16_t divisor, std::uint32_t steps, double start) {
    if (!audible(divisor)) return;
    // With the last sound ending at 1.0, a tone at 1.2 joins its burst and one at 1.25 starts
    // another.
    if (start - soundEnd_ >= burstGapSeconds) bursts_.push_back(start);
    soundEnd_ = std::max(soundEnd_, start + steps * playerStep);
}

void BellOutput::cut(double at) {
    while (!bursts_.empty() && bursts_.back() >= at) bursts_.pop_back();
    // Silence counts from the cut, not from where the tone would have ended.
    soundEnd_ = std::min(soundEnd_, at);
}

ToneOutput::Next BellOutput::play(double now) {
    while (!bursts_.empty() && bursts_.front() <= now) {
        double burst = bursts_.front();
        bursts_.pop_front();
        if (burst - lastRing_ < ringGapSeconds) continue;
        lastRing_ = burst;
        if (!tonesMuted()) ring_();
    }
    if (bursts_.empty()) return Next{};
    return Next{bursts_.front(), true};
}

}  // namespace

bool remoteSession() {
    for (const char* name : {"SSH_CONNECTION", "SSH_TTY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

std::unique_ptr<ToneOutput> bellOutput(std::function<void()> ring) {
    return std::make_unique<BellOutput>(std::move(ring));
}

}  // namespace kel
