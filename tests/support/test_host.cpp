#include "tests/support/test_host.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/run_program.h"
#include "host/host_help.h"

namespace kel::test {

// Each member is built from the one before, so their declarations must keep this order too:
// members are initialised as declared, not as listed here.
TestHost::TestHost()
    : scratchDir(std::make_unique<scratch::ScratchDir>()),
      directory_(scratchDir->path()),
      files(directory_, directory_) {}

TestHost::TestHost(InMemory) : memory(std::make_unique<MemoryFiles>()) {}

// The body runs before any member is destroyed, so open files are dropped while the scratch
// directory still exists.
TestHost::~TestHost() { files.discardAll(); }

namespace {

// The entries below directory, named from it (prefix/name), directories walked into but
// links never followed; names put together as they are found, with no path resolved.
void listInto(const std::string& directory, const std::string& prefix,
              std::vector<std::string>& names) {
    std::error_code error;
    // A directory that cannot be opened or stepped through ends its part of the walk with the
    // names found so far, instead of throwing.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        names.push_back(prefix + name);
        // is_directory follows links, so the second test is what keeps the walk out of a linked
        // directory and out of loops.
        if (it->is_directory(error) && !it->is_symlink(error))
            listInto(it->path().string(), prefix + name + "/", names);
    }
}

}  // namespace

