/*
 * Answers --help and --version and lays out the help text. Both overloads of answerInfoOption
 * classify the arguments, build the text and return the exit code of writeInfo; they differ in
 * whether the usage comes ready or is put together by helpText. That one mixes the program's own
 * strings with the host's and fills the long sentences through wrapped.
 */
#include "host/program_info.h"

#include <cerrno>
#include <cstring>

#include "host/host_help.h"

#ifndef KEL_VERSION
#error "KEL_VERSION (the project's version) comes from the build"
#endif

namespace kel {
namespace {

enum class InfoOption { none, help, version };

// "--help" or "--version" as the only argument; none for any other arguments.
InfoOption infoOption(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return InfoOption::none;
    if (arguments[0] == "--help") return InfoOption::help;
    if (arguments[0] == "--version") return InfoOption::version;
    return InfoOption::none;
}

int writeInfo(const std::string& text, const char* name, std::FILE* out, std::FILE* err) {
    // Cleared so that a failure which sets no errno is not reported with an old, unrelated reason.
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // The flush stands before the && so that it runs even after a short write. Buffered text may
    // fail only here, so a full fwrite alone does not prove success.
    written = std::fflush(out) == 0 && written;
    if (written) return 0;
    // Copied at once, since fprintf may change errno; 0 leaves the reason out of the message.
    int why = errno;
    std::fprintf(err, "%s: write error%s%s\n", name, why ? ": " : "",
                 why ? std::strerror(why) : "");
    return 1;
}

}  // namespace

std::string versionText(const char* name) {
    return std::string(name) + " (flag-kvt) " KEL_VERSION "\n";
}

std::string helpText(const ProgramHelp& help) {
    const HostHelp host = hostHelp(help.name);
    const std::string name = help.name;
    std::string exitStatus =
        "Exit status: " + std::string(help.exitStatus) + "; " + host.ends + ".";
    if (!host.seeAlso.empty()) exitStatus += " " + host.seeAlso;
    return "Usage: " + name + " " + help.operand + "\n" +  //
           "  or:  " + name + " --help | --version\n" +    //
           wrapped(help.purpose + (" " + host.screen)) + "\n" +
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n"
           "\n" +
           wrapped(host.sound) + wrapped(exitStatus);
}

std::string wrapped(const std::string& text, std::size_t width) {
    std::string lines;
    std::size_t lineStart = 0;
    std::size_t at = text.find_first_not_of(' ');
    while (at != std::string::npos) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::size_t length = end - at;
        // The 1 is the space before the word. At width 10, "hello big world" keeps "big" (5 + 1 +
        // 3 = 9) and breaks before "world" (9 + 1 + 5 = 15). The first test spares an empty line,
        // so an overlong word gets no blank line before it.
        if (lines.size() > lineStart && lines.size() - lineStart + 1 + length > width) {
            lines += '\n';
            lineStart = lines.size();
        }
        if (lines.size() > lineStart) lines += ' ';
        lines.append(text, at, length);
        at = text.find_first_not_of(' ', end);
    }
    // Text that is empty or all spaces gives an empty string, without a line end.
    if (lines.size() > lineStart) lines += '\n';
    return lines;
}

std::optional<int> answerInfoOption(const std::vector<std::string>& arguments,
                                    const ProgramInfo& info, std::FILE* out, std::FILE* err) {
    switch (infoOption(arguments)) {
        case InfoOption::none: break;
        case InfoOption::help: return writeInfo(info.usage, info.name, out, err);
        case InfoOption::version: return writeInfo(versionText(info.name), info.name, out, err);
    }
    return std::nullopt;
}

std::optional<int> answerInfoOption(const std::vector<std::string>& arguments,
                                    const ProgramHelp& help, std::FILE* out, std::FILE* err) {
    switch (infoOption(arguments)) {
        case InfoOption::none: break;
        case InfoOption::help: return writeInfo(helpText(help), help.name, out, err);
        case InfoOption::version: return writeInfo(versionText(help.name), help.name, out, err);
    }
    return std::nullopt;
}

}  // namespace kel
