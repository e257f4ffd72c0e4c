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
#include "host/posix/publishing.h"
#include "host/posix/shared_directory.h"
#include "host/posix/system_files.h"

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
    if (renameNoReplaceAt(fromDirectory, from.c_str(), toDirectory, to.c_str())) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a second link, then the first one dropped.
    if (linkat(fromDirectory, from.c_str(), toDirectory, to.c_str(), 0) != 0) return false;
    unlinkat(fromDirectory, from.c_str(), 0);
    return true;
}

bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    return renameWithoutReplacing(AT_FDCWD, from, AT_FDCWD, to);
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

}  // namespace

using Directory = HeldDirectory;

// The run's own state: the directories it holds, by path, letters folded.
struct HostFiles::Held {
    std::map<std::string, std::shared_ptr<Directory>> directories;
};

// An open file's: where a file read was looked at, and under which name, for the look
// that a later write keeps to; a file written's publication.
struct HostFiles::OpenState {
    std::shared_ptr<Directory> lookedIn;
    std::string lookedName;
    std::unique_ptr<Publication> publication;
};

namespace {

// The directory at path, held; 0 or the failure number. A write is refused where the
// path names another directory than the one held.
int holdDirectory(HostFiles::Held& run, const std::string& path, OpenMode mode,
                  std::shared_ptr<Directory>& held, FileRefusal& refusal_) {
    const std::string what = mode == OpenMode::read ? "cannot open " : "cannot create a file in ";
    const std::string key = folded(path);
    auto& directories_ = run.directories;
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

int refuse(FileRefusal& refusal, int error, FileStep step, std::string what) {
    refusal = {error, std::move(what)};
    return failureFor(error, step);
}

// The links at name in directory followed as far as the kernel's rule for shared
// directories lets them be; directory and name then are the file's own, and followed
// tells whether a link was. 0 or the failure number.
int followLinks(std::shared_ptr<Directory>& directory, std::string& name, OpenMode mode,
                bool& followed, FileRefusal& refusal_) {
    auto refuse = [&](int error, FileStep step, std::string what) {
        return kel::refuse(refusal_, error, step, std::move(what));
    };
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

}  // namespace

namespace {

HostFiles::Held& heldOf(std::shared_ptr<HostFiles::Held>& held) {
    if (!held) held = std::make_shared<HostFiles::Held>();
    return *held;
}

}  // namespace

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
    if (int failure = holdDirectory(heldOf(held_), directoryOf(path), OpenMode::read, held,
                                    refusal_)) {
        if (refusal_.error) refusal_.what = "cannot open " + path;  // a refused link says so
        return failure;
    }
    std::shared_ptr<Directory> directory = held;
    std::string entry = name;
    bool followed = false;
    if (int failure = followLinks(directory, entry, OpenMode::read, followed, refusal_))
        return failure;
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
    open.state = std::make_shared<OpenState>();
    open.state->lookedIn = held;
    open.state->lookedName = name;
    return 0;
}

int HostFiles::openForWriting(const std::string& path, const WriteChoices& choices, Open& open) {
    struct stat st {};
    if (!choices.replace && lstat(path.c_str(), &st) == 0)
        return refuse(EEXIST, FileStep::openWrite, "will not replace " + path);
    const std::string name = nameOf(path);
    std::shared_ptr<Directory> held;
    if (int failure = holdDirectory(heldOf(held_), directoryOf(path), OpenMode::write, held,
                                    refusal_))
        return failure;
    std::shared_ptr<Directory> directory = held;
    std::string entry = name;
    bool followed = false;
    if (int failure = followLinks(directory, entry, OpenMode::write, followed, refusal_))
        return failure;
    const std::string target = followed ? directory->path + "/" + entry : path;
    if (int error = injected(FileStep::openWrite, target))
        return refuse(error, FileStep::openWrite, "cannot write " + target);

    // A file written since this run looked is another run's, whoever runs it: that comes
    // before whether this run may write it.
    if (held->writtenSinceLooked(name)) {
        refusal_ = {0, "will not replace " + target + ": written since this run read it"};
        return permissionDenied;
    }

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
        // An existing file that may not be written is refused as the open would refuse
        // it, and so is a read-only one (no write bit for anyone), whoever runs.
        if (isReadOnly(st)) return refuse(EACCES, FileStep::openWrite, "cannot write " + target);
        int fd = openat(directory->fd, entry.c_str(),
                        O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return refuse(errno, FileStep::openWrite, "cannot write " + target);
        ::close(fd);
    }
    Publication::Target publishing;
    publishing.directory = directory;
    publishing.name = entry;
    publishing.path = target;
    publishing.mode = choices.mode ? static_cast<mode_t>(*choices.mode & 0777)
                                   : replacementMode(replacing ? &st : nullptr, geteuid(),
                                                     newFileMode());
    publishing.replace = choices.replace;
    publishing.lookedIn = held;
    publishing.lookedName = name;
    if (replacing) publishing.found = lookOf(st);
    auto state = std::make_shared<OpenState>();
    state->publication = std::make_unique<Publication>(std::move(publishing), &fault);
    if (int failure = state->publication->claim(refusal_)) return failure;
    open.fd = state->publication->fd();
    open.path = target;
    open.tempPath = state->publication->tempPath();
    open.replace = choices.replace;
    open.state = std::move(state);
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
    if (!open->state || !open->state->publication)
        return refuse(EBADF, FileStep::write, "cannot write " + open->path);
    return open->state->publication->write(bytes, count, refusal_);
}

namespace {

// The status of an open file; for a file read, what it is now is what the run looked at.
int statusOf(int fd, struct stat& status) { return fstat(fd, &status) == 0 ? 0 : errno; }

}  // namespace

int HostFiles::fileSize(int handle, std::int64_t& size) {
    FileIdentity identity;
    if (int failure = fileIdentity(handle, identity)) return failure;
    size = identity.size;
    return 0;
}

int HostFiles::fileIdentity(int handle, FileIdentity& identity) {
    Open* open = find(handle);
    if (!open) return badFileNameOrNumber;
    struct stat st {};
    if (int error = statusOf(open->fd, st))
        return refuse(error, FileStep::read, "cannot read " + open->path);
    if (open->state && open->state->lookedIn)
        open->state->lookedIn->looks[folded(open->state->lookedName)] = lookOf(st);
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    identity.size = st.st_size;
    const timespec modified = modifiedTimeOf(st);
    identity.modifiedNanoseconds =
        static_cast<std::int64_t>(modified.tv_sec) * 1'000'000'000 + modified.tv_nsec;
    // Which no user can set: a rewrite in place with its modification time put back
    // still shows here.
    const timespec changed = changedTimeOf(st);
    identity.changedNanoseconds =
        static_cast<std::int64_t>(changed.tv_sec) * 1'000'000'000 + changed.tv_nsec;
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
    int failure = open->state->publication->finish(refusal_);
    release(*open, failure != 0);
    return failure;
}

void HostFiles::release(Open& open, bool removeTemp) {
    if (open.state && open.state->publication) {
        // Its descriptor is the publication's, which removes what it leaves unpublished.
        if (removeTemp) open.state->publication->abandon();
        open.fd = -1;
    }
    if (open.fd >= 0) ::close(open.fd);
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
    if (fstat(files.open_[static_cast<std::size_t>(handle)].fd, &st) != 0) {
        refusal = {errno, "cannot read " + path};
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
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool sameFileAsRead(const struct stat& a, const struct stat& b, bool changed) {
    return sameFile(a, b) && a.st_size == b.st_size &&
           sameTime(modifiedTimeOf(a), modifiedTimeOf(b)) &&
           (!changed || sameTime(changedTimeOf(a), changedTimeOf(b)));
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
