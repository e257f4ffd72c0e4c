#include "host/posix/standard_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <initializer_list>

namespace kel {
namespace {

bool isDevNull(int fd) {
    struct stat st {
    }, null{};
    return fstat(fd, &st) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(st.st_mode) &&
           st.st_rdev == null.st_rdev;
}

// In a child started with the descriptors given closed: each of 0, 1 and 2 open after
// the start, the closed ones onto /dev/null, the open ones as they were, and a file
// opened next on none of them. The child's exit code says what failed.
int startWithClosed(std::initializer_list<int> closed) {
    pid_t child = fork();
    if (child == 0) {
        struct stat before[3]{};
        for (int fd = 0; fd <= 2; ++fd) fstat(fd, &before[fd]);
        for (int fd : closed) close(fd);
        openClosedStandardDescriptors();
        for (int fd = 0; fd <= 2; ++fd) {
            bool wasClosed = false;
            for (int c : closed) wasClosed = wasClosed || c == fd;
            struct stat now {};
            if (fstat(fd, &now) != 0) _exit(10 + fd);
            if (wasClosed && !isDevNull(fd)) _exit(20 + fd);
            if (!wasClosed && (now.st_dev != before[fd].st_dev || now.st_ino != before[fd].st_ino))
                _exit(30 + fd);
        }
        int file = open("/dev/null", O_RDONLY);
        _exit(file > 2 ? 0 : 40);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(StandardDescriptors, ClosedOnesAreOpenedOntoDevNullAndOpenOnesKept) {
    EXPECT_EQ(startWithClosed({}), 0);
    EXPECT_EQ(startWithClosed({0}), 0);
    EXPECT_EQ(startWithClosed({1}), 0);
    EXPECT_EQ(startWithClosed({2}), 0);
    EXPECT_EQ(startWithClosed({0, 2}), 0);
    EXPECT_EQ(startWithClosed({0, 1, 2}), 0);
}

}  // namespace
}  // namespace kel
