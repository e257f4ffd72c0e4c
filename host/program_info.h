// --help and --version: what a program answers about itself before anything else of it
// runs, so that neither reads FLG.PRM nor touches the screen. The program gives its own
// part of the help; the host that runs it adds what it reads and how it ends
// (host_help.h).
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kel {

struct ProgramInfo {
    const char* name;   // as the user types it: "flag"
    const char* usage;  // the text of --help, ending with a line end
};

// The program's own part of its --help. The purpose and the exit codes are sentences
// on one line, which the help fills into lines of 80 columns.
struct ProgramHelp {
    const char* name;        // as the user types it: "flag"
    const char* operand;     // what it takes: "NUMBER"
    const char* purpose;     // what it does
    const char* exitStatus;  // its own exit codes, without the host's or a full stop
};

// "flag (flag-kvt) 1.0.0" and a line end.
std::string versionText(const char* name);

// The whole --help: the usage lines, the program's purpose with what the host's screen
// needs, the options, the host's paragraph on what it reads from the environment, and
// the exit status, the program's codes and then the host's.
std::string helpText(const ProgramHelp& help);

// The words of text filled into lines of at most width columns (a longer word stands
// alone on its line), each line ended.
std::string wrapped(const std::string& text, std::size_t width = 80);

// Answers "--help" or "--version" when it is the only argument: the usage or the
// version goes to out. Gives the exit code, 0, or 1 when out would not take the text
// (then one line on err says why); nothing for any other arguments, which are the
// program's own.
std::optional<int> answerInfoOption(const std::vector<std::string>& arguments,
                                    const ProgramInfo& info, std::FILE* out, std::FILE* err);
// The same with the help put together from the program's part and the host's.
std::optional<int> answerInfoOption(const std::vector<std::string>& arguments,
                                    const ProgramHelp& help, std::FILE* out, std::FILE* err);

}  // namespace kel
