// Plays a timeline of tones through the host's speaker, queued as the console's tone
// rule queues them, and prints the timeline it played, for measuring a recording of it.
//
//   tone_probe ITEM...
//     HZ/STEPS   a tone of timer divisor 1,193,180 div HZ for STEPS player steps, back to
//                back after the tone before (queued when that one has less than two steps
//                left), or at once when none sounds
//     wait:MS    wait until the tones are over, then MS milliseconds more
//     cut:MS     MS milliseconds after the start of the last tone queued, cut all tones
//     end        end at once: cut all tones and shut the speaker down
//
// Without end, the probe waits for the last tone to finish. Standard output, times in
// seconds from the first tone's start:
//     tone START END HZ DIVISOR QUEUED
//     cut TIME DONE
// QUEUED is when the speaker had the tone and DONE when it had the cut: a probe that the
// machine held up between taking the time and handing the tone or cut over (a busy
// machine does) is seen in them.
// and last the probe's CPU time (all threads) and wall time, in seconds:
//     cpu SECONDS WALL
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <chrono>

#include "host/clock.h"
#include "host/exit_cleanup.h"
#include "host/bell_output.h"
#include "host/posix/tone_outputs.h"
#include "host/speaker.h"
#include "host/write_all.h"

namespace {

void sleepUntil(double t) {
    double now = kel::monotonicNow();
    if (t > now) std::this_thread::sleep_for(std::chrono::duration<double>(t - now));
}

int usage() {
    std::fprintf(stderr, "usage: tone_probe HZ/STEPS | wait:MS | cut:MS | end ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    double began = kel::monotonicNow();
    // No terminal to hand back: a line about the sound goes out at once.
    kel::cleanup::writeSoundLineNow();
    // The bell rings on standard output when that is a terminal.
    kel::Speaker speaker(kel::toneOutputFromEnvironment(
        "tone_probe", []() -> std::unique_ptr<kel::ToneOutput> {
            if (!isatty(STDOUT_FILENO)) return nullptr;
            return kel::bellOutput([] { kel::writeAll(STDOUT_FILENO, "\a", 1); });
        }));
    speaker.start();

    bool haveFirst = false;
    double first = 0;
    double lastStart = 0;
    double lastEnd = 0;  // end of the last tone queued
    auto relative = [&](double t) { return haveFirst ? t - first : 0.0; };

    for (int i = 1; i < argc; ++i) {
        std::string item = argv[i];
        char* rest = nullptr;
        if (item == "end") {
            double now = kel::monotonicNow();
            speaker.silence();
            std::printf("cut %.6f %.6f\n", relative(now), relative(kel::monotonicNow()));
            lastEnd = 0;
            break;
        }
        if (item.rfind("wait:", 0) == 0) {
            double ms = std::strtod(item.c_str() + 5, &rest);
            if (*rest != '\0' || ms < 0) return usage();
            sleepUntil(std::max(lastEnd, kel::monotonicNow()) + ms / 1000);
            continue;
        }
        if (item.rfind("cut:", 0) == 0) {
            double ms = std::strtod(item.c_str() + 4, &rest);
            if (*rest != '\0' || ms < 0) return usage();
            sleepUntil(lastStart + ms / 1000);
            double now = kel::monotonicNow();
            speaker.silence();
            std::printf("cut %.6f %.6f\n", relative(now), relative(kel::monotonicNow()));
            lastEnd = now;
            continue;
        }
        long hz = std::strtol(item.c_str(), &rest, 10);
        if (rest == item.c_str() || *rest != '/' || hz < 37 || hz > 32767) return usage();
        char* stepsEnd = nullptr;
        long steps = std::strtol(rest + 1, &stepsEnd, 10);
        if (*stepsEnd != '\0' || steps < 1 || steps > 65535) return usage();

        auto divisor = static_cast<std::uint16_t>(kel::timerClock / hz);
        sleepUntil(lastEnd - 2 * kel::playerStep);
        double now = kel::monotonicNow();
        double start = lastEnd > now ? lastEnd : now;
        double end = start + steps * kel::playerStep;
        if (!haveFirst) {
            haveFirst = true;
            first = start;
        }
        speaker.playTone(divisor, static_cast<std::uint32_t>(steps), start);
        std::printf("tone %.6f %.6f %.4f %u %.6f\n", start - first, end - first,
                    static_cast<double>(kel::timerClock) / divisor, divisor,
                    kel::monotonicNow() - first);
        lastStart = start;
        lastEnd = end;
    }
    sleepUntil(lastEnd);
    speaker.silence();
    speaker.shutdown();
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    double cpu = use.ru_utime.tv_sec + use.ru_utime.tv_usec * 1e-6 + use.ru_stime.tv_sec +
                 use.ru_stime.tv_usec * 1e-6;
    std::printf("cpu %.6f %.6f\n", cpu, kel::monotonicNow() - began);
    return 0;
}
