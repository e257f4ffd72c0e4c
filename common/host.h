// The one seam between the shared layer and the machine it runs on. The real host
// (host/) puts the screen on the terminal, reads the keyboard, plays tones and reaches
// the file system; the test host (tests/) scripts keys, runs a virtual clock and keeps a
// log of tones. Program code never sees this interface: it calls the shared layer only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/screen.h"

namespace kel {

// Why the shared layer shows the host its screen.
enum class ScreenMoment {
    changed,      // cells or the cursor changed; the host may draw now or later
    beforeClear,  // the screen is about to be cleared (the transcript writes it out first)
    keyWait,      // waitForKey begins (the transcript writes the screen out)
};

// A key as the keyboard gives it: empty (no key), one character, or code 0 and a scan
// code. When standard input is not a terminal and holds no more bytes, inputExhausted
// is set and no key is given.
struct TakenKey {
    std::string key;
    bool inputExhausted = false;
};

// The two readings of the clock taken at the same moment when the program starts.
struct ClockStart {
    double timeOfDay = 0;  // local seconds since midnight, 0 to 86399.99
    double monotonic = 0;  // the monotonic clock, in seconds
};

enum class OpenMode { read, write };

// A file as a diagnostic line names it: the name as the program built it and the host
// path that it maps to, both as the host shows them, and the host's own words for the
// last file operation that it refused (empty when it gives none).
struct FileAccount {
    std::string name;
    std::string hostPath;
    std::string refusal;
    // When nothing stands at the host path: the absolute host path of the folder where it
    // was looked for (empty when something stands there, or the folder cannot be told).
    std::string missingFrom{};
};

// Which file a handle stands on, and how it stood when asked: the same device and inode
// is the same file; the same size, modification time and change time (which no user can
// set back), the same contents as far as the host can tell.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::int64_t changedNanoseconds = 0;  // 0 where the host has none
    bool operator==(const FileIdentity&) const = default;
};

class Host {
public:
    virtual ~Host() = default;

    // Screen. The host keeps the pointer until the program ends; it draws the screen at
    // every wait (waitForInput, sleepUntil), at the end (finish) and, in between, as
    // often as it likes but no more often than every 20 ms.
    virtual void screenUpdated(const Screen& screen, ScreenMoment moment) = 0;
    virtual bool outputIsTerminal() = 0;
    virtual bool inputIsTerminal() = 0;
    // Bytes for standard output when it is not the terminal (the failure and stop
    // reports as lines).
    virtual void writeOutput(const std::string& bytes) = 0;

    // Keyboard: takes the next key out of the buffer; never blocks.
    virtual TakenKey takeKey() = 0;
    // Blocks until a key may be ready or the monotonic clock reaches the deadline,
    // whichever comes first; it may return early. Keys stay buffered.
    virtual void waitForInput(double monotonicDeadline) = 0;
    // Blocks until the monotonic clock reaches the deadline; keys stay buffered.
    virtual void sleepUntil(double monotonicDeadline) = 0;

    // Clock.
    virtual ClockStart clockStart() = 0;
    virtual double monotonicSeconds() = 0;

    // Speaker. A tone of the given timer divisor sounds from the monotonic time start for
    // steps player steps of 2048/1,193,180 s. Tones are queued in order and never
    // overlap. silence() cuts everything off at once.
    virtual void playTone(std::uint16_t divisor, std::uint32_t steps, double start) = 0;
    virtual void silence() = 0;

    // Files, named as the programs build them (DOS names). Each returns 0 on success or
    // the failure number that the host's refusal maps to. A file opened for writing
    // appears under its name only when closeFile succeeds; discardFile drops it (and
    // closes a read handle) without publishing anything.
    virtual int openFile(const std::string& dosName, OpenMode mode, int& handle) = 0;
    // Reads up to max bytes; got is 0 at the end of the file.
    virtual int readFile(int handle, char* buffer, std::size_t max, std::size_t& got) = 0;
    // Writes all bytes or fails (a short write is failure 61).
    virtual int writeFile(int handle, const char* bytes, std::size_t count) = 0;
    virtual int fileSize(int handle, std::int64_t& size) = 0;
    virtual int fileIdentity(int handle, FileIdentity& identity) = 0;
    virtual int closeFile(int handle) = 0;
    virtual void discardFile(int handle) = 0;
    // The size of the blocks that channels read and write. At 256 KiB the file system
    // keeps a big file in larger pieces than at 64 KiB, and moving one costs about a
    // fifth less.
    virtual std::size_t blockSize() { return 262144; }
    // The file behind a failure, for the diagnostic line; without a host of its own the
    // name as it was built.
    virtual FileAccount accountOf(const std::string& dosName) { return {dosName, {}, {}}; }
    // Where this host's user reads how a site (FLG.PRM and its folders) is made, for the
    // line of a run that found none; empty for nowhere.
    virtual std::string siteHelp() { return {}; }

    // The program ends other than normally, and this line says how: the host writes it
    // to standard error once the terminal is handed back, unless that is the terminal.
    virtual void diagnostic(const std::string& line) { (void)line; }

    // The program ends: draw the screen a last time, silence the speaker, restore the
    // terminal.
    virtual void finish() = 0;
};

}  // namespace kel
