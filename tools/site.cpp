#include "tools/site.h"

#include <sys/stat.h>

#include <cstdio>

#include "common/failure.h"
#include "common/host.h"
#include "common/parameter_file.h"
#include "common/run_program.h"
#include "common/textfile.h"
#include "host/dos_names.h"
#include "host/files.h"

namespace kel::tools {

std::string printable(const std::string& text) {
    std::string out;
    // Taken as unsigned: where char is signed, a byte from 80h up would be negative, count as
    // below 20h and be escaped. So E9h goes out as it is, while 1Bh becomes the four characters
    // \x1B.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string hostDirectory(const std::string& dosEntry) {
    // The programs put a backslash and a name after the entry, so an empty entry (or a
    // bare drive) is the root. On Windows the entry is a Windows path, its drive kept.
    std::string dir = hostPathFor(dosEntry + "\\", "", "");
    // Separators go one at a time, so "traffic//" becomes "traffic". The size test leaves a lone
    // "/" standing, and the colon test keeps "C:\", since on Windows "C:" alone means the drive's
    // current directory.
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\') &&
           dir[dir.size() - 2] != ':')
        dir.pop_back();
    return dir;
}

std::string hostName(const std::string& dir, const std::string& name) {
    return hostPathFor(name, "/", dir);
}

std::optional<std::string> currentParameterFile() {
    const std::string name = hostName("", "FLG.PRM");
    struct stat st;
    // hostName gives a name back even when nothing matches, so stat decides whether the file is
    // there. Any failure of stat counts as no file.
    if (stat(name.c_str(), &st) != 0) return std::nullopt;
    return name;
}

namespace {

// The host of a stand-in's reading of FLG.PRM: the file system as the programs reach
// it, and nothing else (no screen, no keyboard, no speaker).
class FileSystemHost : public Host {
public:
    void screenUpdated(const Screen&, ScreenMoment) override {}
    bool outputIsTerminal() override { return false; }
    bool inputIsTerminal() override { return false; }
    void writeOutput(const std::string&) override {}
    TakenKey takeKey() override { return {{}, true}; }
    void waitForInput(double) override {}
    void sleepUntil(double) override {}
    ClockStart clockStart() override { return {}; }
    double monotonicSeconds() override { return 0; }
    void playTone(std::uint16_t, std::uint32_t, double) override {}
    void silence() override {}
    int openFile(const std::string& dosName, OpenMode mode, int& handle) override {
        return files.openFile(dosName, mode, handle);
    }
    int readFile(int handle, char* buffer, std::size_t max, std::size_t& got) override {
        return files.readFile(handle, buffer, max, got);
    }
    int writeFile(int handle, const char* bytes, std::size_t count) override {
        return files.writeFile(handle, bytes, count);
    }
    int fileSize(int handle, std::int64_t& size) override { return files.fileSize(handle, size); }
    int fileIdentity(int handle, FileIdentity& identity) override {
        return files.fileIdentity(handle, identity);
    }
    int closeFile(int handle) override { return files.closeFile(handle); }
    void discardFile(int handle) override { files.discardFile(handle); }
    void finish() override { files.discardAll(); }
    const FileRefusal& refusal() const { return files.lastRefusal(); }

private:
    HostFiles files;
};

}  // namespace

std::optional<SiteDirectories> readParameterFile(std::string& error) {
    // Used for the messages alone: the open below asks for FLG.PRM by its DOS name.
    const std::string name = currentParameterFile().value_or("FLG.PRM");
    ParameterFile entries;
    int failure = 0;
    FileSystemHost host;
    const int exitCode = runProgram(host, {}, "", [&] {
        // Caught inside the run, so that the failure's number stays apart from the run's exit
        // code.
        try {
            openFile("FLG.PRM", 1, OpenMode::read);
            entries = readParameterEntries(1);
        } catch (const Failure& caught) {
            failure = caught.number;
        }
    });
    // Tested before the general case, which would report a short file as unreadable.
    if (failure == inputPastEndOfFile) {
        error = name + " holds fewer than three entries";
        return std::nullopt;
    }
    if (failure != 0 || exitCode != 0) {
        // The host's own words where it refused, else the failure's.
        error = !host.refusal().what.empty()
                    ? host.refusal().text()
                    : "cannot read " + name + ": " + failureMessage(failure ? failure : exitCode);
        return std::nullopt;
    }
    return SiteDirectories{hostDirectory(entries.trafficDirectory),
                           hostDirectory(entries.exchangeDirectory)};
}

}  // namespace kel::tools
