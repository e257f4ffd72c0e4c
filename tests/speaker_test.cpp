#include "host/speaker.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/pc_timer.h"
#include "host/clock.h"
#include "host/sample_output.h"
#include "host/tone_mute.h"
#include "tests/support/sound_span.h"

namespace kel {
namespace {

using test::soundSpan;
using test::Span;

constexpr unsigned rate = 48000;
constexpr std::uint16_t divisor500 = 2386;  // 500 Hz
constexpr std::uint16_t divisor360 = 3314;  // 360 Hz

// An output that takes every sample at once, as ALSA's null and file devices do.
struct Capture {
    std::mutex mutex;
    std::vector<std::int16_t> samples;
    int writes = 0;
};

class CaptureOutput : public AudioOutput {
public:
    explicit CaptureOutput(std::shared_ptr<Capture> capture) : capture_(std::move(capture)) {}
    unsigned rate() const override { return kel::rate; }
    long write(const std::int16_t* samples, std::size_t count) override {
        std::lock_guard lock(capture_->mutex);
        capture_->samples.insert(capture_->samples.end(), samples, samples + count);
        ++capture_->writes;
        return static_cast<long>(count);
    }
    long unplayed() override { return 0; }

private:
    std::shared_ptr<Capture> capture_;
};

TEST(SpeakerTest, PlaysTheTimelineIntoTheOutput) {
    for (bool muted : {false, true}) {
        SCOPED_TRACE(muted);
        auto capture = std::make_shared<Capture>();
        Speaker speaker(samplesTo([capture] { return std::make_unique<CaptureOutput>(capture); }));
        if (muted) muteTonesNow();
        double start = monotonicNow();  // queued before the output opens: plays late
        speaker.playTone(divisor500, 33, start);
        speaker.playTone(divisor360, 33, start + 33 * playerStep);
        speaker.start();
        std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                      std::chrono::milliseconds(150));
        speaker.shutdown();
        unmuteTonesNow();

        std::lock_guard lock(capture->mutex);
        Span span = soundSpan(capture->samples);
        if (muted) {
            EXPECT_EQ(span.first, -1);
            continue;
        }
        ASSERT_GE(span.first, 0);
        // Both tones whole and adjacent: 66 steps to the sample, however the stream's
        // samples fall against the tones' times.
        EXPECT_NEAR(span.end - span.first, 66 * playerStep * rate, 1.0);
    }
}

int writesSoFar(Capture& capture) {
    std::lock_guard lock(capture.mutex);
    return capture.writes;
}

void sleepFor(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// While nothing sounds the thread leaves the output alone; the silence goes to it with
// the next tone, which starts on its timeline.
TEST(SpeakerTest, SleepsThroughSilenceAndKeepsTheTimeline) {
    auto capture = std::make_shared<Capture>();
    Speaker speaker(samplesTo([capture] { return std::make_unique<CaptureOutput>(capture); }));
    speaker.start();
    sleepFor(50);  // the output opens
    double first = monotonicNow();
    speaker.playTone(divisor500, 5, first);
    sleepFor(100);
    int before = writesSoFar(*capture);
    sleepFor(300);  // longer than a stall
    EXPECT_EQ(writesSoFar(*capture), before);
    double second = monotonicNow();
    speaker.playTone(divisor360, 5, second);
    sleepFor(60);
    speaker.shutdown();

    std::lock_guard lock(capture->mutex);
    Span one = soundSpan(capture->samples);
    ASSERT_GE(one.first, 0);
    Span two = soundSpan(capture->samples, one.first + static_cast<std::int64_t>(0.1 * rate));
    ASSERT_GE(two.first, 0);
    EXPECT_NEAR(static_cast<double>(two.first - one.first), (second - first) * rate, 2.0);
}

TEST(SpeakerTest, WithoutAnOutputEverythingGoesOnInSilence) {
    Speaker speaker(samplesTo([] { return std::unique_ptr<AudioOutput>(); }));
    speaker.start();
    speaker.playTone(divisor500, 33, monotonicNow());
    speaker.silence();
    speaker.shutdown();
    speaker.playTone(divisor500, 33, monotonicNow());  // after the end: ignored

    Speaker neverStarted(samplesTo([] { return std::unique_ptr<AudioOutput>(); }));
    neverStarted.playTone(divisor500, 33, monotonicNow());
    neverStarted.shutdown();
}

// The bell takes the place of a device that does not open, but only while the run goes
// on: after the end the host that it would ring is gone.
TEST(SpeakerTest, TheBellTakesAMissingDevicesPlaceOnlyWhileTheRunGoesOn) {
    for (bool endsFirst : {false, true}) {
        SCOPED_TRACE(endsFirst ? "the run ends while the device opens" : "the run goes on");
        auto bells = std::make_shared<std::atomic<int>>(0);
        Speaker speaker(ToneOutputOpeners{
            .device = [] {
                sleepFor(150);  // a device that takes long to fail
                return std::unique_ptr<ToneOutput>();
            },
            .bell = [bells] {
                ++*bells;
                return std::unique_ptr<ToneOutput>();
            }});
        speaker.start();
        if (!endsFirst) sleepFor(250);
        speaker.shutdown();
        sleepFor(250);
        EXPECT_EQ(bells->load(), endsFirst ? 0 : 1);
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// Starts a speaker with room left for small allocations and none for a thread's stack
// of megabytes; 0 when it went on in silence without ever opening an output.
int startWithoutRoomForAThread() {
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    if (pages == 0) return 2;
    const rlim_t room =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (2 << 20);
    const rlimit limit{room, room};
    setrlimit(RLIMIT_AS, &limit);
    bool opened = false;
    Speaker speaker(samplesTo([&opened] {
        opened = true;
        return std::unique_ptr<AudioOutput>();
    }));
    speaker.start();
    speaker.playTone(divisor500, 33, monotonicNow());
    speaker.silence();
    speaker.shutdown();
    return opened ? 3 : 0;
}
#endif

TEST(SpeakerTest, WithoutAThreadEverythingGoesOnInSilence) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' runtime cannot live under an address-space limit";
#else
    // A fresh process: a forked one could take a stack that glibc keeps from a thread
    // of an earlier test.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(startWithoutRoomForAThread()), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
#endif
}

}  // namespace
}  // namespace kel
