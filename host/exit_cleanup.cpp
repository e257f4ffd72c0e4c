#include "host/exit_cleanup.h"

#include <unistd.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/write_all.h"

namespace kel::cleanup {
namespace {

constexpr int slotCount = 16;
constexpr std::size_t pathMax = 4096;

// directoryFd -1 means that path is used as it stands; otherwise device and inode say which file
// the name must still refer to.
struct Slot {
    std::atomic<bool> used{false};
    char path[pathMax];  // a path, or a name in directoryFd
    int directoryFd = -1;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

Slot slots[slotCount];

int remember(const std::string& path, int directoryFd, std::uint64_t device, std::uint64_t inode) {
    // An equal length is refused too, as the terminating zero needs a byte.
    if (path.size() >= pathMax) return -1;
    for (int i = 0; i < slotCount; ++i) {
        if (!slots[i].used.load()) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].directoryFd = directoryFd;
            slots[i].device = device;
            slots[i].inode = inode;
            // Set last: a handler that interrupts the filling skips the slot instead of unlinking
            // a half-written path.
            slots[i].used.store(true);
            return i;
        }
    }
    return -1;
}

std::atomic<void (*)(bool)> consoleHandBack{nullptr};
std::atomic<void (*)()> muteHook{nullptr};
std::atomic<void (*)()> unmuteHook{nullptr};

constexpr std::size_t prefixMax = 64;
char diagnosticPrefix[prefixMax] = "";
std::atomic<bool> diagnosticsOn{false};

void writeRaw(const char* bytes, std::size_t count) { writeAll(STDERR_FILENO, bytes, count); }

// The text with its control codes as "?", so that no byte of a name can act on whatever
// shows the log; the line end is added once the text is out.
void writeLine(const char* text, std::size_t length) {
    char chunk[256];
    std::size_t used = 0;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        chunk[used++] = c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
        if (used == sizeof chunk) {
            writeRaw(chunk, used);
            used = 0;
        }
    }
    // There is room for the line end, because a full chunk was flushed inside the loop and used is
    // below 256 here.
    chunk[used++] = '\n';
    writeRaw(chunk, used);
}

const char* signalName(int signo) {
    switch (signo) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
#ifdef SIGHUP  // not on Windows
        case SIGHUP: return "SIGHUP";
        case SIGQUIT: return "SIGQUIT";
        case SIGXCPU: return "SIGXCPU";
        case SIGBUS: return "SIGBUS";
        case SIGSYS: return "SIGSYS";
        case SIGTRAP: return "SIGTRAP";
#endif
        case SIGSEGV: return "SIGSEGV";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return nullptr;
    }
}

}  // namespace

int rememberTempFile(const std::string& path) { return remember(path, -1, 0, 0); }

int rememberTempFile(int directoryFd, const std::string& name, std::uint64_t device,
                     std::uint64_t inode) {
    return remember(name, directoryFd, device, inode);
}

void forgetTempFile(int slot) {
    if (slot >= 0 && slot < slotCount) slots[slot].used.store(false);
}

void removeTempFilesNow() {
    for (auto& slot : slots) {
        if (!slot.used.load()) continue;
#ifndef _WIN32
        if (slot.directoryFd >= 0) {
            struct stat st {};
            // Without following links, a symbolic link put under the name is compared by its own
            // inode and not its target's.
            if (fstatat(slot.directoryFd, slot.path, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                static_cast<std::uint64_t>(st.st_dev) == slot.device &&
                static_cast<std::uint64_t>(st.st_ino) == slot.inode)
                unlinkat(slot.directoryFd, slot.path, 0);
            // A mismatch must not fall through to the plain unlink, which would take the name
            // relative to the working directory.
            continue;
        }
#endif
        unlink(slot.path);
    }
}

void setConsoleHandBack(void (*handBack)(bool ending)) { consoleHandBack.store(handBack); }

void handBackConsoleNow(bool ending) {
    if (auto handBack = consoleHandBack.load()) handBack(ending);
}

void setSpeakerHooks(void (*mute)(), void (*unmute)()) {
    muteHook.store(mute);
    unmuteHook.store(unmute);
}

void muteSpeakerNow() {
    if (auto hook = muteHook.load()) hook();
}

void unmuteSpeakerNow() {
    if (auto hook = unmuteHook.load()) hook();
}

void setDiagnosticPrefix(const std::string& prefix) {
    // A longer prefix is cut to 63 bytes, leaving one for the terminating zero.
    std::size_t length = std::min(prefix.size(), prefixMax - 1);
    std::memcpy(diagnosticPrefix, prefix.data(), length);
    diagnosticPrefix[length] = 0;
    // Turned on last, when the prefix is complete; until then both diagnostic writers do nothing.
    diagnosticsOn.store(isatty(STDERR_FILENO) == 0);
}

void writeDiagnosticNow(const char* line, std::size_t length) {
    if (diagnosticsOn.load()) writeLine(line, length);
}

namespace {

constexpr std::size_t soundLineMax = 1024;
char soundLine[soundLineMax];
std::size_t soundLineLength = 0;
// empty, then being filled, held, and written (or refused: only the first is said).
enum SoundLineState : int { lineEmpty, lineFilling, lineHeld, lineWritten };
std::atomic<int> soundLineState{lineEmpty};
std::atomic<bool> handedBack{false};
std::atomic<bool> soundLineAfterText{false};
static_assert(std::atomic<int>::is_always_lock_free);

// Whoever takes the held line writes it.
void writeHeldSoundLine() {
    int held = lineHeld;
    if (!soundLineState.compare_exchange_strong(held, lineWritten)) return;
    if (soundLineAfterText.load() && isatty(STDERR_FILENO) == 1) writeRaw("\n", 1);
    writeLine(soundLine, soundLineLength);
}

}  // namespace

void holdSoundLine(const std::string& line) {
    int empty = lineEmpty;
    if (!soundLineState.compare_exchange_strong(empty, lineFilling)) return;
    soundLineLength = std::min(line.size(), soundLineMax);
    std::memcpy(soundLine, line.data(), soundLineLength);
    soundLineState.store(lineHeld);
    if (handedBack.load()) writeHeldSoundLine();
}

void writeSoundLineNow(bool afterText) {
    soundLineAfterText.store(afterText);
    handedBack.store(true);
    writeHeldSoundLine();
}

// Builds the line by hand in a stack buffer, because the usual formatting functions are not
// async-signal-safe.
void noteSignalEndNow(int signo) {
    if (!diagnosticsOn.load()) return;
    char line[prefixMax + 64];
    std::size_t used = 0;
    auto add = [&](const char* text) {
        while (*text && used < sizeof line) line[used++] = *text++;
    };
    add(diagnosticPrefix);
    add("ended by signal ");
    if (const char* name = signalName(signo)) {
        add(name);
    } else {
        char digits[12];
        int count = 0;
        // Digits come out lowest first and are copied backwards: 10 is stored as 0, 1 and written
        // as 10. The count test gives a zero value its one digit.
        for (unsigned value = static_cast<unsigned>(signo); count == 0 || value > 0; value /= 10)
            digits[count++] = static_cast<char>('0' + value % 10);
        while (count > 0 && used < sizeof line) line[used++] = digits[--count];
    }
    writeLine(line, used);
}

}  // namespace kel::cleanup
