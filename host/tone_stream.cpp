/*
 * Turns timed tones into samples of a square wave. addTone rounds a tone's times to sample indices
 * and queues it, cut shortens or drops what is queued, and render walks the queue from position_,
 * with zeros in the gaps. phase_ outlives its tone so that an adjacent one can carry it on.
 */
#include "host/tone_stream.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/pc_timer.h"

namespace kel {
namespace {

double fraction(double x) { return x - std::floor(x); }

// The correction that takes the step out of a naive square wave near each edge, so that
// its harmonics above half the sample rate do not fold back as aliases.
double polyBlep(double t, double dt) {
    // t / dt is the distance past the edge in samples. The result goes from -1 on the edge to 0 a
    // sample later, so a sample right on a rising edge gets 1 - 1 = 0.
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

ToneStream::ToneStream(unsigned rate, double origin) : rate_(rate), origin_(origin) {}

std::int64_t ToneStream::sampleAt(double t) const { return std::llround((t - origin_) * rate_); }

void ToneStream::addTone(std::uint16_t divisor, std::uint32_t steps, double start) {
    if (steps == 0) return;
    double endTime = start + steps * playerStep;
    std::int64_t first = sampleAt(start);
    std::int64_t last = sampleAt(endTime);
    bool followsOn = false;
    if (haveQueued_) {
        // Half a sample at 48,000 a second is about 10 microseconds; joining at the stored index
        // keeps a smaller difference from leaving a gap between the two tones.
        if (std::abs(start - lastQueuedEndTime_) * rate_ < 0.5) {
            first = lastQueuedEnd_;
            followsOn = true;
        } else if (first < lastQueuedEnd_) {
            first = lastQueuedEnd_;
        }
    }
    // Noted even for a tone that is dropped below, so that the next one can still follow on from
    // its end.
    if (!haveQueued_ || last > lastQueuedEnd_) lastQueuedEnd_ = last;
    lastQueuedEndTime_ = endTime;
    haveQueued_ = true;
    if (last <= first || last <= position_) return;

    // Divisor 0 counts as an infinite frequency: the tone is inaudible but still takes up its
    // time.
    double hz = divisor == 0 ? std::numeric_limits<double>::infinity()
                             : static_cast<double>(timerClock) / divisor;
    Tone tone;
    tone.start = first;
    tone.end = last;
    // Below half the rate the increment stays under 0.5, so the two branches of polyBlep cannot
    // overlap. At rate 8000 a 5000 Hz tone is silent.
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
    // Otherwise the next tone would be pushed back to the old end of a tone that has just been
    // cut.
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
            if (!tones_.empty()) n = std::min<std::size_t>(n, tones_.front().start - position_);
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
            // A tone joined late gets the phase it would have had by now: 6 samples in at
            // increment 0.2 make 1.2 cycles, so phase 0.2.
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

}  // namespace kel
