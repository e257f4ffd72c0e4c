// A pseudo-terminal and the small helpers that the tests of the terminal and of the
// signal handling share.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/screen.h"

namespace kel::test {

// Everything that stands ready on fd, waiting up to waitMs for each further piece.
inline std::string readAll(int fd, int waitMs = 0) {
    std::string text;
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// A pseudo-terminal: the program's side (slave) and the side the user's terminal
// program holds (master).
struct Pty {
    int master = -1;
    int slave = -1;
    Pty(int rows = 25, int columns = 80) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        resize(rows, columns);
    }
    ~Pty() {
        close(slave);
        close(master);
    }
    void resize(int rows, int columns) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(master, TIOCSWINSZ, &size);
    }
    void type(const std::string& bytes) {
        EXPECT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything the program has sent so far.
    std::string shown() { return readAll(master, 50); }
    termios modes() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
};

inline bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// A text onto the screen model, one code a cell.
inline void print(Screen& s, int row, int column, const std::string& text, std::uint8_t attr = 7) {
    for (std::size_t i = 0; i < text.size(); ++i)
        s.at(row, column + static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]), attr};
}

}  // namespace kel::test
