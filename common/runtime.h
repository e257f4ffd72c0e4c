// The running program: its host, its screen, its channels and error trap, and the ways
// it ends. A program ends by throwing ProgramEnd up to runProgram (run_program.h), which
// returns the exit code, so that one process can run a whole program many times.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/host.h"
#include "common/screen.h"

namespace kel {

using Text = std::string;
using Where = std::source_location;

// A failing operation throws its failure number and the place it was called from.
struct Failure {
    int number;
    std::uint32_t address;
};

// The program has ended with this exit code.
struct ProgramEnd {
    int exitCode;
};

// A tone on the timeline: sounding from start to end on the monotonic clock.
struct QueuedTone {
    std::uint16_t divisor;
    std::uint32_t steps;
    double start;
    double end;
};

struct Channel;

// The numbered channels, 1 to 255, and the numbers of the open ones in ascending order,
// so that what looks at every open channel (the end of a program, the test for a file
// already open) looks at those alone.
class Channels {
public:
    Channels();
    ~Channels();
    Channel* at(int number) const { return slots_[static_cast<std::size_t>(number)].get(); }
    void put(int number, std::unique_ptr<Channel> channel);
    void remove(int number);
    const std::vector<int>& open() const { return open_; }

private:
    std::vector<std::unique_ptr<Channel>> slots_;
    std::vector<int> open_;
};

struct Runtime {
    Host* host = nullptr;
    const char* moduleName = "";  // padded to eight characters in the failure report
    std::vector<std::string> arguments;

    Screen screen;
    int foreground = 7;
    int background = 0;
    std::uint8_t attribute = 7;

    std::optional<QueuedTone> lastTone;  // the tone queue's last; it ends when that ends
    ClockStart clockStart;

    Channels channels;

    bool trapArmed = false;
    bool handlingFailure = false;
    int lastFailure = 0;

    // For the diagnostic line: the file that the failure raised last concerns (no name
    // when it concerns none), the panel that the program ends on with the file it
    // shows, and the line once an end has made it.
    FileAccount failedFile;
    Text panelName;
    Text panelFile;
    bool panelOfSite = false;  // the panel of the site's own file (FLG.PRM)
    Text diagnostic;

    Runtime();
    ~Runtime();
};

// The program that is running; valid only inside runProgram.
Runtime& runtime();
Host& host();

// A stable address for a call site: eight hexadecimal digits, the same in every run of
// the same build.
std::uint32_t addressOf(const Where& where);
[[noreturn]] void raiseFailure(int number, const Where& where);
// The same for a failure that concerns the file of this name; byHost when the host
// refused the operation, so that its own words go with the failure.
[[noreturn]] void raiseFileFailure(int number, const Text& name, bool byHost, const Where& where);
// The same with this run's own reason in place of the host's words.
[[noreturn]] void raiseFileRefusal(int number, const Text& name, const Text& reason,
                                   const Where& where);

// The program's arguments as the command tail: joined by blanks, up to a CR or NUL,
// leading blanks dropped, letters in upper case.
Text commandTail();

// While it lives, state is the running program; the program that ran before it (if
// any) runs again once it is gone.
class RunningProgram {
public:
    explicit RunningProgram(Runtime& state);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

private:
    Runtime* outer_;
};

}  // namespace kel
