#include "host/posix/signals.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "host/clock.h"
#include "common/failure.h"
#include "host/exit_cleanup.h"
#include "host/files.h"
#include "host/posix/terminal.h"
#include "tests/support/terminal_fixture.h"

namespace kel {
namespace {

using test::print;
using test::Pty;
using test::sameModes;

// A file standing in for a temporary one of a run: its path, empty when none was made.
std::string madeTempFile() {
    char path[] = "/tmp/kel_terminal_test_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    return path;
}

// Every signal whose default ends the process ends the run the same way.
TEST(SignalsTest, SignalEndsWithTheTerminalRestored) {
    for (int signo : {SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
                      SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(strsignal(signo));
        Pty pty;
        termios start = pty.modes();
        const std::string path = madeTempFile();
        ASSERT_FALSE(path.empty());
        EXPECT_EXIT(
            {
                cleanup::rememberTempFile(path);
                Terminal t(pty.slave, pty.slave, TerminalStyle{});
                t.start();
                Screen s;
                print(s, 1, 1, "RUNNING");
                t.screenUpdated(s, ScreenMoment::changed);
                raise(signo);
            },
            ::testing::ExitedWithCode(128 + signo), "");
        EXPECT_TRUE(sameModes(pty.modes(), start));
        std::string shown = pty.shown();
        EXPECT_NE(shown.find("RUNNING"), std::string::npos);
        // The cursor goes below the last row in use: the shell starts on a line of its own.
        EXPECT_EQ(shown.substr(shown.size() - 15), "\x1b[0m\x1b[?25h\x1b[H\r\n");  // LF as CR LF
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "temporary file left behind";
        unlink(path.c_str());
    }
}

// A soft limit on the processor's time (ulimit -S -t) sends SIGXCPU once the time is
// used up, which ends the run as SIGTERM does. ulimit -t sets the hard limit too, and at
// a hard limit the kernel sends SIGKILL: nothing runs after it, and the temporary file
// stays for the next run.
TEST(SignalsTest, TheProcessorTimeLimitEndsAsTermDoesOrKillsAtTheHardLimit) {
    struct Case {
        const char* what;
        rlim_t hard;
        std::function<bool(int)> ended;
        bool cleanedUp;
    };
    const Case cases[] = {
        {"soft", RLIM_INFINITY, ::testing::ExitedWithCode(128 + SIGXCPU), true},
        {"hard", 1, ::testing::KilledBySignal(SIGKILL), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pty pty;
        termios start = pty.modes();
        const std::string path = madeTempFile();
        ASSERT_FALSE(path.empty());
        EXPECT_EXIT(
            {
                cleanup::rememberTempFile(path);
                Terminal t(pty.slave, pty.slave, TerminalStyle{});
                t.start();
                rlimit limit{};
                limit.rlim_cur = 1;
                limit.rlim_max = c.hard;
                setrlimit(RLIMIT_CPU, &limit);
                for (unsigned long spin = 0;; ++spin) asm volatile("" : "+r"(spin));
            },
            c.ended, "");
        if (c.cleanedUp) {
            EXPECT_TRUE(sameModes(pty.modes(), start));
            EXPECT_NE(access(path.c_str(), F_OK), 0) << "temporary file left behind";
        } else {
            EXPECT_EQ(access(path.c_str(), F_OK), 0) << "the temporary file is gone";
        }
        unlink(path.c_str());
    }
}

// The program's own faults clean up as an end by a signal does, and the process still
// ends by the signal, with its core dump where the system keeps one.
TEST(SignalsTest, AFaultCleansUpAndStillEndsByItsSignal) {
    struct Case {
        int signo;
        bool real;  // the fault itself, not a signal sent
    };
    const Case cases[] = {{SIGSEGV, true}, {SIGSEGV, false}, {SIGBUS, false}, {SIGILL, false},
                          {SIGFPE, false}, {SIGABRT, true},  {SIGSYS, false}, {SIGTRAP, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << strsignal(c.signo) << (c.real ? ", the fault" : ", sent"));
        Pty pty;
        termios start = pty.modes();
        const std::string path = madeTempFile();
        ASSERT_FALSE(path.empty());
        EXPECT_EXIT(
            {
                // The default before the watch, whatever a sanitizer has put there.
                signal(c.signo, SIG_DFL);
                rlimit noCore{};
                setrlimit(RLIMIT_CORE, &noCore);
                cleanup::rememberTempFile(path);
                Terminal t(pty.slave, pty.slave, TerminalStyle{});
                t.start();
                Screen s;
                print(s, 1, 1, "RUNNING");
                t.screenUpdated(s, ScreenMoment::changed);
                if (c.real && c.signo == SIGSEGV) {
                    // A page that may not be touched.
                    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                    *static_cast<volatile int*>(page) = 1;
                } else if (c.real) {
                    std::abort();
                } else {
                    raise(c.signo);
                }
                _exit(0);
            },
            ::testing::KilledBySignal(c.signo), "");
        EXPECT_TRUE(sameModes(pty.modes(), start));
        std::string shown = pty.shown();
        EXPECT_EQ(shown.substr(shown.size() - 15), "\x1b[0m\x1b[?25h\x1b[H\r\n");
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "temporary file left behind";
        unlink(path.c_str());
    }
}

TEST(SignalsTest, SuspendRestoresAndResumeSetsTheModeAgain) {
    Pty pty;
    termios start = pty.modes();
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setpgid(0, 0);  // a group of its own, so that the stop is not discarded
        Terminal t(pty.slave, pty.slave, TerminalStyle{});
        t.start();
        Screen s;
        print(s, 5, 5, "PANEL");
        t.screenUpdated(s, ScreenMoment::changed);
        raise(SIGTSTP);
        t.readKey();
        char c = 'r';
        if (write(toParent[1], &c, 1) != 1 || read(toChild[0], &c, 1) != 1) _exit(2);
        t.finish();
        _exit(0);
    }
    int status = 0;
    double deadline = monotonicNow() + 5;
    while (waitpid(child, &status, WUNTRACED | WNOHANG) == 0 && monotonicNow() < deadline)
        usleep(1000);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the child did not stop";
    EXPECT_TRUE(sameModes(pty.modes(), start));
    std::string beforeStop = pty.shown();
    EXPECT_EQ(beforeStop.substr(beforeStop.size() - 10), "\x1b[0m\x1b[?25h");

    kill(child, SIGCONT);
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    EXPECT_EQ(pty.modes().c_lflag & (ICANON | ECHO), 0u);
    std::string redraw = pty.shown();
    EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(redraw.find("PANEL"), std::string::npos);
    ASSERT_EQ(write(toChild[1], &c, 1), 1);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(sameModes(pty.modes(), start));
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

// Writes a file past a file-size limit of 4096 bytes while a terminal is watched; 0 when
// the write failed as on a full disk.
int writePastASizeLimit(const std::string& dir) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return 2;
    Terminal t(in[0], out[1]);
    t.start();
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    HostFiles files(dir, dir);
    int handle = -1;
    if (files.openFile("BIG", OpenMode::write, handle) != 0) return 3;
    std::string block(3000, 'x');
    int first = files.writeFile(handle, block.data(), block.size());
    int second = files.writeFile(handle, block.data(), block.size());
    files.discardFile(handle);
    t.finish();
    return first == 0 && second == diskFull ? 0 : 4;
}

// A file-size limit does not end the run: the write fails as on a full disk, and the
// temporary file goes.
TEST(SignalsTest, AFileSizeLimitFailsTheWrite) {
    std::string dir = (std::filesystem::temp_directory_path() / "kel-fsize-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    EXPECT_EXIT(_exit(writePastASizeLimit(dir)), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    std::filesystem::remove_all(dir);
}

// With no descriptor left for the wake-up pipe the terminal still starts, and a signal
// still ends the run with the terminal restored.
TEST(SignalsTest, NoDescriptorForTheWakeUpPipe) {
    Pty pty;
    termios start = pty.modes();
    EXPECT_EXIT(
        {
            int lowestFree = dup(0);
            close(lowestFree);
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(lowestFree);
            setrlimit(RLIMIT_NOFILE, &limit);
            Terminal t(pty.slave, pty.slave);
            t.start();
            t.sleepUntil(monotonicNow() + 0.01);
            raise(SIGTERM);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
    EXPECT_TRUE(sameModes(pty.modes(), start));
}

}  // namespace
}  // namespace kel
