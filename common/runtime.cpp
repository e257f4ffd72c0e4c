/*
 * Holds the state that the running program's code shares and turns failures into exceptions.
 * RunningProgram makes one Runtime current, and runtime(), host() and the raise functions reach it
 * through that pointer. Each raise function settles failedFile before it throws, so that the
 * report names the file concerned or none.
 */
#include "common/runtime.h"

#include <algorithm>
#include <cstring>

#include "common/channel.h"

namespace kel {
namespace {

Runtime* current = nullptr;

}  // namespace

Channels::Channels() : slots_(256) {}
Channels::~Channels() = default;

// number indexes the 256 slots unchecked, so it must lie in 0 to 255; open_ stays ascending, which
// the binary search in remove relies on.
void Channels::put(int number, std::unique_ptr<Channel> channel) {
    slots_[static_cast<std::size_t>(number)] = std::move(channel);
    open_.insert(std::lower_bound(open_.begin(), open_.end(), number), number);
}

void Channels::remove(int number) {
    slots_[static_cast<std::size_t>(number)].reset();
    auto at = std::lower_bound(open_.begin(), open_.end(), number);
    if (at != open_.end() && *at == number) open_.erase(at);
}

Runtime::Runtime() = default;
Runtime::~Runtime() = default;

Runtime& runtime() { return *current; }
Host& host() { return *current->host; }

std::uint32_t addressOf(const Where& where) {
    // FNV-1a over the file's own name (not its directory, so that the address does not
    // depend on where the source was built), the line and the column.
    const char* file = where.file_name();
    if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
    std::uint32_t hash = 2166136261u;
    auto mix = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= 16777619u;
    };
    for (const char* p = file; *p; ++p) mix(static_cast<std::uint8_t>(*p));
    for (std::uint32_t value : {where.line(), where.column()}) {
        for (int shift = 0; shift < 32; shift += 8) mix(static_cast<std::uint8_t>(value >> shift));
    }
    return hash;
}

void raiseFailure(int number, const Where& where) {
    // A file left from an earlier failure would otherwise show in this one's report.
    if (current) current->failedFile = {};
    throw Failure{number, addressOf(where)};
}

void raiseFileFailure(int number, const Text& name, bool byHost, const Where& where) {
    FileAccount account = current->host->accountOf(name);
    // The host's own words belong in the report only when the host caused the failure.
    if (!byHost) account.refusal.clear();
    current->failedFile = std::move(account);
    throw Failure{number, addressOf(where)};
}

void raiseFileRefusal(int number, const Text& name, const Text& reason, const Where& where) {
    FileAccount account = current->host->accountOf(name);
    account.refusal = reason;
    current->failedFile = std::move(account);
    throw Failure{number, addressOf(where)};
}

Text commandTail() {
    Text tail;
    const auto& arguments = runtime().arguments;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) tail += ' ';
        tail += arguments[i];
    }
    // The length 2 keeps the NUL in the search set; a tail "a\rb" ends up as "A".
    std::size_t end = tail.find_first_of(Text("\r\0", 2));
    if (end != Text::npos) tail.erase(end);
    std::size_t first = tail.find_first_not_of(' ');
    tail.erase(0, first == Text::npos ? tail.size() : first);
    for (char& c : tail) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return tail;
}

// The pointer before is kept and put back at the end, so nested runs must end in reverse order.
RunningProgram::RunningProgram(Runtime& state) : outer_(current) { current = &state; }
RunningProgram::~RunningProgram() { current = outer_; }

}  // namespace kel
