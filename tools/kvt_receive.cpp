#include "tools/kvt_receive.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/line_splitter.h"
#include "common/summary_header.h"
#include "host/cp437.h"
#include "host/files.h"
#include "host/posix/shared_directory.h"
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
    return name.size() > 2 && name[name.size() - 2] == '.' &&
           (name.back() == 'R' || name.back() == 'r');
}

std::string receivedDirectoryFor(const std::string& exchange) {
    std::filesystem::path dir = std::filesystem::absolute(exchange).lexically_normal();
    if (dir.filename().empty()) dir = dir.parent_path();
    return (dir.parent_path() / "received").string();
}

// Moves the file from, as the read that gave expected found it, into the directory dir
// under its name; when that name is taken there, under name.1, name.2 and so on:
// nothing in dir is replaced. The path it now has goes to movedTo.
bool moveUnderFreeName(HostFiles& files, const std::string& from, const struct stat& expected,
                       const std::string& dir, const std::string& name, std::string& movedTo,
                       std::string& error) {
    const std::string base = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const std::string to = attempt == 0 ? base : base + "." + std::to_string(attempt);
        FileRefusal refusal;
        if (moveWithoutReplacing(files, from, to, refusal, &expected)) {
            movedTo = to;
            return true;
        }
        if (refusal.error == EEXIST) continue;
        error = refusal.text();
        return false;
    }
    error = "no free name for " + base;
    return false;
}

// The name that a transfer file has while this run checks and moves it: a dot-name in
// the exchange directory that no party picks up, never ending in .R, and this run's own
// among the receivers of every workstation.
std::string claimNameFor(const std::string& name) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    return "." + name + ".taking-" + host + "-" + std::to_string(getpid());
}

// While a transfer file is away from its name, a signal that ends the run waits until it
// has been delivered or put back; the program's own faults do not wait.
class EndsWaiting {
public:
    EndsWaiting() {
        sigset_t ends;
        sigfillset(&ends);
        for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS})
            sigdelset(&ends, fault);
        sigprocmask(SIG_BLOCK, &ends, &saved_);
    }
    ~EndsWaiting() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    EndsWaiting(const EndsWaiting&) = delete;
    EndsWaiting& operator=(const EndsWaiting&) = delete;

private:
    sigset_t saved_;
};

// The transfer file taken as claim back under its name path. A file that has come under
// that name meanwhile is newer and stays; this one then keeps the claim, and err says so.
void putBack(HostFiles& files, const std::string& claim, const std::string& path,
             std::ostream& err) {
    FileRefusal refusal;
    if (moveWithoutReplacing(files, claim, path, refusal)) return;
    err << program << ": " << printable(refusal.text())
        << (refusal.error == EEXIST ? " (a newer file has that name)" : "") << "; it stays as "
        << printable(claim) << "\n";
}

// received/ made when missing. A link there is followed only as the kernel's rule for
// links in shared directories would follow it: the link is the runner's, or the owner's
// of the folder that holds it, or that folder is not sticky and world-writable. Empty, or
// why the folder is not to be used.
std::string readyReceived(const std::string& received) {
    if (mkdir(received.c_str(), 0777) != 0 && errno != EEXIST)
        return "cannot make " + received + ": " + std::strerror(errno);
    struct stat link {}, holder {};
    const std::string holderPath = std::filesystem::path(received).parent_path().string();
    if (lstat(received.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
        (stat(holderPath.c_str(), &holder) != 0 || !mayFollowLink(link.st_uid, holder, geteuid())))
        return "will not write through " + received + ", another user's link";
    return {};
}

// A line of the file as the screen would show it, so no byte of it acts on the terminal.
std::string quotedLine(const std::string& cp437) {
    std::string text(1, '"');
    text += cp437ToUtf8(cp437);
    text += '"';
    return text;
}

}  // namespace

std::optional<std::string> expectedHeader(const std::string& nameOnDisk,
                                          const std::string& fileBytes) {
    // kvt upper-cases its argument, so the name it was given is the name on disk with
    // its letters upper-cased, whatever case the file system kept.
    auto trafficName = cp437NameFromUtf8(nameOnDisk);
    if (!trafficName) return std::nullopt;
    for (char& c : *trafficName)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The census counts the lines after the header and the empty line.
    const TextLines split = splitTextLines(fileBytes);
    Census census;
    for (std::size_t i = 2; i < split.lines.size(); ++i) census.count(split.lines[i].text);
    return summaryHeader(*trafficName, census);
}

