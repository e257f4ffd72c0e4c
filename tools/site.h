// Where a site keeps its files: the parameter file FLG.PRM in the current directory,
// its DOS-style directory entries mapped onto host paths as the programs map them, and
// names matched without regard to case.
#pragma once

#include <optional>
#include <string>

namespace kel::tools {

struct SiteDirectories {
    std::string trafficDirectory;   // host paths, without a trailing slash
    std::string exchangeDirectory;  // (except the root itself)
};

// Reads the parameter file FLG.PRM of the current directory as flag and kvt read it
// (the same open, the same reader of its three entries) and maps the second and third
// entries onto host directories. nullopt, with the reason in error, when the file cannot
// be read or holds fewer than three entries.
std::optional<SiteDirectories> readParameterFile(std::string& error);

// The parameter file of the current directory ("FLG.PRM", found without regard to
// case), or nullopt when there is none.
std::optional<std::string> currentParameterFile();

// A directory entry as the programs use it (they append a backslash and a name),
// mapped onto the host as the programs' names are: the drive prefix dropped, backslashes
// as separators, each component found without regard to case. Relative stays relative;
// an empty entry is the root, as "C:" is. (On Windows the entry is a Windows path
// already, its drive kept.)
std::string hostDirectory(const std::string& dosEntry);

// A name in the host directory dir ("" for the current one) as the programs would find
// it: the exact name when it exists, otherwise the first (in byte order) that differs
// only in the case of ASCII letters, otherwise the name as given.
std::string hostName(const std::string& dir, const std::string& name);

// Text fit to show on a terminal: control bytes (below 20h, and 7Fh) as \xNN.
std::string printable(const std::string& text);

}  // namespace kel::tools
