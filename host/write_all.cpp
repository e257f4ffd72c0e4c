#include "host/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace kel {

bool writeAll(int fd, const char* bytes, std::size_t count, bool (*waitForRoom)(int fd)) {
    while (count > 0) {
        auto written = write(fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN && waitForRoom && waitForRoom(fd)) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace kel
