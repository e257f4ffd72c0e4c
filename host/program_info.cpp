#include "host/program_info.h"

#include <cerrno>
#include <cstring>

#ifndef KEL_VERSION
#error "KEL_VERSION (the project's version) comes from the build"
#endif

namespace kel {

std::string versionText(const char* name) {
    return std::string(name) + " (flag-kvt) " KEL_VERSION "\n";
}

std::optional<int> answerInfoOption(const std::vector<std::string>& arguments,
                                    const ProgramInfo& info, std::FILE* out, std::FILE* err) {
    if (arguments.size() != 1) return std::nullopt;
    std::string text;
    if (arguments[0] == "--help")
        text = info.usage;
    else if (arguments[0] == "--version")
        text = versionText(info.name);
    else
        return std::nullopt;

    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    written = std::fflush(out) == 0 && written;
    if (written) return 0;
    int why = errno;
    std::fprintf(err, "%s: write error%s%s\n", info.name, why ? ": " : "",
                 why ? std::strerror(why) : "");
    return 1;
}

}  // namespace kel
