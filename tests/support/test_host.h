// The test host: a whole program runs in-process against scripted keys, a virtual clock
// that moves only when the program sleeps or waits, a log of tones, a scratch directory,
// small blocks and file operations that fail on request. The screen is read back cell by
// cell.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/host.h"
#include "common/runtime.h"
#include "host/files.h"
#include "tests/support/memory_files.h"
#include "tests/support/scratch_site.h"

namespace kel::test {

struct ToneRecord {
    std::uint16_t divisor;
    std::uint32_t steps;
    double start;  // seconds after the program's start on the virtual clock
};

struct ScriptedKey {
    double at;  // seconds after the program's start; 0 for typed ahead
    std::string key;
};

class TestHost : public Host {
public:
    TestHost();
    // A host whose files are kept in memory under the names as the program builds them
    // (MemoryFiles), for the fuzzers: the names given to writeFile, readFile and exists
    // are then those names ("TFC\\&KE42"), and no file operation fails on request.
    struct InMemory {};
    explicit TestHost(InMemory);
    ~TestHost() override;

    // The setting of the run.
    double timeOfDay = 12 * 3600;  // the clock at the program's start
    bool inputTerminal = true;
    bool outputTerminal = true;
    std::size_t block = 65536;
    bool recordScreens = true;  // false: keyWaits and clearings stay empty
    bool recordTones = true;    // false: tones stays empty (an alarm plays hundreds)
    void typeAhead(const std::string& key) { keys.push_back({0, key}); }
    void keyAt(double at, const std::string& key) { keys.push_back({at, key}); }
    std::deque<ScriptedKey> keys;
    // Another process at work beside the program: the action runs once the virtual
    // clock has reached the moment (seconds after the program's start).
    void atTime(double at, std::function<void()> action) {
        happenings.push_back({at, std::move(action)});
    }

    // What the run did.
    Screen screen;                  // the screen as the program left it
    std::vector<Screen> keyWaits;   // the screen each time waitForKey began
    std::vector<Screen> clearings;  // the screen each time before it was cleared
    std::vector<ToneRecord> tones;
    std::vector<double> silences;  // when the speaker was cut off
    std::string output;            // standard output, when it is not the terminal
    std::string errorLine;         // the diagnostic line of an end other than the normal one
    double now() const { return clock - startClock; }  // seconds since the start
    int finishes = 0;

    // The scratch directory that stands for the whole file system: the current
    // directory and the root both (none when the files are in memory).
    const std::string& dir() const { return directory_; }
    std::string path(const std::string& name) const { return directory_ + "/" + name; }
    void writeFile(const std::string& name, const std::string& bytes) const;
    std::string readFile(const std::string& name) const;
    bool exists(const std::string& name) const;
    void makeDirectory(const std::string& name) const;
    // The names in the scratch directory (and below), dot files included.
    std::vector<std::string> listing() const;
    // The names in the listing that begin with a dot: temporary files left behind; in
    // memory, the files still open for writing.
    std::vector<std::string> temporaryFiles() const;
    // A FLG.PRM naming traffic and exchange directories TFC and EXCH, created.
    void install(const std::string& traffic = "TFC", const std::string& exchange = "EXCH");

    // Fault injection: each file step is offered to this; a nonzero errno fails it.
    std::function<int(FileStep step, const std::string& path)>& fault() { return files.fault; }

    // Runs a program, or any steps as one; its arguments as the shell would give them.
    int run(const std::function<void()>& program, const std::vector<std::string>& arguments,
            const char* module);

    // Host.
    void screenUpdated(const Screen& screen, ScreenMoment moment) override;
    bool outputIsTerminal() override { return outputTerminal; }
    bool inputIsTerminal() override { return inputTerminal; }
    void writeOutput(const std::string& bytes) override { output += bytes; }
    TakenKey takeKey() override;
    void waitForInput(double monotonicDeadline) override;
    void sleepUntil(double monotonicDeadline) override;
    ClockStart clockStart() override { return {timeOfDay, startClock}; }
    double monotonicSeconds() override { return clock; }
    void playTone(std::uint16_t divisor, std::uint32_t steps, double start) override;
    void silence() override { silences.push_back(now()); }
    int openFile(const std::string& dosName, OpenMode mode, int& handle) override;
    int readFile(int handle, char* buffer, std::size_t max, std::size_t& got) override;
    int writeFile(int handle, const char* bytes, std::size_t count) override;
    int fileSize(int handle, std::int64_t& size) override;
    int fileIdentity(int handle, FileIdentity& identity) override;
    int closeFile(int handle) override;
    void discardFile(int handle) override;
    std::size_t blockSize() override { return block; }
    FileAccount accountOf(const std::string& dosName) override;
    std::string siteHelp() override;
    void diagnostic(const std::string& line) override { errorLine = line; }
    void finish() override;

private:
    const Screen* live = nullptr;
    std::unique_ptr<scratch::ScratchDir> scratchDir;  // none for files in memory
    std::string directory_;
    HostFiles files;
    std::unique_ptr<MemoryFiles> memory;  // in place of files, when given
    const double startClock = 1000.0;
    double clock = 1000.0;
    long pollsWithoutProgress = 0;
    struct Happening {
        double at;
        std::function<void()> action;
    };
    std::vector<Happening> happenings;
    void runHappenings();
};

// Runs body as a program on a fresh test host and keeps the host for inspection.
struct ProgramRun {
    TestHost host;
    int exitCode = -1;
    explicit ProgramRun(const std::function<void()>& body) {
        exitCode = host.run(body, {}, "TEST");
    }
    const Screen& screen() const { return host.screen; }
};

// The text of one row of a screen (80 characters).
std::string rowText(const Screen& screen, int row);
// The text of a row without its trailing blanks.
std::string trimmedRow(const Screen& screen, int row);

// Whether the output ends with the report line of this message in this module, the
// address written as four and four capital hexadecimal digits.
bool endsWithReportLine(const std::string& output, const std::string& message, const char* module);

}  // namespace kel::test
