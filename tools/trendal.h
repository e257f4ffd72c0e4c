// The refiler: plays TRENDAL and removes every refile marker line from traffic files.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kel {
class HostFiles;
}

namespace kel::tools {

// args without the program name. Exit status: 0 refiled, 1 a file could not be read or
// written, 2 usage error.
int runTrendal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The same with every file reached through files, which keeps what each read saw until
// the write that follows it.
int runTrendalWith(HostFiles& files, const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err);

}  // namespace kel::tools
