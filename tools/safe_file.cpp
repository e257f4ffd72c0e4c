/*
 * Reads, writes and moves whole files through POSIX calls; its functions that can fail return an
 * empty string on success, else the reason as text. New contents go to a temporary file beside the
 * target, which takes the target's name only once it is complete. While that file exists, a signal
 * handler shares its name through two globals, so only one write may run at a time in the process.
 */
#include "tools/safe_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kel::tools {

namespace {

// Reads errno, so it must run before a close() or other call that may change it.
std::string reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A rename is sure to outlast a crash only once its directory is synced. Failures go unreported,
// because the file already has its new name by then.
void syncDirectory(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The temporary file being written, for the signal handler to remove.
char pendingTemp[PATH_MAX + 1];
volatile sig_atomic_t pendingSet = 0;

// Uses only calls that POSIX allows in a signal handler. Raising the signal again under its
// default action lets the parent see which signal ended the process.
extern "C" void removePendingAndDie(int signal) {
    if (pendingSet) unlink(pendingTemp);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

constexpr int guardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Keeps the temporary file's name where the handler finds it while it exists.
class TempGuard {
public:
    explicit TempGuard(const std::string& path) {
        std::snprintf(pendingTemp, sizeof pendingTemp, "%s", path.c_str());
        // Set after the name is stored and before the handlers go in, so that they find a whole
        // name.
        pendingSet = 1;
        struct sigaction action {};
        action.sa_handler = removePendingAndDie;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(guardedSignals); ++i) sigaction(guardedSignals[i], &action, &saved_[i]);
    }
    ~TempGuard() {
        for (std::size_t i = 0; i < std::size(guardedSignals); ++i) sigaction(guardedSignals[i], &saved_[i], nullptr);
        pendingSet = 0;
    }
    // A copy would put the old handlers back and clear pendingSet while the first guard still
    // needs them.
    TempGuard(const TempGuard&) = delete;
    TempGuard& operator=(const TempGuard&) = delete;

private:
    struct sigaction saved_[std::size(guardedSignals)] {};
};

// write() may take only part of the bytes: if 4 of 10 go out, the loop goes on with the other 6.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, and the caller's message is made from it.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Renames without replacing an existing name; false with errno set otherwise.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two mean that the flag or the call is not supported; other errors, EEXIST among them,
    // are final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a second link, then the first one dropped.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

}  // namespace

std::string readWholeFile(const std::string& path, std::string& bytes, struct stat* info) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return reason("cannot open", path);
    struct stat st;
    // Asks the open descriptor, not the path, so that info describes the very file that is read
    // even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0) {
        const std::string why = reason("cannot read", path);
        close(fd);
        return why;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return path + " is not a regular file";
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const std::string why = reason("cannot read", path);
            close(fd);
            return why;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (info) *info = st;
    return {};
}

mode_t newFileMode() {
    // The mask can only be read by setting it, hence the second call to restore it. A mask of 022
    // gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode, bool replace) {
    std::string target = path;
    struct stat st;
    // lstat also finds a link that leads nowhere, which stat would report as a free name.
    if (lstat(path.c_str(), &st) == 0) {
        if (!replace) {
            errno = EEXIST;
            return reason("will not replace", path);
        }
        // Renaming onto the link would replace the link itself, so the file it leads to becomes
        // the target.
        if (S_ISLNK(st.st_mode)) {
            char* resolved = realpath(path.c_str(), nullptr);
            if (!resolved) return reason("cannot follow the link", path);
            target = resolved;
            std::free(resolved);
        }
    }

    const std::string dir = directoryOf(target);
    // In the target's own directory, because rename cannot cross file systems.
    std::string temp = dir + "/." + baseName(target) + ".XXXXXX";
    std::string error;
    {
        TempGuard guard(temp);
        const int fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) return reason("cannot create a file in", dir);
        std::snprintf(pendingTemp, sizeof pendingTemp, "%s", temp.c_str());
        // mkostemp creates the file with mode 0600, hence the fchmod. The fsync comes before the
        // rename, so that a crash cannot leave the new name on missing contents.
        if (fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || fsync(fd) != 0)
            error = reason("cannot write", temp);
        if (close(fd) != 0 && error.empty()) error = reason("cannot write", temp);
        if (error.empty()) {
            // Without replace, a name that appeared since the lstat is still refused here.
            const bool renamed = replace ? std::rename(temp.c_str(), target.c_str()) == 0
                                         : renameNoReplace(temp, target);
            if (!renamed) error = reason(replace ? "cannot replace" : "will not replace", target);
        }
        if (!error.empty()) {
            // unlink may change errno, and moveWithoutReplacing() tests it for EEXIST after a
            // failure.
            const int saved = errno;
            unlink(temp.c_str());
            errno = saved;
        }
    }
    if (error.empty()) syncDirectory(dir);
    return error;
}

std::string moveWithoutReplacing(const std::string& from, const std::string& toDir, const std::string& name,
                                 std::string& movedTo) {
    const std::string base = toDir + (toDir.empty() || toDir.back() == '/' ? "" : "/") + name;
    for (int attempt = 0; attempt < 10000; ++attempt) {
        // Tries name, name.1, name.2 and so on up to name.9999.
        const std::string to = attempt == 0 ? base : base + "." + std::to_string(attempt);
        if (renameNoReplace(from, to)) {
            syncDirectory(toDir);
            syncDirectory(directoryOf(from));
            movedTo = to;
            return {};
        }
        if (errno == EEXIST) continue;
        if (errno != EXDEV) return reason("cannot move " + from + " to", to);
        // Another file system: a complete copy first, then the original goes.
        std::string bytes;
        struct stat st;
        if (auto error = readWholeFile(from, bytes, &st); !error.empty()) return error;
        // The mask keeps the permission bits and drops the file type: 0100644 becomes 0644.
        if (auto error = writeFileAtomically(to, bytes, st.st_mode & 07777, false); !error.empty()) {
            if (errno == EEXIST) continue;
            return error;
        }
        // Reached only once the copy is complete, so a failure before this leaves the original in
        // place.
        if (unlink(from.c_str()) != 0) return reason("copied, but cannot remove", from);
        movedTo = to;
        return {};
    }
    return "no free name for " + base;
}

}  // namespace kel::tools
