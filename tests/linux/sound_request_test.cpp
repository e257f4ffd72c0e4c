#include "host/linux/sound_request.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/pc_timer.h"
#include "host/linux/tone_device.h"
#include "host/clock.h"
#include "host/speaker.h"
#include "host/tone_mute.h"

namespace kel {
namespace {

constexpr std::uint16_t divisor500 = 2386;
constexpr std::uint16_t divisor360 = 3314;
constexpr std::uint16_t divisor30000 = 39;

TEST(SoundRequest, TheVariableNamesTheDevice) {
    using Kind = SoundRequest::Kind;
    struct Case {
        const char* value;
        Kind kind;
        const char* device;
    } cases[] = {
        {nullptr, Kind::alsa, "default"},
        {"", Kind::alsa, "default"},
        {"default", Kind::alsa, "default"},
        {"hw:1", Kind::alsa, "hw:1"},
        {"plughw:0,0", Kind::alsa, "plughw:0,0"},
        {"none", Kind::none, "none"},
        {"None", Kind::alsa, "None"},
        {"/dev/input/by-path/platform-pcspkr-event-spkr", Kind::toneDevice,
         "/dev/input/by-path/platform-pcspkr-event-spkr"},
    };
    for (const Case& c : cases) {
        SoundRequest request = soundRequestOf(c.value);
        EXPECT_EQ(request.kind, c.kind) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(request.device, c.device);
    }
}

TEST(SoundRequest, TheBellInARemoteSessionAndWhenNamed) {
    using Kind = SoundRequest::Kind;
    struct Case {
        const char* value;
        bool remote;
        Kind kind;
        bool named;
    } cases[] = {
        {.value = nullptr, .remote = false, .kind = Kind::alsa, .named = false},
        {.value = "", .remote = false, .kind = Kind::alsa, .named = false},
        {.value = nullptr, .remote = true, .kind = Kind::bell, .named = false},
        {.value = "", .remote = true, .kind = Kind::bell, .named = false},
        {.value = "bell", .remote = false, .kind = Kind::bell, .named = true},
        {.value = "default", .remote = true, .kind = Kind::alsa, .named = true},
        {.value = "none", .remote = true, .kind = Kind::none, .named = true},
        {.value = "/dev/input/event3", .remote = true, .kind = Kind::toneDevice, .named = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value ? c.value : "(unset)") + (c.remote ? " remote" : ""));
        SoundRequest request = soundRequestOf(c.value, c.remote);
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.named, c.named);
    }
}

TEST(SoundRequest, ToneEventsCarryWholeHertzAndNothingAboveHearing) {
    EXPECT_EQ(toneEventHz(divisor500), 500);
    EXPECT_EQ(toneEventHz(divisor360), 360);
    EXPECT_EQ(toneEventHz(1331), 896);  // the beep
    EXPECT_EQ(toneEventHz(divisor30000), 0);
    EXPECT_EQ(toneEventHz(0), 0);
}

struct Event {
    double at;       // the moment of the timeline it stands for
    double arrived;  // when the reader had it
    std::int32_t hz;
};

