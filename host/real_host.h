// The real host: the user's terminal (or the Windows console), the sound system, the
// clocks and the file system, put together behind the seam. Each host has its own
// implementation; both programs' main calls this one entry.
#pragma once

namespace kel {

// main of both programs: runs the program on the real host and gives its exit code.
int runOnRealHost(int argc, char** argv, const char* module, void (*program)());

}  // namespace kel
