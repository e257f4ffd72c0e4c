// --help and --version: what a program answers about itself before anything else of it
// runs, so that neither reads FLG.PRM nor touches the screen.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kel {

struct ProgramInfo {
    const char* name;   // as the user types it: "flag"
    const char* usage;  // the text of --help, ending with a line end
};

// "flag (flag-kvt) 1.0.0" and a line end.
std::string versionText(const char* name);

// Answers "--help" or "--version" when it is the only argument: the usage or the
// version goes to out. Gives the exit code, 0, or 1 when out would not take the text
// (then one line on err says why); nothing for any other arguments, which are the
// program's own.
std::optional<int> answerInfoOption(const std::vector<std::string>& arguments,
                                    const ProgramInfo& info, std::FILE* out, std::FILE* err);

}  // namespace kel