// Where the file cannot be written (a directory that a case leaves out), nothing is.
void TestHost::writeFile(const std::string& name, const std::string& bytes) const {
    if (memory) return memory->put(name, bytes);
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TestHost::readFile(const std::string& name) const {
    if (memory) {
        const std::string* bytes = memory->find(name);
        // A missing file reads as empty here, while on disk readBytes throws.
        return bytes ? *bytes : std::string();
    }
    return scratch::readBytes(path(name));
}

bool TestHost::exists(const std::string& name) const {
    return memory ? memory->find(name) != nullptr : scratch::exists(path(name));
}

// In memory, every directory is there.
void TestHost::makeDirectory(const std::string& name) const {
    if (!memory) std::filesystem::create_directories(path(name));
}

std::vector<std::string> TestHost::listing() const {
    if (memory) return memory->names();
    std::vector<std::string> names;
    listInto(dir(), "", names);
    // The file system promises no order; sorting gives the byte order that the in-memory map has
    // already.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TestHost::temporaryFiles() const {
    if (memory) return memory->unpublished();
    std::vector<std::string> found;
    for (const std::string& name : listing()) {
        std::size_t slash = name.find_last_of('/');
        // Only the last part of the name counts: "TFC/.x" is temporary, ".d/x" is not.
        if (name[slash == std::string::npos ? 0 : slash + 1] == '.') found.push_back(name);
    }
    return found;
}

void TestHost::install(const std::string& traffic, const std::string& exchange) {
    writeFile("FLG.PRM", "C:\\TRENDAL\r\n" + traffic + "\r\n" + exchange + "\r\n");
    makeDirectory(traffic);
    makeDirectory(exchange);
}

int TestHost::run(const std::function<void()>& program, const std::vector<std::string>& arguments,
                  const char* module) {
    return runProgram(*this, arguments, module, program);
}

void TestHost::screenUpdated(const Screen& s, ScreenMoment moment) {
    // A pointer, not a copy: it follows the program's later changes and must be given up in
    // finish. It is set even when recording is off.
    live = &s;
    if (!recordScreens) return;
    if (moment == ScreenMoment::keyWait) keyWaits.push_back(s);
    if (moment == ScreenMoment::beforeClear) clearings.push_back(s);
}

TakenKey TestHost::takeKey() {
    if (!keys.empty() && keys.front().at <= now() + 1e-9) {
        std::string key = keys.front().key;
        keys.pop_front();
        pollsWithoutProgress = 0;
        return {key, false};
    }
    // A program that polls without ever waiting would never let the virtual clock move.
    if (++pollsWithoutProgress > 10'000'000) throw std::runtime_error("polls without waiting");
    return {"", !inputTerminal && keys.empty()};
}

void TestHost::waitForInput(double deadline) {
    pollsWithoutProgress = 0;
    double next = deadline;
    // The wait ends at the deadline or the next key, whichever is earlier: from a start of 100, a
    // key at 2 and a deadline of 105 give 102.
    if (!keys.empty()) next = std::min(next, startClock + keys.front().at);
    if (std::isinf(next)) {
        if (!inputTerminal) return;  // the input has run out; the caller sees it
        throw std::runtime_error("waits for a key that never comes");
    }
    // A deadline already past, or a key already due, must not turn the clock back.
    clock = std::max(clock, next);
    runHappenings();
}

void TestHost::sleepUntil(double deadline) {
    pollsWithoutProgress = 0;
    if (std::isinf(deadline)) throw std::runtime_error("sleeps for ever");
    clock = std::max(clock, deadline);
    runHappenings();
}

void TestHost::runHappenings() {
    for (std::size_t i = 0; i < happenings.size();) {
        if (happenings[i].at <= now() + 1e-9) {
            // The action is taken out and erased before it runs, so it may add happenings or wait,
            // which enters this method again, without being run twice. The index stays, since the
            // next entry has slid into its place.
            auto action = std::move(happenings[i].action);
            happenings.erase(happenings.begin() + static_cast<long>(i));
            action();
        } else {
            ++i;
        }
    }
}

void TestHost::playTone(std::uint16_t divisor, std::uint32_t steps, double start) {
    // Stored from the start of the run, as key times are.
    if (recordTones) tones.push_back({divisor, steps, start - startClock});
}

int TestHost::openFile(const std::string& dosName, OpenMode mode, int& handle) {
    if (memory) return memory->open(dosName, mode, handle);
    return files.openFile(dosName, mode, handle);
}

int TestHost::readFile(int handle, char* buffer, std::size_t max, std::size_t& got) {
    // At most one block is handed over, however much was asked for, so the caller must go by got.
    if (memory) return memory->read(handle, buffer, std::min(max, block), got);
    return files.readFile(handle, buffer, std::min(max, block), got);
}

int TestHost::writeFile(int handle, const char* bytes, std::size_t count) {
    if (memory) return memory->write(handle, bytes, count);
    // Small blocks: the bytes reach the file a block at a time.
    while (count > 0) {
        std::size_t part = std::min(count, block);
        // With a block of 4, 10 bytes go as 4, 4 and 2. A failure stops here, with the earlier
        // parts already passed on.
        if (int failure = files.writeFile(handle, bytes, part)) return failure;
        bytes += part;
        count -= part;
    }
    return 0;
}

int TestHost::fileSize(int handle, std::int64_t& size) {
    if (memory) return memory->size(handle, size);
    return files.fileSize(handle, size);
}

int TestHost::fileIdentity(int handle, FileIdentity& identity) {
    if (memory) return memory->identity(handle, identity);
    return files.fileIdentity(handle, identity);
}

int TestHost::closeFile(int handle) {
    if (memory) return memory->close(handle);
    return files.closeFile(handle);
}

void TestHost::discardFile(int handle) {
    if (memory) return memory->discard(handle);
    files.discardFile(handle);
}

// The words of the host that the tests run on.
std::string TestHost::siteHelp() { return kel::siteHelp(); }

FileAccount TestHost::accountOf(const std::string& dosName) {
    if (memory) return {dosName, dosName, {}};
    return files.accountOf(dosName);
}

void TestHost::finish() {
    ++finishes;
    // The screen belongs to the program, so it is copied now and the pointer dropped; another
    // finish without an update leaves the copy as it is.
    if (live) screen = *live;
    live = nullptr;
}

std::string rowText(const Screen& s, int row) {
    std::string text;
    for (int column = 1; column <= Screen::columns; ++column)
        text += static_cast<char>(s.at(row, column).ch);
    return text;
}

std::string trimmedRow(const Screen& s, int row) {
    std::string text = rowText(s, row);
    // In a row of blanks nothing is found, and npos + 1 wraps to 0, so the whole text goes.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool endsWithReportLine(const std::string& output, const std::string& message, const char* module) {
    std::string padded(module);
    // Pads a short module name to 8 characters and cuts a longer one.
    padded.resize(8, ' ');
    const std::string head =
        "\n" + message + " in line No line number in module " + padded + " at address ";
    const std::size_t address = 9;  // SSSS:OOOO
    // Checked first, so that the subtraction below cannot wrap.
    if (output.size() < head.size() + address + 1 || output.back() != '\n') return false;
    // Counted back from the end, so any output may come before; the line break that opens head
    // makes the message start a line.
    const std::size_t at = output.size() - 1 - address - head.size();
    if (output.compare(at, head.size(), head) != 0) return false;
    for (std::size_t k = 0; k < address; ++k) {
        const char c = output[at + head.size() + k];
        // Four hex digits, a colon at index 4, four more; lower-case digits do not pass.
        const bool fits = k == 4 ? c == ':' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (!fits) return false;
    }
    return true;
}

}  // namespace kel::test
