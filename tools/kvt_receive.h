// The receiver: plays the KVT and takes the transfer files <name>.R from the exchange
// directory, each only when its summary header matches the traffic it heads.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kel {
class HostFiles;
}

namespace kel::tools {

// args without the program name. Exit status: 0 every transfer file taken (or none
// there), 1 a header did not match, 2 usage error or a file not read or not moved.
int runKvtReceive(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The same with every file reached through files.
int runKvtReceiveWith(HostFiles& files, const std::vector<std::string>& args, std::ostream& out,
                      std::ostream& err);

// The header that kvt writes for this transfer file, from the name the file has on
// disk (without ".R") and its lines after the header and the empty line; nullopt when
// the name holds a character that kvt cannot have been given.
std::optional<std::string> expectedHeader(const std::string& nameOnDisk,
                                          const std::string& fileBytes);

}  // namespace kel::tools
