// The message source: plays the KELMOR message system and leaves a message file
// M<number>.M$ in the exchange directory, copied from a file or generated.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kel::tools {

// args without the program name. Exit status: 0 written, 1 not written, 2 usage error.
int runKelmorSend(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kel::tools
