// The machine's own PC speaker through the kernel's input-event tone device (the pcspkr
// driver's /dev/input/by-path/platform-pcspkr-event-spkr), played as the beep tool
// plays it: an EV_SND / SND_TONE event with the frequency in Hz starts a tone, one with
// 0 silences the speaker.
//
// The tones keep the monotonic timeline of the console's tone queue: a small thread
// sleeps until the next moment a tone starts or ends and writes its event then, so back
// to back tones follow each other without a silent event between them. Each event's
// time field holds the moment of the timeline it stands for (the kernel takes no notice
// of it). The speaker is silenced at every end: shutdown, the destructor and, through
// the signal handlers' mute, every signal that ends or stops the program.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace kel {

// The frequency a tone event carries for a timer divisor: whole Hz, and 0 (silence)
// for a tone above hearing, as on every other output.
std::int32_t toneEventHz(std::uint16_t divisor);

class PcSpeaker {
public:
    // Opens the device for writing, never waiting: a character device or a FIFO (a
    // FIFO only while something reads it). When it does not open, openError() says why
    // and every tone goes unheard, the timing unchanged.
    explicit PcSpeaker(const std::string& path);
    ~PcSpeaker();  // shutdown()
    PcSpeaker(const PcSpeaker&) = delete;
    PcSpeaker& operator=(const PcSpeaker&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    const std::string& openError() const { return openError_; }

    // Starts the thread that writes the events and hooks the speaker into the signal
    // handlers' mute and unmute.
    void start();
    // Queues a tone from monotonic time start for steps player steps; tones come in
    // order and do not overlap.
    void playTone(std::uint16_t divisor, std::uint32_t steps, double start);
    // Cuts every tone off now; those queued for later go.
    void silence();
    // Silences the speaker, ends the thread and closes the device.
    void shutdown();

    // Async-signal-safe: silences the speaker now and keeps it silent until unmuted.
    static void muteNow() noexcept;
    static void unmuteNow() noexcept;

private:
    struct Tone {
        std::int32_t hz;
        double start;
        double end;
    };

    void run();
    void write(std::int32_t hz, double at);

    int fd_ = -1;
    std::string openError_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Tone> tones_;
    double quietSince_ = 0;  // when the last tone ended or was cut
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kel
