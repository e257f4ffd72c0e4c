#include "tools/kvt_receive.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/line_splitter.h"
#include "common/summary_header.h"
#include "host/cp437.h"
#include "tools/safe_file.h"
#include "tools/site.h"
#include "tools/tool_args.h"

namespace kel::tools {

namespace {

constexpr const char* program = "kvt-receive";

constexpr const char* usage =
    "Usage: kvt-receive [--exchange DIR]\n"
    "Plays the KVT: takes every transfer file NAME.R from the exchange directory whose\n"
    "summary header matches the traffic it heads, and moves it into the folder\n"
    "received/ beside the exchange directory (made when missing), one line per file\n"
    "taken. A file whose header does not match is left in place and reported.\n"
    "\n"
    "  --exchange DIR   the exchange directory (default: the third entry of FLG.PRM in\n"
    "                   the current directory)\n"
    "\n"
    "The header is checked as kvt builds it: from NAME (upper-cased, as kvt takes its\n"
    "argument) and the precedence lines of each precedence among the lines after the\n"
    "header and the empty line that must follow it. A file already in received/ is\n"
    "never replaced: the newcomer gets NAME.R.1, NAME.R.2 and so on.\n"
    "Exit status: 0 every transfer file taken (or none there), 1 a header did not\n"
    "match, 2 usage error or a file that could not be read or moved.\n";

bool isTransferName(const std::string& name) {
    return name.size() > 2 && name[name.size() - 2] == '.' && (name.back() == 'R' || name.back() == 'r');
}

std::string receivedDirectoryFor(const std::string& exchange) {
    std::filesystem::path dir = std::filesystem::absolute(exchange).lexically_normal();
    if (dir.filename().empty()) dir = dir.parent_path();
    return (dir.parent_path() / "received").string();
}

// A line of the file as the screen would show it, so no byte of it acts on the terminal.
std::string quoted(const std::string& cp437) {
    std::string text(1, '"');
    text += cp437ToUtf8(cp437);
    text += '"';
    return text;
}

}  // namespace

std::optional<std::string> expectedHeader(const std::string& nameOnDisk, const std::string& fileBytes) {
    // kvt upper-cases its argument, so the name it was given is the name on disk with
    // its letters upper-cased, whatever case the file system kept.
    auto trafficName = utf8ToCp437(nameOnDisk);
    if (!trafficName) return std::nullopt;
    for (char& c : *trafficName)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The census counts the lines after the header and the empty line.
    const TextLines split = splitTextLines(fileBytes);
    Census census;
    for (std::size_t i = 2; i < split.lines.size(); ++i) census.count(split.lines[i].text);
    return summaryHeader(*trafficName, census);
}

int runKvtReceive(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto parsed = parseArgs(args, {{"exchange", true}}, error);
    if (!parsed) return usageError(err, program, error);
    if (parsed->help) {
        out << usage;
        return 0;
    }
    if (!parsed->positional.empty()) return usageError(err, program, "unexpected argument '" + printable(parsed->positional[0]) + "'");

    std::string exchange = parsed->value("exchange");
    if (!parsed->has("exchange")) {
        const auto prm = currentParameterFile();
        if (!prm) return usageError(err, program, "no --exchange given and no FLG.PRM in the current directory");
        const auto site = readParameterFile(*prm, error);
        if (!site) {
            err << program << ": " << error << "\n";
            return 2;
        }
        exchange = site->exchangeDirectory;
    }

    std::vector<std::string> names;
    DIR* dir = opendir(exchange.c_str());
    if (!dir) {
        err << program << ": cannot read the exchange directory " << printable(exchange) << ": " << std::strerror(errno)
            << "\n";
        return 2;
    }
    while (const dirent* entry = readdir(dir))
        if (isTransferName(entry->d_name)) names.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());

    const std::string received = receivedDirectoryFor(exchange);
    int status = 0;
    for (const std::string& name : names) {
        const std::string path = exchange + (exchange.back() == '/' ? "" : "/") + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;

        std::string bytes;
        struct stat readInfo;
        if (error = readWholeFile(path, bytes, &readInfo); !error.empty()) {
            err << program << ": " << printable(error) << "\n";
            status = 2;
            continue;
        }
        const TextLines split = splitTextLines(bytes);
        const auto mismatch = [&](const std::string& why) {
            err << program << ": " << printable(name) << ": " << why << "; left in place\n";
            status = std::max(status, 1);
        };
        if (split.lines.empty()) {
            mismatch("no summary header (the file is empty)");
            continue;
        }
        const std::string& header = split.lines[0].text;
        if (split.lines.size() < 2 || !split.lines[1].text.empty()) {
            mismatch("the line after the header " + quoted(header) + " is " +
                     (split.lines.size() < 2 ? std::string("missing") : "not empty"));
            continue;
        }
        const auto expected = expectedHeader(name.substr(0, name.size() - 2), bytes);
        if (!expected) {
            mismatch("the name holds a character that has no code page 437 byte");
            continue;
        }
        if (header != *expected) {
            mismatch("header " + quoted(header) + " does not match its traffic, expected " + quoted(*expected));
            continue;
        }

        // Take only the file that was checked, not one that replaced it since.
        if (stat(path.c_str(), &st) != 0 || st.st_dev != readInfo.st_dev || st.st_ino != readInfo.st_ino) {
            err << program << ": " << printable(name) << " changed while it was checked; left for the next run\n";
            status = 2;
            continue;
        }
        if (mkdir(received.c_str(), 0777) != 0 && errno != EEXIST) {
            err << program << ": cannot make " << printable(received) << ": " << std::strerror(errno) << "\n";
            return 2;
        }
        std::string movedTo;
        if (error = moveWithoutReplacing(path, received, name, movedTo); !error.empty()) {
            err << program << ": " << printable(error) << "\n";
            status = 2;
            continue;
        }
        out << printable(name) << ": " << quoted(header) << " -> " << printable(movedTo) << "\n";
    }
    return status;
}

}  // namespace kel::tools
