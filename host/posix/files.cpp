#include "host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/failure.h"
#include "host/cp437.h"
#include "host/exit_cleanup.h"
#include "host/posix/shared_directory.h"

namespace kel {
namespace {

std::string directoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why a path is no directory to create a file in; 0 when it is one.
int notADirectory(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Once a file has appeared or gone, its directory entry reaches the disk too. 0, or why
// it did not: a directory that may not be read (a drop box) cannot be synced, and a file
// system that does not sync directories has nothing to sync.
int syncDirectory(const std::string& path) {
    int directory = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return errno == EACCES ? 0 : errno;
    int error = fsync(directory) == 0 ? 0 : errno;
    ::close(directory);
    return error == EINVAL || error == EOPNOTSUPP ? 0 : error;
}

// A rename that never replaces a file of the new name; false with errno set otherwise.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a second link, then the first one dropped.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

// The file that a write to path replaces: path itself, or the file that a link there
// leads to. A link is written through only where the kernel would follow it in a shared
// directory; linkRefused then names the link that it would not follow.
int fileToReplace(const std::string& path, std::string& target, std::string& linkRefused) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        struct stat directory {};
        if (stat(directoryOf(target).c_str(), &directory) != 0) return errno;
        if (!mayFollowLink(st.st_uid, directory, geteuid())) {
            linkRefused = target;
            return 0;
        }
        char next[PATH_MAX];
        ssize_t length = readlink(target.c_str(), next, sizeof next - 1);
        if (length < 0) return errno;
        next[length] = 0;
        target = next[0] == '/' ? std::string(next) : directoryOf(target) + "/" + next;
    }
    return ELOOP;
}

}  // namespace