// A FIFO standing in for the kernel's tone device, and its reader.
class ToneDevice {
public:
    ToneDevice() {
        dir_ = std::filesystem::temp_directory_path() / ("kel-pcspkr-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "spkr").string();
        mkfifo(path_.c_str(), 0600);
        reader_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    }
    ~ToneDevice() {
        if (reader_ >= 0) close(reader_);
        std::filesystem::remove_all(dir_);
    }
    const std::string& path() const { return path_; }

    // The events written until the writer closes or seconds pass.
    std::vector<Event> events(double seconds) {
        std::vector<Event> got;
        double until = monotonicNow() + seconds;
        std::string pending;
        while (monotonicNow() < until) {
            pollfd p{reader_, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char buffer[sizeof(input_event) * 8];
            ssize_t n = read(reader_, buffer, sizeof buffer);
            if (n == 0) break;  // the writer closed
            if (n < 0) continue;
            double now = monotonicNow();
            pending.append(buffer, static_cast<std::size_t>(n));
            while (pending.size() >= sizeof(input_event)) {
                input_event e;
                std::memcpy(&e, pending.data(), sizeof e);
                pending.erase(0, sizeof e);
                EXPECT_EQ(e.type, EV_SND);
                EXPECT_EQ(e.code, SND_TONE);
                got.push_back({e.input_event_sec + e.input_event_usec * 1e-6, now, e.value});
            }
        }
        return got;
    }

private:
    std::filesystem::path dir_;
    std::string path_;
    int reader_ = -1;
};

// The speaker on the stand-in for the tone device, opened as the device would be.
ToneOutputOpener toneDevice(const ToneDevice& device) {
    return [path = device.path()] {
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        return fd < 0 ? nullptr : toneDeviceOutput(fd);
    };
}

std::vector<std::int32_t> frequencies(const std::vector<Event>& events) {
    std::vector<std::int32_t> hz;
    for (const Event& e : events) hz.push_back(e.hz);
    return hz;
}

TEST(PcSpeaker, TonesAsEventsOnTheTimeline) {
    ToneDevice device;
    Speaker speaker(toneDevice(device));
    speaker.start();
    double t0 = monotonicNow() + 0.02;
    double step33 = 33 * playerStep;
    // The chime's first two tones back to back, the alarms' pause above hearing, then a
    // tone after a gap.
    speaker.playTone(divisor500, 33, t0);
    speaker.playTone(divisor360, 33, t0 + step33);
    speaker.playTone(divisor30000, 33, t0 + 2 * step33);
    speaker.playTone(divisor500, 10, t0 + 3 * step33 + 0.03);
    double end = t0 + 3 * step33 + 0.03 + 10 * playerStep;
    std::vector<Event> events;
    std::thread reader([&] { events = device.events(1.0); });
    std::this_thread::sleep_for(std::chrono::duration<double>(end + 0.05 - monotonicNow()));
    speaker.shutdown();
    reader.join();

    // No silent event between the back-to-back tones; one at every end, the last at the
    // shutdown.
    ASSERT_EQ(frequencies(events), (std::vector<std::int32_t>{500, 360, 0, 500, 0, 0}));
    double want[] = {t0, t0 + step33, t0 + 2 * step33, t0 + 3 * step33 + 0.03, end};
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(events[k].at, want[k], 1e-6) << "event " << k;
        // Written when its moment came: not before, and soon after (a loaded machine
        // may wake the thread late by some milliseconds).
        EXPECT_GE(events[k].arrived, want[k] - 1e-4) << "event " << k;
        EXPECT_LT(events[k].arrived, want[k] + 0.1) << "event " << k;
    }
}

TEST(PcSpeaker, ACutAndEveryEndSilenceTheSpeaker) {
    ToneDevice device;
    Speaker speaker(toneDevice(device));
    speaker.start();
    double t0 = monotonicNow();
    speaker.playTone(divisor500, 590, t0);  // a second long
    speaker.playTone(divisor360, 33, t0 + 590 * playerStep);
    std::vector<Event> events;
    std::thread reader([&] { events = device.events(1.0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    speaker.silence();
    double cut = monotonicNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // A signal mutes the speaker: the tone goes at once, and one that comes while muted
    // stays silent.
    speaker.playTone(divisor500, 590, monotonicNow());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    muteTonesNow();
    speaker.playTone(divisor360, 33, monotonicNow() + 590 * playerStep);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    unmuteTonesNow();
    speaker.shutdown();
    reader.join();

    // After the mute only silence, to the end.
    std::vector<std::int32_t> hz = frequencies(events);
    ASSERT_GE(hz.size(), 5u);
    EXPECT_EQ(std::vector<std::int32_t>(hz.begin(), hz.begin() + 4),
              (std::vector<std::int32_t>{500, 0, 500, 0}));
    for (std::size_t k = 4; k < hz.size(); ++k) EXPECT_EQ(hz[k], 0) << "event " << k;
    EXPECT_NEAR(events[1].at, cut, 0.01);
    EXPECT_LT(events[1].arrived, cut + 0.1);
}

TEST(PcSpeaker, ADeviceThatDoesNotOpenPlaysNothing) {
    ToneDevice device;
    std::string dir = std::filesystem::path(device.path()).parent_path();
    std::string file = dir + "/plain";
    close(open(file.c_str(), O_WRONLY | O_CREAT, 0600));
    std::string lonely = dir + "/no-reader";
    mkfifo(lonely.c_str(), 0600);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string pty = ptsname(master);
    int slave = open(pty.c_str(), O_RDWR | O_NOCTTY);  // so that the master does not hang up
    struct Case {
        std::string path;
        std::string why;
    } cases[] = {
        {.path = file, .why = notAToneDevice},
        {.path = file + ".missing", .why = "No such file or directory"},
        // A terminal, the null device and FIFOs are no tone devices, and are not opened.
        {.path = pty, .why = notAToneDevice},
        {.path = "/dev/null", .why = notAToneDevice},
        {.path = device.path(), .why = notAToneDevice},
        {.path = lonely, .why = notAToneDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        EXPECT_EQ(openToneDevice(c.path, why), nullptr);
        EXPECT_EQ(why, c.why);
        Speaker speaker([path = c.path] {
            std::string ignored;
            return openToneDevice(path, ignored);
        });
        speaker.start();
        speaker.playTone(divisor500, 33, monotonicNow());
        speaker.silence();
        speaker.shutdown();
    }
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    // Not a byte reached the terminal or the FIFO's reader.
    pollfd p{master, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 50), 0);
    close(slave);
    close(master);
    EXPECT_TRUE(device.events(0.05).empty());
}

// What is not a character device of the input subsystem is known by its path and never
// opened: opening a device may act by itself (a watchdog, a tape, a serial line).
TEST(PcSpeaker, WhatCannotBeAToneDeviceIsNeverOpened) {
    ToneDevice fifo;  // with a reader, so that an open for writing would succeed
    std::string dir = std::filesystem::path(fifo.path()).parent_path();
    std::string file = dir + "/plain";
    close(open(file.c_str(), O_WRONLY | O_CREAT, 0600));
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const std::string& path : {file, fifo.path()}) {
        SCOPED_TRACE(path);
        ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
        std::string why;
        EXPECT_EQ(openToneDevice(path, why), nullptr);
        EXPECT_EQ(why, notAToneDevice);
        char events[4096];
        EXPECT_LT(read(watch, events, sizeof events), 0) << "opened";
    }
    close(watch);
}

// When and where the line goes is the hand-back's (tests/e2e/speaker_choice_test.sh).
TEST(SoundRequest, ADeviceThatDoesNotOpenIsOneLine) {
    EXPECT_EQ(noSoundLine("kvt", soundRequestOf("hw:7"), "No such device"),
              "kvt: no sound: the ALSA device 'hw:7' did not open: No such device");
    EXPECT_EQ(noSoundLine("kvt", soundRequestOf("/dev/input/event9"), "Permission denied"),
              "kvt: no sound: '/dev/input/event9' did not open: Permission denied");
    EXPECT_EQ(notToneDeviceLine("kvt", soundRequestOf("/dev/tty")),
              "kvt: no sound: '/dev/tty' is not a tone device");
    EXPECT_EQ(noSoundLine("kvt", soundRequestOf("bell"), "standard output is not a terminal"),
              "kvt: no sound: the terminal bell did not open: standard output is not a terminal");
    // A default that the variable did not name is no error of the user's.
    EXPECT_EQ(noSoundLine("kvt", soundRequestOf(nullptr), "No such file or directory"), "");
    EXPECT_EQ(noSoundLine("kvt", soundRequestOf(nullptr, true), "no terminal"), "");
}

}  // namespace
}  // namespace kel
