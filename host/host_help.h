// What a program's --help says of the host that runs it. Each host has its own, in its
// folder (host/linux/host_help.cpp, host/windows/host_help.cpp), and speaks only of what
// that host reads and does.
#pragma once

#include <string>

namespace kel {

struct HostHelp {
    std::string screen;   // what the screen needs: "Needs a terminal of 80x25 ..."
    std::string sound;    // what FLAG_KVT_SOUND chooses, the host's sound sentence
    std::string ends;     // the exit codes of the host's own ends, without a full stop
    std::string seeAlso;  // where the program is described at length, or nothing
};

// The help of the program of this name (as the user types it) on this host.
HostHelp hostHelp(const char* name);

// Where this host's user reads how a site is made: "see ... for how a site is made".
std::string siteHelp();

}  // namespace kel
