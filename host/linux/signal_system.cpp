#include "host/posix/signal_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace kel::signals {

SignalList systemEndSignals() {
    // Linux's own (SIGIO, a power failure, a coprocessor's stack fault) and its
    // real-time signals.
    static const SignalList list = [] {
        static int numbers[3 + 64];
        std::size_t count = 0;
        for (int signo : {SIGIO, SIGPWR, SIGSTKFLT}) numbers[count++] = signo;
        for (int signo = SIGRTMIN; signo <= SIGRTMAX && count < 3 + 64; ++signo) numbers[count++] = signo;
        return SignalList{numbers, count};
    }();
    return list;
}

bool openWakePipe(int fds[2]) { return pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0; }

}  // namespace kel::signals
