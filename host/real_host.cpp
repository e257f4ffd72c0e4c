/*
 * Joins the terminal, the speaker, the files and the clock into one host by passing each call to
 * the part that does it, and runs a program on it. runOnRealHost builds the host, starts it and
 * hands it to runProgram; an exception on the way passes through finish before it is reported. The
 * parts meet in start, finish and the file reads and writes, which first call on the terminal to
 * draw.
 */
#include "host/real_host.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "common/runtime.h"
#include "host/clock.h"

namespace kel {

RealHost::RealHost() = default;
RealHost::~RealHost() = default;

void RealHost::start() {
    terminal_.start();
    speaker_.start();
}

void RealHost::screenUpdated(const Screen& screen, ScreenMoment moment) {
    terminal_.screenUpdated(screen, moment);
}
bool RealHost::outputIsTerminal() { return terminal_.outputIsTerminal(); }
bool RealHost::inputIsTerminal() { return terminal_.inputIsTerminal(); }
void RealHost::writeOutput(const std::string& bytes) { terminal_.writeOutput(bytes); }
KeyPoll RealHost::pollKey() { return terminal_.pollKey(); }
void RealHost::waitForInput(double deadline) { terminal_.waitForInput(deadline); }
void RealHost::sleepUntil(double deadline) { terminal_.sleepUntil(deadline); }
ClockStart RealHost::clockStart() { return readClockStart(); }
double RealHost::monotonicSeconds() { return monotonicNow(); }
void RealHost::playTone(std::uint16_t divisor, std::uint32_t steps, double start) {
    speaker_.playTone(divisor, steps, start);
}
void RealHost::silence() { speaker_.silence(); }
int RealHost::openFile(const std::string& dosName, OpenMode mode, int& handle) {
    return files_.openFile(dosName, mode, handle);
}
int RealHost::readFile(int handle, char* buffer, std::size_t max, std::size_t& got) {
    // The terminal gets its turn before the file call, which may block; writeFile does the same.
    terminal_.drawIfDue();
    return files_.readFile(handle, buffer, max, got);
}
int RealHost::writeFile(int handle, const char* bytes, std::size_t count) {
    terminal_.drawIfDue();
    return files_.writeFile(handle, bytes, count);
}
int RealHost::fileSize(int handle, std::int64_t& size) { return files_.fileSize(handle, size); }
int RealHost::fileIdentity(int handle, FileIdentity& identity) {
    return files_.fileIdentity(handle, identity);
}
int RealHost::closeFile(int handle) { return files_.closeFile(handle); }
void RealHost::discardFile(int handle) { files_.discardFile(handle); }

// Sound stops first and the terminal comes last, the reverse of start. runOnRealHost also calls
// this when start itself threw, so each part must bear finishing without having started.
void RealHost::finish() {
    speaker_.shutdown();
    files_.discardAll();
    terminal_.finish();
}

int runOnRealHost(int argc, char** argv, const char* module, void (*program)()) {
    const char* name = argc > 0 ? argv[0] : "program";
    // Whatever fails before the program or after it (too little memory to start at
    // all), the terminal is given back and the run ends with a line, never an abort.
    try {
        std::vector<std::string> arguments(argv + 1, argv + argc);
        RealHost host;
        try {
            host.start();
            return runProgram(host, arguments, module, program);
        } catch (...) {
            host.finish();
            // Rethrown so that the outer handlers print only after finish has run and unwinding
            // has destroyed the host.
            throw;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
    } catch (...) {
        std::fprintf(stderr, "%s: unexpected failure\n", name);
    }
    return 255;
}

}  // namespace kel
