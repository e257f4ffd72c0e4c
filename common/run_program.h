// One run of a program, from its start to whichever end it comes to: above the ends
// themselves (program_end.h), the tones and the channels, which it closes at every end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/host.h"

namespace kel {

// Runs one program from its start to its end and gives its exit code. The arguments are
// those after the program's name; module is the name the failure report shows.
int runProgram(Host& host, const std::vector<std::string>& arguments, const char* module,
               const std::function<void()>& program);

}  // namespace kel
