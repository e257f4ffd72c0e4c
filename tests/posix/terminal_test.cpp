#include "host/posix/terminal.h"

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "host/clock.h"
#include "host/key_decoder.h"
#include "tests/support/terminal_fixture.h"

namespace kel {
namespace {

using test::print;
using test::Pty;
using test::readAll;
using test::sameModes;

// The next key within a second, waiting as waitForKey does.
std::string nextKey(Terminal& t) {
    double deadline = monotonicNow() + 1.0;
    for (;;) {
        TakenKey poll = t.readKey();
        if (!poll.key.empty() || poll.inputExhausted || monotonicNow() > deadline) return poll.key;
        t.waitForInput(deadline);
    }
}

TEST(TerminalTest, ModesSetForTheRunAndRestoredExactly) {
    Pty pty;
    // An unusual starting mode, to see it come back as it was.
    termios start = pty.modes();
    start.c_iflag |= IXOFF;
    start.c_cc[VINTR] = 0x18;
    tcsetattr(pty.slave, TCSANOW, &start);
    start = pty.modes();
    {
        Terminal t(pty.slave, pty.slave, TerminalStyle{});
        t.start();
        EXPECT_TRUE(t.inputIsTerminal());
        EXPECT_TRUE(t.outputIsTerminal());
        termios run = pty.modes();
        EXPECT_EQ(run.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(run.c_iflag & (ICRNL | IXON), 0u);
        EXPECT_NE(run.c_lflag & ISIG, 0u);
        EXPECT_EQ(run.c_cc[VINTR], 0x18);
        t.finish();
        EXPECT_TRUE(sameModes(pty.modes(), start));
        EXPECT_EQ(pty.shown(), "\x1b[0m\x1b[?25h");
    }
    // Without finish, the destructor restores them.
    {
        Terminal t(pty.slave, pty.slave, TerminalStyle{});
        t.start();
        EXPECT_FALSE(sameModes(pty.modes(), start));
    }
    EXPECT_TRUE(sameModes(pty.modes(), start));
}

TEST(TerminalTest, KeysFromTheTerminal) {
    Pty pty;
    Terminal t(pty.slave, pty.slave, TerminalStyle{});
    t.start();
    // Enter stays 13 and Ctrl-S is a key; keys typed ahead wait in order.
    pty.type("\r\x13\x1b[A\x1b[24~q");
    EXPECT_EQ(nextKey(t), "\r");
    EXPECT_EQ(nextKey(t), "\x13");
    EXPECT_EQ(nextKey(t), extendedKey(72));
    EXPECT_EQ(nextKey(t), extendedKey(134));
    EXPECT_EQ(nextKey(t), "q");
    TakenKey none = t.readKey();
    EXPECT_TRUE(none.key.empty());
    EXPECT_FALSE(none.inputExhausted);

    // A lone Esc: the wait ends after the pause, not at its deadline.
    pty.type("\x1b");
    double before = monotonicNow();
    std::string key;
    while ((key = t.readKey().key).empty() && monotonicNow() < before + 2)
        t.waitForInput(before + 2);
    EXPECT_EQ(key, "\x1b");
    EXPECT_LT(monotonicNow() - before, 0.5);
    t.finish();
}

TEST(TerminalTest, RefreshesOnTheTerminal) {
    Pty pty;
    Terminal t(pty.slave, pty.slave, TerminalStyle{});
    t.start();
    Screen s;
    print(s, 2, 1, "HELLO");
    t.screenUpdated(s, ScreenMoment::changed);
    // A change within 20 ms of the last refresh waits for the next wait.
    print(s, 3, 1, "WORLD");
    t.screenUpdated(s, ScreenMoment::changed);
    t.drawIfDue();
    std::string first = pty.shown();
    EXPECT_NE(first.find("\x1b[2J"), std::string::npos);
    EXPECT_NE(first.find("HELLO"), std::string::npos);
    EXPECT_EQ(first.find("WORLD"), std::string::npos);
    // Between the blocks of a long file it is drawn once the last refresh is 20 ms old
    // (reading what was shown took longer than that).
    t.drawIfDue();
    EXPECT_EQ(pty.shown(), "\x1b[3HWORLD\x1b[H");
    t.waitForInput(monotonicNow());
    EXPECT_EQ(pty.shown(), "");
    t.sleepUntil(monotonicNow() + 0.01);
    EXPECT_EQ(pty.shown(), "");

    // A smaller terminal: the resize during a wait ends the wait with a redraw of the
    // part of the model that fits.
    for (auto& cell : s.cells) cell = {'X', 7};
    pty.resize(20, 60);
    pid_t sender = fork();
    ASSERT_GE(sender, 0);
    if (sender == 0) {
        usleep(100000);
        kill(getppid(), SIGWINCH);
        _exit(0);
    }
    double before = monotonicNow();
    t.waitForInput(before + 5);
    EXPECT_LT(monotonicNow() - before, 1.0);
    waitpid(sender, nullptr, 0);
    std::string redraw = pty.shown();
    EXPECT_NE(redraw.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(std::count(redraw.begin(), redraw.end(), 'X'), 20 * 60);
    t.finish();
    EXPECT_EQ(pty.shown(), "\x1b[0m\x1b[?25h");
}

// The run ends on a cleared screen: the terminal is handed back in its own colours, not
// painted black.
TEST(TerminalTest, HandedBackInItsOwnColoursAfterABlankLastRefresh) {
    Pty pty;
    Terminal t(pty.slave, pty.slave, TerminalStyle{});
    t.start();
    Screen s;
    print(s, 5, 1, "PLEASE WAIT...", 0x8F);
    t.screenUpdated(s, ScreenMoment::changed);
    t.flush();
    pty.shown();
    t.screenUpdated(s, ScreenMoment::beforeClear);
    s = Screen{};
    t.screenUpdated(s, ScreenMoment::changed);
    t.flush();
    EXPECT_EQ(pty.shown(), "\x1b[H\x1b[2J");  // between waits, as any refresh
    t.finish();
    EXPECT_EQ(pty.shown(), "\x1b[0m\x1b[H\x1b[2J\x1b[?25h");
}

TEST(TerminalTest, RedirectedInputOneBytePerPoll) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    Terminal t(in[0], out[1], TerminalStyle{});
    t.start();
    EXPECT_FALSE(t.inputIsTerminal());
    EXPECT_FALSE(t.outputIsTerminal());
    // Nothing there yet: no key, and no waiting.
    TakenKey poll = t.readKey();
    EXPECT_TRUE(poll.key.empty());
    EXPECT_FALSE(poll.inputExhausted);
    ASSERT_EQ(write(in[1], "a\x1b[A", 4), 4);
    close(in[1]);
    for (std::string expected : {"a", "\x1b", "[", "A"}) {
        poll = t.readKey();
        EXPECT_EQ(poll.key, expected);
        EXPECT_FALSE(poll.inputExhausted);
    }
    for (int i = 0; i < 2; ++i) {
        poll = t.readKey();
        EXPECT_TRUE(poll.key.empty());
        EXPECT_TRUE(poll.inputExhausted);
    }
    // With nothing more to come, a wait does not spin: it sleeps to its deadline.
    double before = monotonicNow();
    t.waitForInput(before + 0.05);
    EXPECT_GE(monotonicNow() - before, 0.045);
    t.finish();
    close(in[0]);
    close(out[0]);
    close(out[1]);
}

TEST(TerminalTest, TranscriptWhenOutputIsNotATerminal) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    Terminal t(in[0], out[1], TerminalStyle{});
    t.start();
    Screen s;
    t.screenUpdated(s, ScreenMoment::beforeClear);  // blank: nothing
    print(s, 2, 3, "FIRST \x1b[2J\xc9\xcd");
    print(s, 4, 1, "   ");
    t.screenUpdated(s, ScreenMoment::changed);
    EXPECT_EQ(readAll(out[0]), "");
    t.screenUpdated(s, ScreenMoment::beforeClear);
    EXPECT_EQ(readAll(out[0]), "\n  FIRST ←[2J╔═\n");
    t.screenUpdated(s, ScreenMoment::keyWait);  // unchanged: not again
    t.waitForInput(monotonicNow() + 0.01);
    EXPECT_EQ(readAll(out[0]), "");
    s = Screen{};
    print(s, 1, 1, "STRIKE");
    t.screenUpdated(s, ScreenMoment::keyWait);
    EXPECT_EQ(readAll(out[0]), "STRIKE\n");
    // Report lines follow the screen they belong to.
    print(s, 2, 1, "PANEL");
    t.writeOutput("\r\nIllegal function call\r\n");
    EXPECT_EQ(readAll(out[0]), "STRIKE\nPANEL\n\r\nIllegal function call\r\n");
    t.finish();
    EXPECT_EQ(readAll(out[0]), "");
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

TEST(TerminalTest, TranscriptAtFinish) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    Pty pty;
    Terminal t(pty.slave, out[1], TerminalStyle{});
    t.start();
    EXPECT_TRUE(t.inputIsTerminal());
    Screen s;
    print(s, 25, 80, "Z");
    t.screenUpdated(s, ScreenMoment::changed);
    t.finish();
    std::string text = readAll(out[0]);
    EXPECT_EQ(text, std::string(24, '\n') + std::string(79, ' ') + "Z\n");
    EXPECT_EQ(pty.shown(), "");  // the terminal gets no escape sequence either
    close(out[0]);
    close(out[1]);
}

// A terminal that cannot address its cursor (TERM=dumb, an Emacs shell buffer) gets the
// plain transcript, as a pipe does, and its keys are still read and decoded.
TEST(TerminalTest, TranscriptOnATerminalWithoutCursorAddressing) {
    Pty pty;
    TerminalStyle dumb;
    dumb.caps.cursorAddressing = false;
    Terminal t(pty.slave, pty.slave, dumb);
    t.start();
    EXPECT_FALSE(t.outputIsTerminal());
    EXPECT_TRUE(t.inputIsTerminal());
    Screen s;
    print(s, 1, 1, "PANEL");
    t.screenUpdated(s, ScreenMoment::changed);
    t.flush();
    EXPECT_EQ(pty.shown(), "");
    t.screenUpdated(s, ScreenMoment::keyWait);
    EXPECT_EQ(pty.shown(), "PANEL\r\n");
    pty.type("\x1b[A");
    EXPECT_EQ(nextKey(t), extendedKey(72));
    t.finish();
    EXPECT_EQ(pty.shown(), "");
    EXPECT_EQ(terminalHandBack(true), "");
}

// What TERM, NO_COLOR and the locale make of the style.
TEST(TerminalTest, StyleFromTheEnvironment) {
    struct Case {
        const char* term;
        const char* noColour;
        const char* locale;
        bool addressing, monochrome, utf8, lineDrawing;
    } cases[] = {
        {"xterm-256color", nullptr, "C.UTF-8", true, false, true, false},
        {"xterm-256color", "1", "C.UTF-8", true, true, true, false},
        {"xterm-256color", "", "C.UTF-8", true, false, true, false},  // empty: not set
        {"xterm-256color", nullptr, "C", true, false, false, true},
        {"linux", nullptr, "C.UTF-8", true, false, true, false},
        {"vt100", nullptr, "C", true, true, false, true},
        {"dumb", nullptr, "C", false, true, false, false},
        {"no-such-terminal", nullptr, "C.UTF-8", true, false, true, false},
        {nullptr, nullptr, "C", true, false, false, false},
    };
    Pty pty;
    for (const Case& c : cases) {
        c.term ? setenv("TERM", c.term, 1) : unsetenv("TERM");
        c.noColour ? setenv("NO_COLOR", c.noColour, 1) : unsetenv("NO_COLOR");
        setenv("LC_ALL", c.locale, 1);
        TerminalStyle style = terminalStyleFromEnvironment(pty.slave);
        std::string what = std::string(c.term ? c.term : "-") + " " +
                           (c.noColour ? c.noColour : "-") + " " + c.locale;
        EXPECT_EQ(style.caps.cursorAddressing, c.addressing) << what;
        EXPECT_EQ(style.monochrome, c.monochrome) << what;
        EXPECT_EQ(style.glyphs.utf8, c.utf8) << what;
        EXPECT_EQ(style.glyphs.lineDrawing[201], c.lineDrawing) << what;
    }
}

}  // namespace
}  // namespace kel
