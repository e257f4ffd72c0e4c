/*
 * Carries out file operations on POSIX so that a written file appears under its name only when
 * complete. Reading opens the file itself; writing goes to a temporary file beside the target,
 * which closeFile flushes, closes and renames over it, in that order. A failure on that way
 * releases the entry and removes the temporary file, leaving the old target in place. Each
 * temporary file is also remembered in the cleanup table, for ends that never reach closeFile.
 */
#include "host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/failure.h"
#include "host/exit_cleanup.h"

namespace kel {
namespace {

// "A.TXT" gives ".", "/A.TXT" gives "/" and "C/A.TXT" gives "C", so the result can always be
// opened as a directory path.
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

// A link is written through to its target; a chain of links is followed to its end.
std::string throughLinks(std::string path) {
    // The bound ends a loop of links. A link whose target is missing yields that target, which is
    // then the file created.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char target[PATH_MAX];
        ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length < 0) return path;
        // readlink does not terminate what it stores.
        target[length] = 0;
        std::string next = target;
        // A relative target counts from the link's own directory: "C/A" pointing to "B" becomes
        // "C/B".
        path = next.starts_with("/") ? next : directoryOf(path) + "/" + next;
    }
    return path;
}

// The mask can only be read by setting it, hence the second call to put it back. A mask of 022
// gives 0644.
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
        // No progress without an error would loop forever, so it is reported as a full disk.
        if (written == 0) return ENOSPC;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace

int HostFiles::openForReading(const std::string& path, Open& open) {
    int fd = -1;
    int error = injected(FileStep::openRead, path);
    if (!error) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) error = errno;
    }
    // ENOENT does not say which part is missing; the programs get a different number when it is
    // the directory.
    if (error == ENOENT && !isDirectory(directoryOf(path))) return pathNotFound;
    if (error) return failureFor(error, FileStep::openRead);
    struct stat st {};
    // Opening a directory read-only succeeds, so it has to be turned away afterwards.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return pathFileAccessError;  // a directory given as a file
    }
    open.fd = fd;
    open.path = path;
    return 0;
}

int HostFiles::openForWriting(const std::string& path, Open& open) {
    std::string target = throughLinks(path);
    std::string directory = directoryOf(target);
    if (int error = injected(FileStep::openWrite, target)) return failureFor(error, FileStep::openWrite);
    if (!isDirectory(directory)) return pathNotFound;

    mode_t mode = newFileMode();
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return pathFileAccessError;
        // An existing file that may not be written is refused as the open would refuse it.
        int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return failureFor(errno, FileStep::openWrite);
        ::close(fd);
        // The rename will replace the old file, so its permission bits are carried over to the new
        // one.
        mode = st.st_mode & 07777;
    }

    // In the target's directory, because a rename cannot cross file systems. "C/A.TXT" gives
    // "C/.A.TXT." and six characters that mkostemp fills in within the string.
    std::string temp = directory + "/." + nameOf(target) + ".XXXXXX";
    int fd = -1;
    int error = injected(FileStep::create, temp);
    if (!error) {
        fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) error = errno;
    }
    if (error) return failureFor(error, FileStep::create);
    // Only now is the name final. With the table full the slot is -1, and release alone removes
    // the file.
    open.cleanupSlot = cleanup::rememberTempFile(temp);
    // mkostemp creates the file for its owner only, so the intended mode is set explicitly.
    if (fchmod(fd, mode) != 0) {
        // Keeping the temporary file's own mode is no reason to refuse the write.
    }
    open.fd = fd;
    open.path = target;
    open.tempPath = temp;
    return 0;
}

// Success with got at 0 is the end of the file, provided max is not 0; fewer bytes than max is no
// error.
int HostFiles::readFile(int handle, char* buffer, std::size_t max, std::size_t& got) {
    got = 0;
    Open* open = find(handle);
    if (!open) return badFileNameOrNumber;
    if (int error = injected(FileStep::read, open->path)) return failureFor(error, FileStep::read);
    for (;;) {
        ssize_t count = ::read(open->fd, buffer, max);
        if (count >= 0) {
            got = static_cast<std::size_t>(count);
            return 0;
        }
        if (errno != EINTR) return failureFor(errno, FileStep::read);
    }
}

int HostFiles::writeFile(int handle, const char* bytes, std::size_t count) {
    Open* open = find(handle);
    if (!open) return badFileNameOrNumber;
    int error = injected(FileStep::write, open->path);
    if (!error) error = writeAll(open->fd, bytes, count);
    return error ? failureFor(error, FileStep::write) : 0;
}

int HostFiles::fileSize(int handle, std::int64_t& size) {
    Open* open = find(handle);
    if (!open) return badFileNameOrNumber;
    struct stat st {};
    if (fstat(open->fd, &st) != 0) return failureFor(errno, FileStep::read);
    size = st.st_size;
    return 0;
}

int HostFiles::closeFile(int handle) {
    Open* open = find(handle);
    // Closing a handle that is not open succeeds, unlike reading or writing through it.
    if (!open) return 0;
    if (open->mode == OpenMode::read) {
        release(*open, false);
        return 0;
    }
    // The data reach the disk before the file appears under its name.
    int error = injected(FileStep::flush, open->path);
    if (!error && fsync(open->fd) != 0) error = errno;
    if (error) {
        release(*open, true);
        return failureFor(error, FileStep::flush);
    }
    error = injected(FileStep::close, open->path);
    int fd = open->fd;
    // Cleared before the close, so that release does not close the same number again after a
    // failure.
    open->fd = -1;
    if (::close(fd) != 0 && !error) error = errno;
    if (error) {
        release(*open, true);
        return failureFor(error, FileStep::close);
    }
    error = injected(FileStep::publish, open->path);
    if (!error && rename(open->tempPath.c_str(), open->path.c_str()) != 0) error = errno;
    if (error) {
        release(*open, true);
        return failureFor(error, FileStep::publish);
    }
    // Syncing the directory makes the rename itself durable. Its result is not reported, as the
    // file already stands under its name.
    int directory = ::open(directoryOf(open->path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        ::close(directory);
    }
    release(*open, false);
    return 0;
}

void HostFiles::release(Open& open, bool removeTemp) {
    if (open.fd >= 0) ::close(open.fd);
    if (removeTemp && !open.tempPath.empty()) unlink(open.tempPath.c_str());
    // Forgotten only after the unlink, so a signal between the two still finds the file in the
    // table. Slots out of range are ignored.
    cleanup::forgetTempFile(open.cleanupSlot);
    open = Open{};
}

}  // namespace kel
