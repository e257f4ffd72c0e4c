// One tone output: the driver that turns the speaker's timeline into sound on one kind
// of device (a stream of samples, the PC speaker's tone device, the terminal's bell).
// The speaker (host/speaker.h) keeps the timeline and the thread above every driver; a
// driver only plays what is due when the speaker's thread asks it to, and says when it
// next needs to be asked.
//
// Each host opens the drivers it can use (host/linux/sound_request.h on Linux); no driver
// is compiled into a host that cannot use it. No driver at all is silence: the speaker
// then starts no thread, and every timing stays the same.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace kel {

// The environment variable with which the user chooses the output, on every host.
inline constexpr const char* soundVariable = "FLAG_KVT_SOUND";

class ToneOutput {
public:
    // A driver with nothing to do until the program queues something.
    static constexpr double idle = std::numeric_limits<double>::infinity();

    // What the speaker's thread does after a call: sleeps until monotonic time at
    // (idle: until the program queues something or the run ends); woken early by the
    // program's next tone or cut only when wakeOnEvent is set, since a plain sleep costs
    // least.
    struct Next {
        double at = idle;
        bool wakeOnEvent = true;
    };

    // Closes the device, throwing away what it still holds: the sounding tone is cut.
    virtual ~ToneOutput() = default;

    // Once, on the speaker's thread, before anything else: the moment the device was
    // open and the start of the earliest tone queued while it opened (opened when none).
    virtual void begin(double opened, double earliestTone) = 0;
    // The program's tones and cuts, in the order it queued them. A tone sounds from
    // monotonic time start for steps player steps; a cut ends every tone at time at,
    // and those that start at at or later go.
    virtual void addTone(std::uint16_t divisor, std::uint32_t steps, double start) = 0;
    virtual void cut(double at) = 0;
    // Plays what is due at monotonic time now.
    virtual Next play(double now) = 0;
    // The run ends at stopAt: plays what was due up to then. True once the device may be
    // closed; until then the thread asks again after at most Next's time.
    virtual bool end(double stopAt, double now) = 0;
    // The longest that end takes after stopAt: what a sample device still sounds (its
    // latency, and the late start of a device that opened late). The speaker closes an
    // output that takes longer.
    static constexpr double endSeconds = 0.125;
};

// Opens an output on the speaker's thread; nullptr when it does not open (the opener
// itself says so where the user must be told). May take its time.
using ToneOutputOpener = std::function<std::unique_ptr<ToneOutput>()>;

// The outputs that a host opens for what the user chose: a device, and the host's own
// bell when there is no device or it does not open (the bell chosen, or a default device
// that is missing); both empty is silence. The bell reaches into the host (its
// terminal): it is opened only while the run goes on, with the speaker's state held, and
// must not wait.
struct ToneOutputOpeners {
    ToneOutputOpener device;
    ToneOutputOpener bell;
};

}  // namespace kel
