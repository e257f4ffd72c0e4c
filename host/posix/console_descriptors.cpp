#include "host/posix/console_descriptors.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>

namespace kel {

bool waitForRoom(int fd) {
    pollfd out{fd, POLLOUT, 0};
    poll(&out, 1, -1);
    return true;
}

int pollTimeout(double until, double now) {
    if (std::isinf(until) && until > 0) return -1;
    double ms = std::ceil((until - now) * 1000.0);
    if (ms <= 0) return 0;
    return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

TakenKey readRedirectedKey(int fd, bool& gone) {
    TakenKey result;
    if (gone) {
        result.inputExhausted = true;
        return result;
    }
    pollfd in{fd, POLLIN, 0};
    int ready = poll(&in, 1, 0);
    if (ready <= 0) return result;
    if (in.revents & POLLNVAL) {
        gone = true;
    } else {
        char byte;
        ssize_t n = read(fd, &byte, 1);
        if (n == 1) {
            result.key.assign(1, byte);
            return result;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) gone = true;
    }
    result.inputExhausted = gone;
    return result;
}

}  // namespace kel
