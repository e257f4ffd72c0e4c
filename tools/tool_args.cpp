#include "tools/tool_args.h"

#include <algorithm>

#include "host/program_info.h"

namespace kel::tools {

namespace {

// The usage with the informational options under its first line, as the programs give
// theirs: "Usage: trendal ...", "  or:  trendal --help | --version".
std::string helpOf(const char* program, const char* usage) {
    std::string help = usage;
    const auto firstLineEnd = help.find('\n');
    if (firstLineEnd != std::string::npos)
        help.insert(firstLineEnd + 1, std::string("  or:  ") + program + " --help | --version\n");
    return help;
}

}  // namespace

int usageError(std::ostream& err, const char* program, const std::string& message) {
    err << program << ": " << message << "\n"
        << "Try '" << program << " --help'.\n";
    return 2;
}

std::optional<ParsedArgs> parseArgs(const std::vector<std::string>& args,
                                    const std::vector<OptionRule>& rules, std::string& error) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool looksLikeOption =
            arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
        if (optionsEnded || !looksLikeOption) {
            parsed.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            parsed.help = true;
            continue;
        }
        if (arg == "--version") {
            parsed.version = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        const auto equals = arg.find('=');
        const std::string name =
            arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const auto rule = std::find_if(rules.begin(), rules.end(),
                                       [&](const OptionRule& s) { return s.name == name; });
        if (rule == rules.end()) {
            error = "unknown option --" + name;
            return std::nullopt;
        }
        if (!rule->takesValue) {
            if (equals != std::string::npos) {
                error = "--" + name + " takes no value";
                return std::nullopt;
            }
            parsed.values[name] = "";
        } else if (equals != std::string::npos) {
            parsed.values[name] = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            parsed.values[name] = args[++i];
        } else {
            error = "--" + name + " needs a value";
            return std::nullopt;
        }
    }
    return parsed;
}

std::optional<ParsedArgs> readOptions(const std::vector<std::string>& args,
                                      const std::vector<OptionRule>& rules, const char* program,
                                      const char* usage, std::ostream& out, std::ostream& err,
                                      int& status) {
    std::string error;
    auto parsed = parseArgs(args, rules, error);
    if (!parsed) {
        status = usageError(err, program, error);
        return std::nullopt;
    }
    if (parsed->help || parsed->version) {
        out << (parsed->help ? helpOf(program, usage) : versionText(program));
        status = 0;
        return std::nullopt;
    }
    return parsed;
}

std::optional<std::int64_t> parseCount(const std::string& text, std::int64_t max) {
    // Eighteen digits stay below 2^63 - 1 (about 9.22 * 10^18), so the loop cannot overflow before
    // max is compared. Leading zeros count as digits here.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > max) return std::nullopt;
    return value;
}

}  // namespace kel::tools
