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
#include "host/posix/directory_walk.h"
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

// A path's letters in one case: the key of a directory that names of either case reach.
std::string folded(std::string path) {
    for (char& c : path) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return path;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
bool renameWithoutReplacing(int fromDirectory, const std::string& from, int toDirectory,
                            const std::string& to) {
    if (renameat2(fromDirectory, from.c_str(), toDirectory, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a second link, then the first one dropped.
    if (linkat(fromDirectory, from.c_str(), toDirectory, to.c_str(), 0) != 0) return false;
    unlinkat(fromDirectory, from.c_str(), 0);
    return true;
}

bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    return renameWithoutReplacing(AT_FDCWD, from, AT_FDCWD, to);
}

// What a read open found under a name: a file (which one, how big, when written or
// changed) or none.
struct Look {
    bool existed = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const Look& other) const {
        return existed == other.existed && device == other.device && inode == other.inode &&
               size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

Look lookOf(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Why a name is not read or written: a link on its way, or the link it names, that the
// kernel's rule for links in shared directories does not follow.
std::string linkRefused(bool reading, const std::string& link) {
    return std::string(reading ? "will not read through " : "will not write through ") + link +
           ", another user's link";
}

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

struct HostFiles::Directory {
    int fd = -1;
    bool readable = false;
    std::string path;
    struct stat identity {};
    std::map<std::string, Look> looks;  // by the name looked at, letters folded
    ~Directory() {
        if (fd >= 0) ::close(fd);
    }
    // Whether the path still names this directory.
    bool stillAtItsPath() const {
        struct stat now {};
        return stat(path.c_str(), &now) == 0 && sameFile(now, identity);
    }
    // Whether a file has been written under a name that maps to name since this run
    // looked at it there (and found it absent or as it was).
    bool writtenSinceLooked(const std::string& name) const {
        auto look = looks.find(folded(name));
        if (look == looks.end()) return false;
        std::vector<std::string> names = namesLike(fd, name);
        if (names.empty()) names.push_back(name);  // a directory that may not be listed
        for (const std::string& entry : names) {
            struct stat st {};
            if (fstatat(fd, entry.c_str(), &st, 0) == 0 && st.st_size > 0 &&
                !(lookOf(st) == look->second))
                return true;
        }
        return false;
    }
    // The entry that name maps to now: itself where it is there, else the first name
    // like it.
    std::string entryFor(const std::string& name) const {
        struct stat st {};
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
        std::vector<std::string> names = namesLike(fd, name);
        return names.empty() ? name : names.front();
    }
};

int HostFiles::holdDirectory(const std::string& path, OpenMode mode,
                             std::shared_ptr<Directory>& held) {
    const std::string what = mode == OpenMode::read ? "cannot open " : "cannot create a file in ";
    const std::string key = folded(path);
    auto known = directories_.find(key);
    if (known != directories_.end()) {
        if (known->second->stillAtItsPath()) {
            held = known->second;
            return 0;
        }
        if (mode == OpenMode::write) {
            // The file would go elsewhere than where this run looked for it.
            refusal_ = {0, "the directory " + path + " was replaced since this run opened it"};
            return pathFileAccessError;
        }
        directories_.erase(known);  // a read goes to the directory that the path names now
    }
    // Held for reading where it may be read, so that its entries can be listed and it can
    // be synced, else only to be reached through (a drop box).
    DirectoryWalk walk;
    if (!walk.walk(path)) {
        if (!walk.refusedLink().empty()) {
            refusal_ = {0, linkRefused(mode == OpenMode::read, walk.refusedLink())};
            return pathFileAccessError;
        }
        int error = walk.error();
        refusal_ = {error, what + path};
        if (error == ENOENT || error == ENOTDIR) return pathNotFound;
        return failureFor(error, mode == OpenMode::read ? FileStep::openRead : FileStep::openWrite);
    }
    auto directory = std::make_shared<Directory>();
    directory->path = path;
    directory->readable = walk.readable();
    directory->identity = walk.status();
    directory->fd = walk.release();
    directories_[key] = directory;
    held = directory;
    return 0;
}

namespace {

// The directory part and the name of a link's target ("/" and "." for the root).
void splitTarget(std::string target, std::string& directory, std::string& name) {
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    std::size_t slash = target.find_last_of('/');
    if (slash == std::string::npos) {
        directory.clear();
        name = target;
    } else {
        directory = slash == 0 ? "/" : target.substr(0, slash);
        name = slash + 1 < target.size() ? target.substr(slash + 1) : ".";
    }
}

}  // namespace

int HostFiles::followLinks(std::shared_ptr<Directory>& directory, std::string& name, OpenMode mode,
                           bool& followed) {
    const bool reading = mode == OpenMode::read;
    const FileStep step = reading ? FileStep::openRead : FileStep::openWrite;
    followed = false;
    for (int hops = 0; hops < 40; ++hops) {
        const std::string here = directory->path + "/" + name;
        struct stat st {};
        if (fstatat(directory->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? 0 : refuse(errno, step, "cannot open " + here);
        if (!S_ISLNK(st.st_mode)) return 0;
        // Whatever the kernel's own setting, a link in a shared directory is followed only
        // as its rule for such directories allows.
        if (!mayFollowLink(st.st_uid, directory->identity, geteuid())) {
            refusal_ = {0, linkRefused(reading, here)};
            return pathFileAccessError;
        }
        char next[PATH_MAX];
        ssize_t length = readlinkat(directory->fd, name.c_str(), next, sizeof next - 1);
        if (length < 0) return refuse(errno, step, "cannot open " + here);
        next[length] = 0;
        std::string part;
        splitTarget(next, part, name);
        followed = true;
        if (part.empty()) continue;
        auto into = std::make_shared<Directory>();
        into->path = part[0] == '/' ? part : directory->path + "/" + part;
        // The links on the target's way are judged as every link is.
        DirectoryWalk walk(directory->fd, directory->path);
        if (!walk.walk(part)) {
            if (!walk.refusedLink().empty()) {
                refusal_ = {0, linkRefused(reading, walk.refusedLink())};
                return pathFileAccessError;
            }
            int error = walk.error();
            if (reading) return refuse(error, step, "cannot open " + here);
            refusal_ = {error, "cannot create a file in " + into->path};
            return error == ENOENT || error == ENOTDIR ? pathNotFound : failureFor(error, step);
        }
        into->readable = walk.readable();
        into->identity = walk.status();
        into->fd = walk.release();
        directory = into;
    }
    return refuse(ELOOP, step, "cannot open " + directory->path + "/" + name);
}

int HostFiles::openForReading(const std::string& path, Open& open) {
    const std::string name = nameOf(path);
    if (int error = injected(FileStep::openRead, path)) {
        if (error == ENOENT && !isDirectory(directoryOf(path))) {
            refusal_ = {error, "cannot open " + path};
            return pathNotFound;
        }
        return refuse(error, FileStep::openRead, "cannot open " + path);
    }
    std::shared_ptr<Directory> held;
    if (int failure = holdDirectory(directoryOf(path), OpenMode::read, held)) {
        if (refusal_.error) refusal_.what = "cannot open " + path;  // a refused link says so
        return failure;
    }
    std::shared_ptr<Directory> directory = held;
    std::string entry = name;
    bool followed = false;
    if (int failure = followLinks(directory, entry, OpenMode::read, followed)) return failure;
    // Never waits: a FIFO without a writer, a device or a socket is refused below. A link
    // put in place since the look above is not followed.
    int fd = openat(directory->fd, entry.c_str(),
                    O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        int error = errno;
        if (error == ENOENT) held->looks[folded(name)] = Look{};
        return refuse(error, FileStep::openRead, "cannot open " + path);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        int error = errno;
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
    held->looks[folded(name)] = lookOf(st);
    open.fd = fd;
    open.path = path;
    open.lookedIn = held;
    open.lookedName = name;
    return 0;
}

int HostFiles::openForWriting(const std::string& path, const WriteChoices& choices, Open& open) {
    struct stat st {};
    if (!choices.replace && lstat(path.c_str(), &st) == 0)
        return refuse(EEXIST, FileStep::openWrite, "will not replace " + path);
    const std::string name = nameOf(path);
    std::shared_ptr<Directory> held;
    if (int failure = holdDirectory(directoryOf(path), OpenMode::write, held)) return failure;
    std::shared_ptr<Directory> directory = held;
    std::string entry = name;
    bool followed = false;
    if (int failure = followLinks(directory, entry, OpenMode::write, followed)) return failure;
    const std::string target = followed ? directory->path + "/" + entry : path;
    if (int error = injected(FileStep::openWrite, target))
        return refuse(error, FileStep::openWrite, "cannot write " + target);

    // A file written since this run looked is another run's, whoever runs it: that comes
    // before whether this run may write it.
    auto writtenSince = [&] {
        refusal_ = {0, "will not replace " + target + ": written since this run read it"};
        return permissionDenied;
    };
    if (held->writtenSinceLooked(name)) return writtenSince();

    const bool replacing = fstatat(directory->fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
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
        int fd = openat(directory->fd, entry.c_str(),
                        O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return refuse(errno, FileStep::openWrite, "cannot write " + target);
        ::close(fd);
    }
    const mode_t mode = choices.mode
                            ? *choices.mode & 0777
                            : replacementMode(replacing ? &st : nullptr, geteuid(), newFileMode());

    const std::string tempName = temporaryName(entry);
    const std::string temp = directory->path + "/" + tempName;
    HeldTemporary heldTemp;
    heldTemp.error = injected(FileStep::create, temp);
    if (!heldTemp.error) heldTemp = holdTemporary(directory->fd, tempName, mode);
    if (heldTemp.error == EWOULDBLOCK) {
        refusal_ = {0, "cannot write " + target + ": another run is writing it"};
        return permissionDenied;  // the file is held by another process
    }
    if (heldTemp.error == EEXIST) {
        refusal_ = {0, "cannot write " + target + ": " + temp + " is in the way"};
        return pathFileAccessError;
    }
    if (heldTemp.error)
        return refuse(heldTemp.error, FileStep::create,
                      "cannot create a file in " + directory->path);
    open.fd = heldTemp.fd;
    struct stat made {};
    fstat(heldTemp.fd, &made);
    open.cleanupSlot = cleanup::rememberTempFile(directory->fd, tempName, made.st_dev, made.st_ino);
    open.path = target;
    open.tempPath = temp;
    open.replace = choices.replace;
    open.directory = directory;
    open.name = entry;
    open.tempName = tempName;
    open.lookedIn = held;
    open.lookedName = name;

    // Again now that no other run can write it.
    if (held->writtenSinceLooked(name)) {
        release(open, true);
        return writtenSince();
    }
    removeDeadTemporaries(directory->fd, tempName);
    return 0;
}

int HostFiles::checkBeforePublishing(const Open& open, std::string& publishAs, bool& mustBeNew) {
    const Directory& directory = *open.directory;
    publishAs = open.name;
    mustBeNew = !open.replace;
    for (const Directory* where :
         {&directory, static_cast<const Directory*>(open.lookedIn.get())}) {
        if (where && !where->stillAtItsPath()) {
            refusal_ = {0, "the directory " + where->path + " was replaced while this run wrote " +
                               open.path};
            return pathFileAccessError;
        }
    }
    if (!nameIsFile(directory.fd, open.tempName, open.fd)) {
        refusal_ = {0, "will not publish " + open.tempPath + ": not the file this run wrote"};
        return pathFileAccessError;
    }
    const Directory* looked = open.lookedIn.get();
    if (!looked || !looked->looks.count(folded(open.lookedName))) return 0;
    if (looked->writtenSinceLooked(open.lookedName)) {
        refusal_ = {0, "will not replace " + open.path + ": written since this run read it"};
        return permissionDenied;
    }
    // Under the name that it maps to now, so that no second file of the name is made;
    // where none is there, none may come in the way.
    if (looked == &directory) publishAs = directory.entryFor(open.lookedName);
    struct stat there {};
    if (fstatat(directory.fd, publishAs.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        mustBeNew = true;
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
    if (open->mode == OpenMode::read && open->lookedIn)
        open->lookedIn->looks[folded(open->lookedName)] = lookOf(status);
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
    // Which no user can set: a rewrite in place with its modification time put back
    // still shows here.
    identity.changedNanoseconds =
        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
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
    std::string publishAs;
    bool mustBeNew = false;
    if (int failure = checkBeforePublishing(*open, publishAs, mustBeNew)) {
        release(*open, true);
        return failure;
    }
    // Forgotten first: should a signal come now, a temporary file that is left over is a
    // dead run's, which the next run removes, and never another run's of the same name.
    cleanup::forgetTempFile(open->cleanupSlot);
    open->cleanupSlot = -1;
    const int directory = open->directory->fd;
    error = injected(FileStep::publish, path);
    if (!error) {
        bool renamed =
            mustBeNew
                ? renameWithoutReplacing(directory, open->tempName, directory, publishAs)
                : renameat(directory, open->tempName.c_str(), directory, publishAs.c_str()) == 0;
        if (!renamed) error = errno;
    }
    if (error == EEXIST && open->replace) {
        // A file that came under the name as this run published its own.
        release(*open, true);
        refusal_ = {0, "will not replace " + path + ": written since this run read it"};
        return permissionDenied;
    }
    if (error) {
        release(*open, true);
        return refuse(error, FileStep::publish,
                      (error == EEXIST ? "will not replace " : "cannot replace ") + path);
    }
    open->tempPath.clear();  // the name is free for the next run's
    if (!nameIsFile(directory, publishAs, open->fd)) {
        // Never a success for a file that this run did not write.
        release(*open, false);
        refusal_ = {0, path + " is not the file this run wrote"};
        return pathFileAccessError;
    }
    const std::string directoryPath = open->directory->path;
    error = injected(FileStep::syncDirectory, directoryPath);
    if (!error && open->directory->readable && fsync(directory) != 0) {
        error = errno;
        if (error == EINVAL || error == EOPNOTSUPP) error = 0;  // nothing to sync
    }
    release(*open, false);
    if (error) {
        return refuse(error, FileStep::syncDirectory,
                      "wrote " + path + ", but cannot sync " + directoryPath);
    }
    return 0;
}

void HostFiles::release(Open& open, bool removeTemp) {
    if (removeTemp && !open.tempPath.empty()) {
        if (open.directory) {
            // Only this run's own file, in the directory that it was made in.
            if (open.fd >= 0 && nameIsFile(open.directory->fd, open.tempName, open.fd))
                unlinkat(open.directory->fd, open.tempName.c_str(), 0);
        } else {
            unlink(open.tempPath.c_str());
        }
    }
    if (open.fd >= 0) ::close(open.fd);
    cleanup::forgetTempFile(open.cleanupSlot);
    open = Open{};
}

bool readWholeFile(HostFiles& files, const std::string& path, std::string& bytes,
                   FileRefusal& refusal, struct stat* info) {
    int handle = -1;
    if (files.openPath(path, OpenMode::read, handle) != 0) {
        refusal = files.lastRefusal();
        return false;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        std::size_t got = 0;
        if (files.readFile(handle, buffer, sizeof buffer, got) != 0) {
            refusal = files.lastRefusal();
            files.closeFile(handle);
            return false;
        }
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    // The status after the last byte, which is also what a later write of the same run
    // holds the file to.
    struct stat st {};
    if (files.fileStatus(handle, st) != 0) {
        refusal = files.lastRefusal();
        files.closeFile(handle);
        return false;
    }
    files.closeFile(handle);
    if (static_cast<std::size_t>(st.st_size) != bytes.size()) {
        refusal = {0, "cannot read " + path + ": it changed while it was read"};
        return false;
    }
    if (info) *info = st;
    return true;
}

bool writeWholeFile(HostFiles& files, const std::string& path, std::string_view bytes,
                    const WriteChoices& choices, FileRefusal& refusal) {
    int handle = -1;
    if (files.openPath(path, OpenMode::write, handle, choices) != 0) {
        refusal = files.lastRefusal();
        return false;
    }
    if (files.writeFile(handle, bytes.data(), bytes.size()) != 0) {
        refusal = files.lastRefusal();
        files.discardFile(handle);  // unpublished, its temporary file gone
        return false;
    }
    if (files.closeFile(handle) != 0) {
        refusal = files.lastRefusal();
        return false;
    }
    return true;
}

namespace {

// Whether two statuses are of one file with the same size and modification time, and,
// with changed, the same change time (which a rename of the file moves on).
bool sameFileAsRead(const struct stat& a, const struct stat& b, bool changed) {
    return sameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           (!changed ||
            (a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec));
}

// The directories that a move changed reach the disk; each once.
bool syncMoved(const std::string& from, const std::string& to, FileRefusal& refusal) {
    std::vector<std::string> directories{directoryOf(to)};
    if (directoryOf(from) != directories.front()) directories.push_back(directoryOf(from));
    for (const std::string& directory : directories) {
        if (int error = syncDirectory(directory)) {
            refusal = {error, "moved " + from + " to " + to + ", but cannot sync " + directory};
            return false;
        }
    }
    return true;
}

}  // namespace

bool moveWithoutReplacing(HostFiles& files, const std::string& from, const std::string& to,
                          FileRefusal& refusal, const struct stat* expected) {
    const auto changed = [&] {
        refusal = {0, "will not move " + from + ": it changed since it was read"};
        return false;
    };
    // A link that the read went through is taken as what it was read as, a copy of its
    // file; a file is taken only as it was read.
    struct stat entry {};
    if (lstat(from.c_str(), &entry) != 0) {
        refusal = {errno, "cannot move " + from + " to " + to};
        return false;
    }
    if (expected && !S_ISLNK(entry.st_mode) && !sameFileAsRead(entry, *expected, true))
        return changed();
    const bool link = expected && S_ISLNK(entry.st_mode);
    if (!link) {
        if (renameWithoutReplacing(from, to)) {
            struct stat moved {};
            if (expected && (lstat(to.c_str(), &moved) != 0 ||
                             !sameFileAsRead(moved, *expected, false))) {
                // Written to as it moved: back where it was, for a later look.
                if (renameWithoutReplacing(to, from)) return changed();
                refusal = {0, "moved " + from + " to " + to + ", though it changed as it moved"};
                return false;
            }
            return syncMoved(from, to, refusal);
        }
        if (errno != EXDEV) {
            refusal = {errno, "cannot move " + from + " to " + to};
            return false;
        }
    }
    // Another file system: a complete copy first, of the very bytes that were read, then
    // the original goes, and only as it was when it was copied.
    std::string bytes;
    struct stat st {};
    if (!readWholeFile(files, from, bytes, refusal, &st)) return false;
    if (expected && !sameFileAsRead(st, *expected, true)) return changed();
    if (!writeWholeFile(files, to, bytes, {st.st_mode & 0777, false}, refusal)) return false;
    struct stat now {}, through {};
    if (lstat(from.c_str(), &now) != 0 || !sameFileAsRead(now, entry, true) ||
        stat(from.c_str(), &through) != 0 || !sameFileAsRead(through, st, true)) {
        refusal = {0, "copied " + from + " to " + to + ", but " + from +
                          " changed meanwhile and is left as it is"};
        return false;
    }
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