HostFiles::Look HostFiles::lookOf(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

namespace {

mode_t newFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

int writeAll(int fd, const char* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t written = ::write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return ENOSPC;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace

int HostFiles::openForReading(const std::string& path, Open& open) {
    looks_.erase(path);
    int fd = -1;
    int error = injected(FileStep::openRead, path);
    if (!error) {
        // Never waits: a FIFO without a writer, a device or a socket is refused below.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) error = errno;
    }
    if (error == ENOENT && !isDirectory(directoryOf(path))) {
        refusal_ = {error, "cannot open " + path};
        return pathNotFound;
    }
    if (error == ENOENT) looks_[path] = Look{};
    if (error) return refuse(error, FileStep::openRead, "cannot open " + path);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        error = errno;
        ::close(fd);
        return refuse(error, FileStep::openRead, "cannot open " + path);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        refusal_ = {EISDIR, "cannot open " + path};
        return pathFileAccessError;  // a directory given as a file
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        refusal_ = {0, path + " is not a regular file"};
        return pathFileAccessError;
    }
    fcntl(fd, F_SETFL, 0);  // a regular file is read as usual
    looks_[path] = lookOf(st);
    open.fd = fd;
    open.path = path;
    return 0;
}

int HostFiles::openForWriting(const std::string& path, const WriteChoices& choices, Open& open) {
    struct stat st {};
    if (!choices.replace && lstat(path.c_str(), &st) == 0)
        return refuse(EEXIST, FileStep::openWrite, "will not replace " + path);
    std::string target, linkRefused;
    if (int error = fileToReplace(path, target, linkRefused))
        return refuse(error, FileStep::openWrite, "cannot write " + path);
    if (!linkRefused.empty()) {
        // Another user's link in a sticky, world-writable directory.
        refusal_ = {0, "will not write through " + linkRefused + ", another user's link"};
        return pathFileAccessError;
    }
    std::string directory = directoryOf(target);
    if (int error = injected(FileStep::openWrite, target))
        return refuse(error, FileStep::openWrite, "cannot write " + target);
    if (int error = notADirectory(directory)) {
        refusal_ = {error, "cannot create a file in " + directory};
        return pathNotFound;
    }

    const bool replacing = lstat(target.c_str(), &st) == 0;
    if (replacing) {
        if (S_ISDIR(st.st_mode)) {
            refusal_ = {EISDIR, "cannot write " + target};
            return pathFileAccessError;
        }
        if (!S_ISREG(st.st_mode)) {
            refusal_ = {0, target + " is not a regular file"};
            return pathFileAccessError;
        }
        // An existing file that may not be written is refused as the open would refuse it.
        int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return refuse(errno, FileStep::openWrite, "cannot write " + target);
        ::close(fd);
    }
    const mode_t mode = choices.mode
                            ? *choices.mode & 0777
                            : replacementMode(replacing ? &st : nullptr, geteuid(), newFileMode());

    const std::string tempName = temporaryName(nameOf(target));
    const std::string temp = directory + "/" + tempName;
    HeldTemporary held;
    held.error = injected(FileStep::create, temp);
    if (!held.error) held = holdTemporary(temp, mode);
    if (held.error == EWOULDBLOCK) {
        refusal_ = {0, "cannot write " + target + ": another run is writing it"};
        return permissionDenied;  // the file is held by another process
    }
    if (held.error == EEXIST) {
        refusal_ = {0, "cannot write " + target + ": " + temp + " is in the way"};
        return pathFileAccessError;
    }
    if (held.error)
        return refuse(held.error, FileStep::create, "cannot create a file in " + directory);
    open.fd = held.fd;
    open.cleanupSlot = cleanup::rememberTempFile(temp);
    open.path = target;
    open.tempPath = temp;
    open.replace = choices.replace;

    // Only now that no other run can write it: a file that has been written since this
    // run looked at it (and found it absent or empty) is never replaced.
    auto look = looks_.find(path);
    if (look != looks_.end() && lstat(target.c_str(), &st) == 0 && st.st_size > 0 &&
        !(look->second == lookOf(st))) {
        release(open, true);
        refusal_ = {0, "will not replace " + target + ": written since this run read it"};
        return permissionDenied;
    }
    removeDeadTemporaries(directory, tempName);
    return 0;
}

int HostFiles::readFile(int handle, char* buffer, std::size_t max, std::size_t& got) {
    got = 0;
    Open* open = find(handle);
    if (!open) return badFileNameOrNumber;
    if (int error = injected(FileStep::read, open->path))
        return refuse(error, FileStep::read, "cannot read " + open->path);
    for (;;) {
        ssize_t count = ::read(open->fd, buffer, max);
        if (count >= 0) {
            got = static_cast<std::size_t>(count);
            return 0;
        }
        if (errno != EINTR) return refuse(errno, FileStep::read, "cannot read " + open->path);
    }
}

int HostFiles::writeFile(int handle, const char* bytes, std::size_t count) {
    Open* open = find(handle);
    if (!open) return badFileNameOrNumber;
    int error = injected(FileStep::write, open->path);
    if (!error) error = writeAll(open->fd, bytes, count);
    return error ? refuse(error, FileStep::write, "cannot write " + open->path) : 0;
}

int HostFiles::fileSize(int handle, std::int64_t& size) {
    struct stat st {};
    if (int failure = fileStatus(handle, st)) return failure;
    size = st.st_size;
    return 0;
}

int HostFiles::fileStatus(int handle, struct stat& status) {
    Open* open = find(handle);
    if (!open) return badFileNameOrNumber;
    if (fstat(open->fd, &status) != 0)
        return refuse(errno, FileStep::read, "cannot read " + open->path);
    if (open->mode == OpenMode::read) looks_[open->path] = lookOf(status);
    return 0;
}

int HostFiles::fileIdentity(int handle, FileIdentity& identity) {
    struct stat st {};
    if (int failure = fileStatus(handle, st)) return failure;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    identity.size = st.st_size;
    identity.modifiedNanoseconds =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return 0;
}

bool HostFiles::syncsDirectories() { return true; }

int HostFiles::closeFile(int handle) {
    Open* open = find(handle);
    if (!open) return 0;
    if (open->mode == OpenMode::read) {
        release(*open, false);
        return 0;
    }
    // The data reach the disk before the file appears under its name.
    const std::string path = open->path;
    int error = injected(FileStep::flush, path);
    if (!error && fsync(open->fd) != 0) error = errno;
    if (error) {
        release(*open, true);
        return refuse(error, FileStep::flush, "cannot write " + path);
    }
    // The lock stays on a second descriptor until the file has its name.
    error = injected(FileStep::close, path);
    if (!error) {
        int lock = fcntl(open->fd, F_DUPFD_CLOEXEC, 0);
        if (lock >= 0) {
            int fd = open->fd;
            open->fd = lock;
            if (::close(fd) != 0) error = errno;
        }
    }
    if (error) {
        release(*open, true);
        return refuse(error, FileStep::close, "cannot write " + path);
    }
    // Forgotten first: should a signal come now, a temporary file that is left over is a
    // dead run's, which the next run removes, and never another run's of the same name.
    cleanup::forgetTempFile(open->cleanupSlot);
    open->cleanupSlot = -1;
    error = injected(FileStep::publish, path);
    if (!error) {
        bool renamed = open->replace ? rename(open->tempPath.c_str(), path.c_str()) == 0
                                     : renameWithoutReplacing(open->tempPath, path);
        if (!renamed) error = errno;
    }
    if (error) {
        release(*open, true);
        return refuse(error, FileStep::publish,
                      (error == EEXIST ? "will not replace " : "cannot replace ") + path);
    }
    open->tempPath.clear();  // the name is free for the next run's
    const std::string directory = directoryOf(path);
    error = injected(FileStep::syncDirectory, directory);
    if (!error) error = syncDirectory(directory);
    release(*open, false);
    if (error) {
        return refuse(error, FileStep::syncDirectory,
                      "wrote " + path + ", but cannot sync " + directory);
    }
    return 0;
}

void HostFiles::release(Open& open, bool removeTemp) {
    if (open.fd >= 0) ::close(open.fd);
    if (removeTemp && !open.tempPath.empty()) unlink(open.tempPath.c_str());
    cleanup::forgetTempFile(open.cleanupSlot);
    open = Open{};
}

bool readWholeFile(const std::string& path, std::string& bytes, FileRefusal& refusal,
                   struct stat* info) {
    HostFiles files;
    int handle = -1;
    struct stat st {};
    if (files.openPath(path, OpenMode::read, handle) != 0 || files.fileStatus(handle, st) != 0) {
        refusal = files.lastRefusal();
        return false;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        std::size_t got = 0;
        if (files.readFile(handle, buffer, sizeof buffer, got) != 0) {
            refusal = files.lastRefusal();
            return false;
        }
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    files.closeFile(handle);
    if (info) *info = st;
    return true;
}

bool writeWholeFile(const std::string& path, std::string_view bytes, const WriteChoices& choices,
                    FileRefusal& refusal) {
    HostFiles files;  // what it leaves open at a refusal goes with it, unpublished
    int handle = -1;
    if (files.openPath(path, OpenMode::write, handle, choices) == 0 &&
        files.writeFile(handle, bytes.data(), bytes.size()) == 0 && files.closeFile(handle) == 0)
        return true;
    refusal = files.lastRefusal();
    return false;
}

bool moveWithoutReplacing(const std::string& from, const std::string& to, FileRefusal& refusal) {
    if (renameWithoutReplacing(from, to)) {
        for (const std::string& directory : {directoryOf(to), directoryOf(from)}) {
            if (int error = syncDirectory(directory)) {
                refusal = {error, "moved " + from + " to " + to + ", but cannot sync " + directory};
                return false;
            }
        }
        return true;
    }
    if (errno != EXDEV) {
        refusal = {errno, "cannot move " + from + " to " + to};
        return false;
    }
    // Another file system: a complete copy first, then the original goes.
    std::string bytes;
    struct stat st {};
    if (!readWholeFile(from, bytes, refusal, &st)) return false;
    if (!writeWholeFile(to, bytes, {st.st_mode & 0777, false}, refusal)) return false;
    if (unlink(from.c_str()) != 0) {
        refusal = {errno, "copied, but cannot remove " + from};
        return false;
    }
    if (int error = syncDirectory(directoryOf(from))) {
        refusal = {error, "moved " + from + " to " + to + ", but cannot sync " + directoryOf(from)};
        return false;
    }
    return true;
}

}  // namespace kel
