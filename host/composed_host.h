// A real host put together from its parts: the console (the terminal or the Windows
// console), the speaker, the files, the clocks and the diagnostic line. The seam's calls
// are forwarded here once, for every host; a host gives its parts, and where the run may
// be ended from outside between two steps (Windows' Ctrl-C), its own checkpoint.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/host.h"
#include "host/clock.h"
#include "host/diagnostic_line.h"
#include "host/files.h"
#include "host/host_help.h"
#include "host/speaker.h"

namespace kel {

// What a console gives the seam: the screen handed over (and drawn between the blocks
// of a long file when due), what the two ends are, bytes for standard output, keys
// read without blocking, the waits for input and for a moment, and its end.
template <class Console>
concept HostConsole = requires(Console& console, const Screen& screen, ScreenMoment moment,
                               const std::string& bytes, double monotonicDeadline) {
    { console.screenUpdated(screen, moment) } -> std::same_as<void>;
    { console.drawIfDue() } -> std::same_as<void>;
    { console.outputIsTerminal() } -> std::same_as<bool>;
    { console.inputIsTerminal() } -> std::same_as<bool>;
    { console.writeOutput(bytes) } -> std::same_as<void>;
    { console.readKey() } -> std::same_as<TakenKey>;
    { console.waitForInput(monotonicDeadline) } -> std::same_as<void>;
    { console.sleepUntil(monotonicDeadline) } -> std::same_as<void>;
    { console.finish() } -> std::same_as<void>;
};

template <HostConsole Console>
class ComposedHost : public Host {
public:
    struct Parts {
        DiagnosticLine& diagnostic;
        Console& console;
        Speaker& speaker;
        HostFiles& files;
    };
    explicit ComposedHost(Parts parts) : parts_(parts) {}

    void screenUpdated(const Screen& screen, ScreenMoment moment) override {
        screen_ = &screen;
        checkpoint();
        parts_.console.screenUpdated(screen, moment);
    }
    bool outputIsTerminal() override { return parts_.console.outputIsTerminal(); }
    bool inputIsTerminal() override { return parts_.console.inputIsTerminal(); }
    void writeOutput(const std::string& bytes) override { parts_.console.writeOutput(bytes); }
    TakenKey takeKey() override {
        checkpoint();
        return parts_.console.readKey();
    }
    void waitForInput(double deadline) override {
        parts_.console.waitForInput(deadline);
        checkpoint();
    }
    void sleepUntil(double deadline) override {
        parts_.console.sleepUntil(deadline);
        checkpoint();
    }
    ClockStart clockStart() override { return readClockStart(); }
    double monotonicSeconds() override { return monotonicNow(); }
    void playTone(std::uint16_t divisor, std::uint32_t steps, double start) override {
        parts_.speaker.playTone(divisor, steps, start);
    }
    void silence() override { parts_.speaker.silence(); }
    int openFile(const std::string& dosName, OpenMode mode, int& handle) override {
        checkpoint();
        return parts_.files.openFile(dosName, mode, handle);
    }
    // A long copy draws the screen between its blocks as it would between waits.
    int readFile(int handle, char* buffer, std::size_t max, std::size_t& got) override {
        checkpoint();
        parts_.console.drawIfDue();
        return parts_.files.readFile(handle, buffer, max, got);
    }
    int writeFile(int handle, const char* bytes, std::size_t count) override {
        checkpoint();
        parts_.console.drawIfDue();
        return parts_.files.writeFile(handle, bytes, count);
    }
    int fileSize(int handle, std::int64_t& size) override {
        return parts_.files.fileSize(handle, size);
    }
    int fileIdentity(int handle, FileIdentity& identity) override {
        return parts_.files.fileIdentity(handle, identity);
    }
    int closeFile(int handle) override {
        checkpoint();
        return parts_.files.closeFile(handle);
    }
    void discardFile(int handle) override { parts_.files.discardFile(handle); }
    FileAccount accountOf(const std::string& dosName) override {
        return parts_.files.accountOf(dosName);
    }
    std::string siteHelp() override { return kel::siteHelp(); }
    void diagnostic(const std::string& line) override { parts_.diagnostic.hold(line); }

    // The speaker silent, no partial file, the console as it was; then the host's own
    // end, and the line for a script or a log once the console is the shell's again.
    void finish() override {
        parts_.speaker.shutdown();
        parts_.files.discardAll();
        // The console's cursor stays where the program's stood.
        bool afterText = screen_ && parts_.console.outputIsTerminal() &&
                         (screen_->column != 1 || screen_->pendingWrap);
        parts_.console.finish();
        finished();
        parts_.diagnostic.write(afterText);
    }

protected:
    // Where the run may have been ended from outside since the last step; the host ends
    // it there. Nothing by default: on POSIX a signal ends the run where it lands.
    virtual void checkpoint() {}
    // What the host undoes at the end after the console (Windows' timer period).
    virtual void finished() {}

private:
    Parts parts_;
    const Screen* screen_ = nullptr;  // the program's, until finish
};

}  // namespace kel
