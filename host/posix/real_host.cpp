#include "host/real_host.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/host.h"
#include "common/runtime.h"
#include "host/bell_output.h"
#include "host/clock.h"
#include "host/diagnostic_line.h"
#include "host/files.h"
#include "host/posix/command_line.h"
#include "host/posix/locale_charset.h"
#include "host/posix/sound_choice.h"
#include "host/posix/standard_descriptors.h"
#include "host/posix/terminal.h"
#include "host/speaker.h"

namespace kel {
namespace {

class RealHost : public Host {
public:
    // module: the program's module name; program: its name as the user types it, for
    // the lines on standard error.
    RealHost(const char* module, const std::string& program);
    ~RealHost() override;

    void start();

    void screenUpdated(const Screen& screen, ScreenMoment moment) override;
    bool outputIsTerminal() override;
    bool inputIsTerminal() override;
    void writeOutput(const std::string& bytes) override;
    KeyPoll pollKey() override;
    void waitForInput(double monotonicDeadline) override;
    void sleepUntil(double monotonicDeadline) override;
    ClockStart clockStart() override;
    double monotonicSeconds() override;
    void playTone(std::uint16_t divisor, std::uint32_t steps, double start) override;
    void silence() override;
    int openFile(const std::string& dosName, OpenMode mode, int& handle) override;
    int readFile(int handle, char* buffer, std::size_t max, std::size_t& got) override;
    int writeFile(int handle, const char* bytes, std::size_t count) override;
    int fileSize(int handle, std::int64_t& size) override;
    int fileIdentity(int handle, FileIdentity& identity) override;
    int closeFile(int handle) override;
    void discardFile(int handle) override;
    FileAccount accountOf(const std::string& dosName) override;
    void diagnostic(const std::string& line) override;
    void finish() override;

private:
    DiagnosticLine diagnostic_;  // first: a signal's line needs its prefix
    Terminal terminal_;
    Speaker speaker_;
    HostFiles files_;
};

}  // namespace

RealHost::RealHost(const char* module, const std::string& program)
    : diagnostic_(module),
      speaker_(chosenOutput(soundChoiceOf(std::getenv(soundVariable), remoteSession()), program,
                            [this]() -> std::unique_ptr<ToneOutput> {
                                if (!terminal_.hasBell()) return nullptr;
                                return bellOutput([this] { terminal_.ringBell(); });
                            })) {}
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

FileAccount RealHost::accountOf(const std::string& dosName) { return files_.accountOf(dosName); }
void RealHost::diagnostic(const std::string& line) { diagnostic_.hold(line); }

void RealHost::finish() {
    speaker_.shutdown();
    files_.discardAll();
    terminal_.finish();
    // The terminal is the shell's again: now the line for a script or a log.
    diagnostic_.write();
}

int runOnRealHost(int argc, char** argv, const char* module, void (*program)()) {
    // Before anything is opened: a closed standard input is an input that has ended,
    // never the program's own pipe or file.
    openClosedStandardDescriptors();
    const char* invoked = argc > 0 ? argv[0] : "program";
    // Whatever fails before the program (too little memory to start at all), the
    // terminal is given back and the run ends with a line, never an abort.
    try {
        // The command tail in the PC's characters, as typed keys are.
        std::vector<std::string> arguments = argumentsInCp437(
            argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{},
            localeCharset());
        std::string name = module;  // the module's name in lower case is the program's
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        RealHost host(module, name);
        try {
            host.start();
        } catch (...) {
            host.finish();
            throw;
        }
        return runOnStartedHost(host, arguments, invoked, module, program);
    } catch (...) {
        return unexpectedEnd(invoked);
    }
}

}  // namespace kel
