// The real host: the user's terminal, the sound system, the clocks and the file system,
// put together behind the seam.
#pragma once

#include "common/host.h"
#include "host/files.h"
#include "host/speaker.h"
#include "host/terminal.h"

namespace kel {

class RealHost : public Host {
public:
    RealHost();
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
    void finish() override;

private:
    Terminal terminal_;
    Speaker speaker_;
    HostFiles files_;
};

// main of both programs: runs the program on the real host and gives its exit code.
int runOnRealHost(int argc, char** argv, const char* module, void (*program)());

}  // namespace kel
