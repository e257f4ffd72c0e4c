#include "host/posix/this_system.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kel {
namespace {

std::string firstLineOf(const char* path) {
    char line[256] = {};
    FILE* file = std::fopen(path, "re");
    if (!file) return {};
    if (!std::fgets(line, sizeof line, file)) line[0] = 0;
    std::fclose(file);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

std::string bootIdentity() { return firstLineOf("/proc/sys/kernel/random/boot_id"); }

std::string processSpace() {
    char space[128] = {};
    ssize_t length = readlink("/proc/self/ns/pid", space, sizeof space - 1);
    return length > 0 ? std::string(space, static_cast<std::size_t>(length)) : std::string();
}

// In clock ticks since the boot: field 22 of the process's stat line.
unsigned long long processStart(long pid) {
    std::string stat = firstLineOf(("/proc/" + std::to_string(pid) + "/stat").c_str());
    std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return 0;
    // After the name: the state (field 3), then up to the start time (field 22).
    const char* at = stat.c_str() + paren + 1;
    for (int field = 3; field < 22 && *at; ++field) {
        while (*at == ' ') ++at;
        while (*at && *at != ' ') ++at;
    }
    return std::strtoull(at, nullptr, 10);
}

}  // namespace kel
