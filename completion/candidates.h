// What the shell's completion offers as the one argument of flag and kvt, from the
// directories of a site: the message numbers of the message files, the traffic files.
#pragma once

#include <string>
#include <vector>

namespace kel::completion {

// The message numbers of the message files M<number>.M$ in the host directory dir (the
// M and the extension in either case, as flag finds them) that begin with prefix, ASCII
// case aside, in byte order.
std::vector<std::string> messageNumbers(const std::string& dir, const std::string& prefix);

// The names of the traffic files in the host directory dir that begin with prefix, ASCII
// case aside (kvt upper-cases its argument and finds the name without regard to case),
// in byte order.
std::vector<std::string> trafficFiles(const std::string& dir, const std::string& prefix);

}  // namespace kel::completion
