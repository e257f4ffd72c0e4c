/*
 * Checks that queued tones come out on the right samples, at the right pitch and without gaps. The
 * tests build a ToneStream whose sample 0 stands for the time origin, queue tones by divisor,
 * length in steps and start time, and render them into a buffer. The stream keeps its position
 * between render calls, so the buffer index of a sample equals what sampleAt gives for its time
 * only while the pieces are joined in order from the start. soundSpan and signChanges then reduce
 * the samples to where sound begins and ends and how often the wave crosses zero.
 */
#include "host/tone_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/pc_timer.h"
#include "tests/support/sound_span.h"

namespace kel {
namespace {

using test::soundSpan;
using test::Span;

constexpr unsigned rate = 48000;
constexpr double origin = 5000.0;
constexpr std::uint16_t divisor500 = 2386;  // 500 Hz
constexpr std::uint16_t divisor360 = 3314;  // 360 Hz
constexpr std::uint16_t divisor30000 = 39;  // 30594 Hz

// The buffer starts out filled with 12345, so a sample that the stream fails to write counts as
// sound. Silence therefore has to be written as zeros, not just skipped.
std::vector<std::int16_t> render(ToneStream& stream, std::size_t count) {
    std::vector<std::int16_t> out(count, 12345);
    stream.render(out.data(), out.size());
    return out;
}

// Counts the changes of sign in samples from up to but not including to. Zeros are passed over, so
// a crossing that lands exactly on zero counts once: 5, 0, -3, -2, 4 gives 2. A full cycle gives
// two changes.
int signChanges(const std::vector<std::int16_t>& s, std::int64_t from, std::int64_t to) {
    int changes = 0;
    int last = 0;
    for (std::int64_t i = from; i < to; ++i) {
        int sign = (s[i] > 0) - (s[i] < 0);
        if (sign == 0) continue;
        if (last != 0 && sign != last) ++changes;
        last = sign;
    }
    return changes;
}

// Where the tones of a chime start and end, as the console queues them.
std::vector<double> chimeTimes(double start) {
    // Seven times for six tones: entry k is the start of tone k and also the end of tone k - 1,
    // and the last entry is the end of the chime.
    std::vector<double> times{start};
    for (int k = 0; k < 6; ++k) times.push_back(times.back() + 33 * playerStep);
    return times;
}

TEST(ToneStreamTest, ToneLengthsAreExactToTheSample) {
    struct Case {
        std::uint32_t steps;
        std::int64_t minSamples;  // steps × 2048/1,193,180 s × 48000, either rounding
        std::int64_t maxSamples;
    };
    for (Case c :
         {Case{1, 82, 83}, Case{6, 494, 495}, Case{33, 2718, 2719}, Case{198, 16312, 16313},
          Case{297, 24469, 24470}, Case{65535, 5399313, 5399314}}) {
        SCOPED_TRACE(c.steps);
        ToneStream stream(rate, origin);
        // The start lies between two samples (0.0123456 s × 48000 = 592.6), so start and end are
        // rounded separately. A tone of 33 steps, 2718.8 samples, may then come out as 2718 or
        // 2719.
        double start = origin + 0.0123456;
        stream.addTone(divisor500, c.steps, start);
        auto s = render(stream, stream.sampleAt(start + c.steps * playerStep) + 1000);
        Span span = soundSpan(s);
        EXPECT_EQ(span.first, stream.sampleAt(start));
        EXPECT_EQ(span.end, stream.sampleAt(start + c.steps * playerStep));
        // The checks above rely on sampleAt itself; these fixed bounds would still catch a wrong
        // step length.
        EXPECT_GE(span.end - span.first, c.minSamples);
        EXPECT_LE(span.end - span.first, c.maxSamples);
    }
}

TEST(ToneStreamTest, BackToBackTonesAreSampleAdjacent) {
    ToneStream stream(rate, origin);
    auto t = chimeTimes(origin + 0.25);
    for (int k = 0; k < 6; ++k) stream.addTone(k % 2 ? divisor360 : divisor500, 33, t[k]);
    auto s = render(stream, stream.sampleAt(t[6]) + 1000);

    Span span = soundSpan(s);
    EXPECT_EQ(span.first, stream.sampleAt(t[0]));
    EXPECT_EQ(span.end, stream.sampleAt(t[6]));
    // One zero may be the wave passing through the axis; two in a row mean that a tone ended early
    // or the next began late.
    for (std::int64_t i = span.first + 1; i < span.end; ++i)
        ASSERT_FALSE(s[i] == 0 && s[i - 1] == 0) << "a gap at sample " << i;
    // Each tone has its own frequency over its own samples: a 500 Hz tone of 56.6 ms
    // changes sign about 56.6 times, a 360 Hz one about 40.8 times.
    for (int k = 0; k < 6; ++k) {
        // A change of sign that falls between two windows is counted in neither, because each call
        // starts without a previous sign. The tolerance of 1.5 allows for that and for a window
        // that opens in mid-cycle.
        int changes = signChanges(s, stream.sampleAt(t[k]), stream.sampleAt(t[k + 1]));
        double want = 2 * 33 * playerStep * (k % 2 ? 360.04 : 500.08);
        EXPECT_NEAR(changes, want, 1.5) << "tone " << k;
    }
}

TEST(ToneStreamTest, TheWaveRunsOnFromOneQueuedToneIntoTheNext) {
    // The same tone queued in two parts back to back is the same wave as in one.
    ToneStream whole(rate, origin);
    ToneStream parts(rate, origin);
    double start = origin + 0.01;
    whole.addTone(divisor500, 600, start);
    parts.addTone(divisor500, 250, start);
    // The first part ends after 250 × 2048 / 2386 = 214.59 cycles, so a wave that started afresh
    // at the seam would differ from the unbroken one.
    parts.addTone(divisor500, 350, start + 250 * playerStep);
    std::size_t count = whole.sampleAt(start + 600 * playerStep) + 100;
    EXPECT_EQ(render(whole, count), render(parts, count));

    // Into another frequency the phase carries on too: a 500 Hz tone that ends in its
    // low half is followed by a 360 Hz tone that begins low, not by a new cycle (high).
    std::uint32_t steps = 0;
    // Looks for a length whose last sample falls well inside the low half of the cycle, away from
    // both crossings. The phase is taken from whole samples, as rendered: one step is 82 or 83
    // samples, about 0.86 of a cycle, which already fits.
    for (std::uint32_t n = 1; n < 200 && steps == 0; ++n) {
        ToneStream probe(rate, origin);
        std::int64_t samples = probe.sampleAt(start + n * playerStep) - probe.sampleAt(start);
        double hz = static_cast<double>(timerClock) / divisor500;
        double phase = std::fmod(samples * hz / rate, 1.0);
        if (phase > 0.6 && phase < 0.9) steps = n;
    }
    ASSERT_NE(steps, 0u);
    ToneStream stream(rate, origin);
    double second = start + steps * playerStep;
    stream.addTone(divisor500, steps, start);
    stream.addTone(divisor360, 33, second);
    auto s = render(stream, stream.sampleAt(second) + 100);
    std::int64_t boundary = stream.sampleAt(second);
    EXPECT_LT(s[boundary - 1], 0);
    EXPECT_LT(s[boundary], 0);
    EXPECT_LT(s[boundary + 1], 0);
}

TEST(ToneStreamTest, TheWaveHasTheTonesFrequencyAndStaysInRange) {
    for (std::uint16_t divisor : {32248, 2711, 2386, 238, 79}) {  // 37, 440, 500, 5013, 15103 Hz
        SCOPED_TRACE(divisor);
        ToneStream stream(rate, origin);
        stream.addTone(divisor, 600, origin);  // about 1.03 s
        auto s = render(stream, rate);
        double hz = static_cast<double>(timerClock) / divisor;
        // The tone outlasts the rendered second, so the count is twice the frequency: about 1000
        // for divisor 2386.
        EXPECT_NEAR(signChanges(s, 0, rate), 2 * hz, 2.0);
        for (auto v : s) ASSERT_LE(std::abs(v), toneAmplitude);
    }
}

TEST(ToneStreamTest, TonesAboveHearingOrHalfTheRateAreSilence) {
    struct Case {
        unsigned rate;
        std::uint16_t divisor;
        bool audible;
    };
    // Two limits are tried from both sides: one between 19886 and 20223 Hz, and half the sample
    // rate. Divisor 70 stands in the list twice because 17045 Hz is above 16000 but below 24000.
    // Divisor 0 has no frequency and must give silence.
    for (Case c : {Case{48000, divisor30000, false}, Case{48000, 36, false},
                   Case{48000, 59, false},  // 20223 Hz
                   Case{48000, 60, true},   // 19886 Hz
                   Case{32000, 70, false},  // 17045 Hz: above half of 32000
                   Case{48000, 70, true}, Case{48000, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.divisor);
        ToneStream stream(c.rate, origin);
        stream.addTone(c.divisor, 100, origin);
        auto s = render(stream, c.rate / 10);
        EXPECT_EQ(soundSpan(s).first >= 0, c.audible);
    }

    // The alarms' pause between two tones: silence of its exact length, then the next
    // tone on time.
    ToneStream stream(rate, origin);
    double a = origin + 0.02, b = a + 198 * playerStep, c = b + 198 * playerStep;
    stream.addTone(1988, 198, a);
    stream.addTone(divisor30000, 198, b);
    stream.addTone(1988, 198, c);
    auto s = render(stream, stream.sampleAt(c + 198 * playerStep) + 100);
    EXPECT_EQ(soundSpan(s, 0, stream.sampleAt(b)).end, stream.sampleAt(b));
    EXPECT_EQ(soundSpan(s, stream.sampleAt(b), stream.sampleAt(c)).first, -1);
    EXPECT_EQ(soundSpan(s, stream.sampleAt(c)).first, stream.sampleAt(c));
}

TEST(ToneStreamTest, ACutEndsTheSoundingToneAndDropsTheQueuedOnes) {
    ToneStream stream(rate, origin);
    double start = origin + 0.05;
    double cutAt = start + 0.1;
    stream.addTone(divisor500, 300, start);                    // to 0.565 s
    stream.addTone(divisor360, 33, start + 300 * playerStep);  // queued behind it
    auto before = render(stream, stream.sampleAt(start + 0.04));
    // Only 0.04 s of the tone has been rendered here and the cut lies at 0.1 s, so the tone must
    // sound on until the cut time instead of stopping at the current position.
    stream.cut(cutAt);
    double later = cutAt + 0.2;
    stream.addTone(divisor360, 33, later);  // after the cut: plays
    // The second call goes on after the first, so its length leaves out the samples already taken;
    // once joined, the indexes agree with sampleAt again.
    auto after = render(stream, stream.sampleAt(later) + 5000 - before.size());
    before.insert(before.end(), after.begin(), after.end());

    EXPECT_EQ(soundSpan(before, 0, stream.sampleAt(later)).end, stream.sampleAt(cutAt));
    Span last = soundSpan(before, stream.sampleAt(later));
    EXPECT_EQ(last.first, stream.sampleAt(later));
    EXPECT_EQ(last.end, stream.sampleAt(later + 33 * playerStep));
}

TEST(ToneStreamTest, RenderingInPiecesGivesTheSameSamples) {
    auto timeline = [](ToneStream& stream) {
        auto t = chimeTimes(origin + 0.003);
        for (int k = 0; k < 6; ++k) stream.addTone(k % 2 ? divisor360 : divisor500, 33, t[k]);
        double p = t[6] + 0.0333;
        stream.addTone(1988, 20, p);
        stream.addTone(divisor30000, 20, p + 20 * playerStep);
        stream.addTone(1590, 20, p + 40 * playerStep);
    };
    ToneStream whole(rate, origin);
    timeline(whole);
    std::size_t count = whole.sampleAt(origin + 0.6);
    auto want = render(whole, count);
    // Pieces of one sample put a call boundary at every start, end and pause. Sizes 7 and 4093 do
    // not divide the total of about 28800, so the last piece is shorter.
    for (std::size_t piece : {1u, 7u, 480u, 4093u}) {
        SCOPED_TRACE(piece);
        ToneStream stream(rate, origin);
        timeline(stream);
        std::vector<std::int16_t> got;
        while (got.size() < count) {
            auto part = render(stream, std::min(piece, count - got.size()));
            got.insert(got.end(), part.begin(), part.end());
        }
        EXPECT_EQ(got, want);
    }
}

TEST(ToneStreamTest, OnlyTheRestOfAToneThatBeganBeforeThePositionIsHeard) {
    double start = origin + 0.01;
    std::int64_t end;
    std::vector<std::int16_t> onTime;
    {
        ToneStream stream(rate, origin);
        stream.addTone(divisor500, 100, start);
        end = stream.sampleAt(start + 100 * playerStep);
        onTime = render(stream, end + 100);
    }
    ToneStream stream(rate, origin);
    std::int64_t skipped = stream.sampleAt(start + 0.05);
    // The position is moved before the tone is queued, so the tone arrives 0.05 s late, with 2400
    // of its samples already gone by.
    stream.skipTo(skipped);
    stream.addTone(divisor500, 100, start);
    auto late = render(stream, end + 100 - skipped);
    // The same wave from the position on, ending on time.
    EXPECT_EQ(late, std::vector<std::int16_t>(onTime.begin() + skipped, onTime.end()));

    // A tone wholly in the past is not heard at all.
    stream.addTone(divisor500, 10, start);
    // Ten steps last 0.017 s and so end before the position; such a tone must be dropped, not
    // played late.
    EXPECT_EQ(soundSpan(render(stream, 1000)).first, -1);
}

}  // namespace
}  // namespace kel