namespace {

// The exchange directory: as given, else the third entry of FLG.PRM; nullopt, with the
// reason on err, when there is none.
std::optional<std::string> exchangeDirectoryOf(const ParsedArgs& parsed, std::ostream& err) {
    if (parsed.has("exchange")) return parsed.value("exchange");
    if (!currentParameterFile()) {
        usageError(err, program, "no --exchange given and no FLG.PRM in the current directory");
        return std::nullopt;
    }
    std::string error;
    const auto site = readParameterFile(error);
    if (!site) {
        err << program << ": " << error << "\n";
        return std::nullopt;
    }
    return site->exchangeDirectory;
}

// The names of the transfer files in the exchange directory, in byte order; nullopt,
// with the reason on err, when it cannot be read.
std::optional<std::vector<std::string>> transferNames(const std::string& exchange,
                                                      std::ostream& err) {
    DIR* dir = opendir(exchange.c_str());
    if (!dir) {
        err << program << ": cannot read the exchange directory " << printable(exchange) << ": "
            << std::strerror(errno) << "\n";
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (isTransferName(entry->d_name)) names.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Why the transfer file of this name and bytes is not as kvt writes it; empty when it
// is. Its first line goes to header.
std::string headerMismatch(const std::string& name, const std::string& bytes, std::string& header) {
    const TextLines split = splitTextLines(bytes);
    if (split.lines.empty()) return "no summary header (the file is empty)";
    header = split.lines[0].text;
    if (split.lines.size() < 2 || !split.lines[1].text.empty())
        return "the line after the header " + quotedLine(header) + " is " +
               (split.lines.size() < 2 ? std::string("missing") : "not empty");
    const auto expected = expectedHeader(name.substr(0, name.size() - 2), bytes);
    if (!expected) return "the name holds a character that has no code page 437 byte";
    if (header != *expected)
        return "header " + quotedLine(header) + " does not match its traffic, expected " +
               quotedLine(*expected);
    return {};
}

// What became of one transfer file, as the exit status counts it.
enum class Taking { taken, mismatched, failed, stopped };

// Checks one transfer file and, when its header matches, moves it into received, with
// one line on out; why not, on err. The file is first taken out of its name, so that no
// other receiver takes it too and a newer one that kvt puts there stays for a later
// run; what is checked and what is moved are then the same bytes.
Taking take(HostFiles& files, const std::string& exchange, const std::string& name,
            const std::string& received, std::ostream& out, std::ostream& err) {
    const std::string dir = exchange + (exchange.back() == '/' ? "" : "/");
    const std::string path = dir + name;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Taking::taken;  // none to take

    const EndsWaiting endsWait;
    const std::string claim = dir + claimNameFor(name);
    if (FileRefusal refusal; !moveWithoutReplacing(files, path, claim, refusal)) {
        if (refusal.error == ENOENT) return Taking::taken;  // another receiver's now
        err << program << ": " << printable(refusal.text()) << "\n";
        return Taking::failed;
    }
    std::string bytes;
    struct stat readInfo {};
    if (FileRefusal refusal; !readWholeFile(files, claim, bytes, refusal, &readInfo)) {
        err << program << ": " << printable(name) << ": " << printable(refusal.text()) << "\n";
        putBack(files, claim, path, err);
        return Taking::failed;
    }
    std::string header;
    if (const std::string why = headerMismatch(name, bytes, header); !why.empty()) {
        err << program << ": " << printable(name) << ": " << why << "; left in place\n";
        putBack(files, claim, path, err);
        return Taking::mismatched;
    }
    if (const std::string why = readyReceived(received); !why.empty()) {
        err << program << ": " << printable(why) << "\n";
        putBack(files, claim, path, err);
        return Taking::stopped;
    }
    std::string movedTo, error;
    if (!moveUnderFreeName(files, claim, readInfo, received, name, movedTo, error)) {
        err << program << ": " << printable(name) << ": " << printable(error) << "\n";
        putBack(files, claim, path, err);
        return Taking::failed;
    }
    out << printable(name) << ": " << quotedLine(header) << " -> " << printable(movedTo) << "\n";
    return Taking::taken;
}

}  // namespace

int runKvtReceive(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    HostFiles files;
    return runKvtReceiveWith(files, args, out, err);
}

int runKvtReceiveWith(HostFiles& files, const std::vector<std::string>& args, std::ostream& out,
                      std::ostream& err) {
    int exitStatus = 0;
    const auto parsed =
        readOptions(args, {{"exchange", true}}, program, usage, out, err, exitStatus);
    if (!parsed) return exitStatus;
    if (!parsed->positional.empty())
        return usageError(err, program,
                          "unexpected argument '" + printable(parsed->positional[0]) + "'");

    const auto exchange = exchangeDirectoryOf(*parsed, err);
    if (!exchange) return 2;
    const auto names = transferNames(*exchange, err);
    if (!names) return 2;
    const std::string received = receivedDirectoryFor(*exchange);
    int status = 0;
    for (const std::string& name : *names) {
        switch (take(files, *exchange, name, received, out, err)) {
            case Taking::taken: break;
            case Taking::mismatched: status = std::max(status, 1); break;
            case Taking::failed: status = 2; break;
            case Taking::stopped: return 2;
        }
    }
    return status;
}

}  // namespace kel::tools
