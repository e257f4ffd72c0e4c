// Command-line options of the stand-in tools: --name VALUE or --name=VALUE, flags,
// -h/--help, --version, and "--" before arguments that begin with a dash.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace kel::tools {

struct OptionRule {
    std::string name;  // without the leading dashes
    bool takesValue;
};

struct ParsedArgs {
    std::map<std::string, std::string> values;  // options given (flags with an empty value)
    std::vector<std::string> positional;
    bool help = false;
    bool version = false;

    bool has(const std::string& name) const { return values.count(name) != 0; }
    std::string value(const std::string& name) const {
        const auto at = values.find(name);
        return at == values.end() ? std::string() : at->second;
    }
};

// nullopt, with the reason in error, for an unknown option or a missing value. An
// argument such as -5 (a dash and a digit) is positional.
std::optional<ParsedArgs> parseArgs(const std::vector<std::string>& args,
                                    const std::vector<OptionRule>& rules, std::string& error);

// "PROGRAM: MESSAGE" and a pointer to --help on err; the usage error's exit status, 2.
int usageError(std::ostream& err, const char* program, const std::string& message);

// The options of a tool's run, or nullopt when the run ends here, with its exit status
// in status: 0 after -h or --help put the usage on out (with the line of --help and
// --version under its first line) or --version the version, each as the programs give
// theirs ("trendal (flag-kvt) 1.0.0"); 2 after a usage error on err.
std::optional<ParsedArgs> readOptions(const std::vector<std::string>& args,
                                      const std::vector<OptionRule>& rules, const char* program,
                                      const char* usage, std::ostream& out, std::ostream& err,
                                      int& status);

// Decimal digits only, at most max.
std::optional<std::int64_t> parseCount(const std::string& text, std::int64_t max);

}  // namespace kel::tools
