// The real host: the user's terminal (or the Windows console), the sound system, the
// clocks and the file system, put together behind the seam. Each host has its own
// implementation; both programs' main calls this one entry.
#pragma once

#include <string>
#include <vector>

namespace kel {

class Host;

// main of both programs: runs the program on the real host and gives its exit code.
int runOnRealHost(int argc, char** argv, const char* module, void (*program)());

// What each host's runOnRealHost does once its host has started: runs the program; an
// exception that nothing else caught finishes the host, goes to standard error under
// the program's name and ends with 255.
int runOnStartedHost(Host& host, const std::vector<std::string>& arguments, const char* name,
                     const char* module, void (*program)());

// Inside a catch block: the exception caught goes to standard error under the program's
// name, and the run ends with 255.
int unexpectedEnd(const char* name);

}  // namespace kel
