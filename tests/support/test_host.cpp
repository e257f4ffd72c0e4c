#include "tests/support/test_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kel::test {

TestHost::TestHost() : files(scratchDir.path(), scratchDir.path()) {}

TestHost::~TestHost() { files.discardAll(); }

// Where the file cannot be written (a directory that a case leaves out), nothing is.
void TestHost::writeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out << bytes;
}

std::string TestHost::readFile(const std::string& name) const {
    return scratch::readBytes(path(name));
}

bool TestHost::exists(const std::string& name) const { return scratch::exists(path(name)); }

void TestHost::makeDirectory(const std::string& name) const {
    std::filesystem::create_directories(path(name));
}

std::vector<std::string> TestHost::listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir()))
        names.push_back(std::filesystem::relative(entry.path(), dir()).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TestHost::temporaryFiles() const {
    std::vector<std::string> found;
    for (const std::string& name : listing()) {
        std::size_t slash = name.find_last_of('/');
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
    live = &s;
    if (moment == ScreenMoment::keyWait) keyWaits.push_back(s);
    if (moment == ScreenMoment::beforeClear) clearings.push_back(s);
}

KeyPoll TestHost::pollKey() {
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
    if (!keys.empty()) next = std::min(next, startClock + keys.front().at);
    if (std::isinf(next)) {
        if (!inputTerminal) return;  // the input has run out; the caller sees it
        throw std::runtime_error("waits for a key that never comes");
    }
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
            auto action = std::move(happenings[i].action);
            happenings.erase(happenings.begin() + static_cast<long>(i));
            action();
        } else {
            ++i;
        }
    }
}

void TestHost::playTone(std::uint16_t divisor, std::uint32_t steps, double start) {
    tones.push_back({divisor, steps, start - startClock});
}

int TestHost::openFile(const std::string& dosName, OpenMode mode, int& handle) {
    return files.openFile(dosName, mode, handle);
}

int TestHost::readFile(int handle, char* buffer, std::size_t max, std::size_t& got) {
    return files.readFile(handle, buffer, std::min(max, block), got);
}

int TestHost::writeFile(int handle, const char* bytes, std::size_t count) {
    // Small blocks: the bytes reach the file a block at a time.
    while (count > 0) {
        std::size_t part = std::min(count, block);
        if (int failure = files.writeFile(handle, bytes, part)) return failure;
        bytes += part;
        count -= part;
    }
    return 0;
}

int TestHost::fileSize(int handle, std::int64_t& size) { return files.fileSize(handle, size); }
int TestHost::fileIdentity(int handle, FileIdentity& identity) {
    return files.fileIdentity(handle, identity);
}
int TestHost::closeFile(int handle) { return files.closeFile(handle); }
void TestHost::discardFile(int handle) { files.discardFile(handle); }

void TestHost::finish() {
    ++finishes;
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
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool endsWithReportLine(const std::string& output, const std::string& message, const char* module) {
    std::string padded(module);
    padded.resize(8, ' ');
    const std::string head = "\n" + message + " in line No line number in module " + padded + " at address ";
    const std::size_t address = 9;  // SSSS:OOOO
    if (output.size() < head.size() + address + 1 || output.back() != '\n') return false;
    const std::size_t at = output.size() - 1 - address - head.size();
    if (output.compare(at, head.size(), head) != 0) return false;
    for (std::size_t k = 0; k < address; ++k) {
        const char c = output[at + head.size() + k];
        const bool fits = k == 4 ? c == ':' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (!fits) return false;
    }
    return true;
}

}  // namespace kel::test
