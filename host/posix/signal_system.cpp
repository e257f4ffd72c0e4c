#include "host/posix/signal_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace kel::signals {

SignalList systemEndSignals() {
    // The real-time signals, where the system has them.
#ifdef SIGRTMIN
    static const SignalList list = [] {
        static int numbers[64];
        std::size_t count = 0;
        for (int signo = SIGRTMIN; signo <= SIGRTMAX && count < 64; ++signo) numbers[count++] = signo;
        return SignalList{numbers, count};
    }();
    return list;
#else
    return {nullptr, 0};
#endif
}

bool openWakePipe(int fds[2]) {
    if (pipe(fds) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        int flags = fcntl(fds[i], F_GETFL);
        if (flags < 0 || fcntl(fds[i], F_SETFL, flags | O_NONBLOCK) != 0 ||
            fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0) {
            close(fds[0]);
            close(fds[1]);
            return false;
        }
    }
    return true;
}

}  // namespace kel::signals
