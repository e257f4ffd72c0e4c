// What the main of every stand-in does: runs the tool on the command line's arguments
// with standard output and error, and lets no signal that ends it leave a temporary file
// behind; a file-size limit is a refused write, not an end.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kel::tools {

// A tool's run: args without the program name; gives the exit status.
using ToolFunction = int (*)(const std::vector<std::string>& args, std::ostream& out,
                             std::ostream& err);

// The tool's exit status, or 1 when standard output could not be written.
int toolMain(int argc, char** argv, ToolFunction run);

}  // namespace kel::tools
