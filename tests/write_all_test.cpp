#include "host/write_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace kel {
namespace {

// The reading end of the pipe in the test below, drained by the wait for room.
int drainedFd = -1;
std::string drained;

bool drainForRoom(int) {
    char buffer[65536];
    ssize_t n;
    while ((n = read(drainedFd, buffer, sizeof buffer)) > 0) drained.append(buffer, static_cast<std::size_t>(n));
    return true;
}

// A non-blocking pipe that is full: the write stops there, unless the writer can wait
// for room, when every byte goes out in order; a reader that is gone ends it too.
TEST(WriteAll, AFullOutputWaitsForRoomOnlyWhenTheWriterCan) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    for (int fd : fds) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>('a' + i % 26);

    EXPECT_FALSE(writeAll(fds[1], bytes.data(), bytes.size()));
    drainedFd = fds[0];
    drained.clear();
    drainForRoom(fds[0]);
    drained.clear();
    EXPECT_TRUE(writeAll(fds[1], bytes.data(), bytes.size(), drainForRoom));
    drainForRoom(fds[0]);
    EXPECT_EQ(drained, bytes);

    close(fds[0]);
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(writeAll(fds[1], "x", 1, drainForRoom));
    std::signal(SIGPIPE, previous);
    close(fds[1]);
}

}  // namespace
}  // namespace kel
