#include "host/posix/publishing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/failure.h"
#include "host/exit_cleanup.h"
#include "host/posix/system_files.h"
#include "host/write_all.h"

namespace kel {
namespace {

// Whether a file is the one found at the open: its size and modification time, and
// where the file system keeps them, its device and inode (a rename moves its change
// time on).
bool isFound(const struct stat& st, const Look& found, bool byInode) {
    return found.existed && S_ISREG(st.st_mode) && st.st_size == found.size &&
           sameTime(modifiedTimeOf(st), found.modified) &&
           (!byInode || (st.st_dev == found.device && st.st_ino == found.inode));
}

int refuse(FileRefusal& refusal, int error, FileStep step, std::string what) {
    refusal = {error, std::move(what)};
    return failureFor(error, step);
}

}  // namespace

bool Look::operator==(const Look& other) const {
    return existed == other.existed && device == other.device && inode == other.inode &&
           size == other.size && sameTime(modified, other.modified) &&
           sameTime(changed, other.changed);
}

Look lookOf(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, modifiedTimeOf(st), changedTimeOf(st)};
}

HeldDirectory::~HeldDirectory() {
    if (fd >= 0) ::close(fd);
}

bool HeldDirectory::stillAtItsPath() const {
    struct stat now {};
    return stat(path.c_str(), &now) == 0 && now.st_dev == identity.st_dev &&
           now.st_ino == identity.st_ino;
}

bool HeldDirectory::writtenSinceLooked(const std::string& name) const {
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

std::string HeldDirectory::entryFor(const std::string& name) const {
    struct stat st {};
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
    std::vector<std::string> names = namesLike(fd, name);
    return names.empty() ? name : names.front();
}

Publication::Publication(Target target, const Hook* hook)
    : target_(std::move(target)), hook_(hook) {}

Publication::~Publication() { abandon(); }

int Publication::injected(FileStep step, const std::string& path) const {
    return hook_ && *hook_ ? (*hook_)(step, path) : 0;
}

void Publication::forgetCleanup() {
    cleanup::forgetTempFile(tempSlot_);
    cleanup::forgetTempFile(claimSlot_);
    tempSlot_ = claimSlot_ = -1;
}

// ---- Claim the name ----

int Publication::claim(FileRefusal& refusal) {
    HeldDirectory& directory = *target_.directory;
    const std::string& path = target_.path;
    auto writtenSince = [&] {
        refusal = {0, "will not replace " + path + ": written since this run read it"};
        return permissionDenied;
    };
    if (int error = injected(FileStep::create, directory.path + "/" + temporaryName(target_.name)))
        return refuse(refusal, error, FileStep::create, "cannot create a file in " + directory.path);
    claim_ = takeClaim(directory.fd, target_.name);
    if (claim_.error == EWOULDBLOCK) {
        refusal = {0, "cannot write " + path + ": another run is writing it"};
        return permissionDenied;  // the file is held by another process
    }
    if (claim_.error == EEXIST) {
        refusal = {0, "cannot write " + path + ": " + directory.path + "/" +
                          claimName(target_.name) + " is in the way"};
        return pathFileAccessError;
    }
    if (claim_.error)
        return refuse(refusal, claim_.error, FileStep::create,
                      "cannot create a file in " + directory.path);
    const std::string claimFile = claimName(target_.name, claim_.slot);
    struct stat made {};
    if (fstat(claim_.fd, &made) == 0)
        claimSlot_ = cleanup::rememberTempFile(directory.fd, claimFile, made.st_dev, made.st_ino);

    // The temporary file of the slot; one left there is a dead run's, since this run
    // holds the claim.
    tempName_ = temporaryName(target_.name, claim_.slot);
    tempPath_ = directory.path + "/" + tempName_;
    for (int attempt = 0; attempt < 2 && fd_ < 0; ++attempt) {
        fd_ = openat(directory.fd, tempName_.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0 || errno != EEXIST) break;
        struct stat left {};
        if (fstatat(directory.fd, tempName_.c_str(), &left, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(left.st_mode) || unlinkat(directory.fd, tempName_.c_str(), 0) != 0)
            break;
    }
    if (fd_ < 0) {
        int error = errno;
        std::string temp = tempPath_;
        tempPath_.clear();
        if (error == EEXIST) {
            refusal = {0, "cannot write " + path + ": " + temp + " is in the way"};
            return pathFileAccessError;
        }
        return refuse(refusal, error, FileStep::create, "cannot create a file in " + directory.path);
    }
    if (fchmod(fd_, target_.mode & 0777) != 0) {
        // The bits of a new file then; a file system without modes has none to set.
    }
    if (fstat(fd_, &made) == 0)
        tempSlot_ = cleanup::rememberTempFile(directory.fd, tempName_, made.st_dev, made.st_ino);
    written_ = {};
    written_.byInode = keepsInodeNumbers(directory.fd);
    written_.hash = hashStart;

    // Again now that no other run can write it.
    if (target_.lookedIn && target_.lookedIn->writtenSinceLooked(target_.lookedName))
        return writtenSince();
    bool restored = claim_.restored;
    for (const std::string& name : removeDeadClaims(directory.fd, claimFile))
        restored = restored || sameNameIgnoringCase(name, target_.name);
    if (restored) {
        // A dead run had taken the file out of its name to replace it: what the open
        // found is the file that is back now.
        struct stat st {};
        target_.found = fstatat(directory.fd, target_.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                            ? lookOf(st)
                            : Look{};
    }
    return 0;
}

// ---- Write ----

int Publication::write(const char* bytes, std::size_t count, FileRefusal& refusal) {
    int error = injected(FileStep::write, target_.path);
    if (!error) {
        errno = 0;
        // A write that takes nothing has no errno of its own: the disk is full.
        if (!writeAll(fd_, bytes, count)) error = errno ? errno : ENOSPC;
    }
    if (error) return refuse(refusal, error, FileStep::write, "cannot write " + target_.path);
    if (!written_.byInode) written_.hash = hashOn(written_.hash, bytes, count);
    return 0;
}

// ---- Sync ----

int Publication::sync(FileRefusal& refusal) {
    const std::string& path = target_.path;
    // The data reach the disk before the file appears under its name.
    int error = injected(FileStep::flush, path);
    if (!error && fsync(fd_) != 0) error = errno;
    if (error) return refuse(refusal, error, FileStep::flush, "cannot write " + path);
    // A file system that writes at the close reports its failure there; the file stays
    // open on a second descriptor.
    error = injected(FileStep::close, path);
    if (!error) {
        int again = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (again >= 0) {
            int first = fd_;
            fd_ = again;
            if (::close(first) != 0) error = errno;
        }
    }
    if (error) return refuse(refusal, error, FileStep::close, "cannot write " + path);
    // What the file is now, as the file system gives it after the close.
    struct stat st {};
    if (fstat(fd_, &st) != 0) return refuse(refusal, errno, FileStep::close, "cannot write " + path);
    written_.device = st.st_dev;
    written_.inode = st.st_ino;
    written_.size = st.st_size;
    written_.modified = modifiedTimeOf(st);
    return 0;
}

// ---- Check ----

bool Publication::tempIsMine() const {
    if (written_.byInode) return fd_ >= 0 && nameIsFile(target_.directory->fd, tempName_, fd_) &&
                                 isWrittenFile(target_.directory->fd, tempName_, written_);
    return isWrittenFile(target_.directory->fd, tempName_, written_);
}

int Publication::check(FileRefusal& refusal) {
    HeldDirectory& directory = *target_.directory;
    const std::string& path = target_.path;
    if (int error = injected(FileStep::check, path))
        return refuse(refusal, error, FileStep::check, "cannot write " + path);
    // First what takes a listing of the directory, which others can see happen: a file
    // written under the name since the look, and the entry that the name maps to now.
    HeldDirectory* looked = target_.lookedIn.get();
    const bool lookedAt = looked && looked->looks.count(folded(target_.lookedName));
    lookedAt_ = lookedAt && looked == &directory;
    if (lookedAt && looked->writtenSinceLooked(target_.lookedName)) {
        refusal = {0, "will not replace " + path + ": written since this run read it"};
        return permissionDenied;
    }
    // Under the name that it maps to now, so that no second file of the name is made. A
    // link's target is its own name.
    publishAs_ = target_.name;
    if (lookedAt && looked == &directory)
        publishAs_ = directory.entryFor(target_.name);
    // Where none is there, none may come in the way.
    struct stat there {};
    const bool present = fstatat(directory.fd, publishAs_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    mustBeNew_ = !target_.replace || !present;
    // Nor is a file with content replaced that came under the name since the open (a
    // run of another workstation that published first, which this run's claim did not
    // keep out).
    if (present && publishAs_ == target_.name && there.st_size > 0 &&
        !isFound(there, target_.found, written_.byInode)) {
        refusal = {0, "will not replace " + path + ": written since this run read it"};
        return permissionDenied;
    }
    // Then what can change at any moment, last, next to the publish.
    if (!stillClaimed(directory.fd, target_.name, claim_)) {
        refusal = {0, "cannot write " + path + ": another run is writing it"};
        return permissionDenied;
    }
    if (!tempIsMine()) {
        refusal = {0, "will not publish " + tempPath_ + ": not the file this run wrote"};
        return pathFileAccessError;
    }
    for (HeldDirectory* where : {&directory, looked}) {
        if (where && !where->stillAtItsPath()) {
            refusal = {0, "the directory " + where->path + " was replaced while this run wrote " +
                              path};
            return pathFileAccessError;
        }
    }
    // Another workstation's claim, made since this run's own: its run may publish too.
    foreign_ = claim_.foreignSeen ||
               foreignClaimBeside(directory.fd, target_.name, claim_.slot);
    return 0;
}

// ---- Publish ----

void Publication::closeData() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void Publication::putBack() {
    if (taken_.empty()) return;
    if (restoreTaken(target_.directory->fd, taken_, publishAs_) != 0) keepClaim_ = true;
    taken_.clear();
}

int Publication::publishWithoutReplacing(const std::string& as) {
    return renameWithoutReplacing(target_.directory->fd, tempName_, as, [this] { closeData(); });
}

// The file found at the open out of its name, under this run's taken name: a rename
// that only one run can make, whichever workstation it runs on. The file taken must be
// the one found; any other goes back. The name is then published only where none is.
// 0 or the failure number.
int Publication::takeOut(FileRefusal& refusal) {
    const int directory = target_.directory->fd;
    const std::string& path = target_.path;
    const std::string taken = takenName(target_.name, claim_.slot);
    // Should the run die from now on, the claim stays, for the next run of this system
    // to put the file back.
    cleanup::forgetTempFile(claimSlot_);
    claimSlot_ = -1;
    if (int error = noteTaken(claim_, publishAs_))
        return refuse(refusal, error, FileStep::publish, "cannot replace " + path);
    if (renameat(directory, publishAs_.c_str(), directory, taken.c_str()) != 0) {
        if (errno == ENOENT) return 0;  // gone since: nothing to replace
        return refuse(refusal, errno, FileStep::publish, "cannot replace " + path);
    }
    taken_ = taken;
    struct stat st {};
    const bool same = fstatat(directory, taken.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                      isFound(st, target_.found, written_.byInode);
    int error = same ? injected(FileStep::publish, target_.directory->path + "/" + taken) : 0;
    if (same && !error) return 0;
    putBack();
    if (error) return refuse(refusal, error, FileStep::publish, "cannot replace " + path);
    refusal = {0, "will not replace " + path + ": written since this run read it"};
    return permissionDenied;
}

// The very file that this run wrote, linked under as by its descriptor, so that a file
// put under the temporary name meanwhile is not the one that is published. ENOENT where
// the process's descriptors cannot be reached so.
int Publication::linkOwnFile(const std::string& as) {
    if (linkOpenFileAt(fd_, target_.directory->fd, as.c_str())) return 0;
    return errno == ENOSYS ? ENOENT : errno;
}

// On a file system that keeps inode numbers: the file linked by its descriptor, onto the
// name where none may be replaced, else onto a name of its own that is then renamed
// over the name. The temporary name goes after, if it is still this run's file.
int Publication::publishOwnFile() {
    const int directory = target_.directory->fd;
    int error = 0;
    if (mustBeNew_) {
        error = linkOwnFile(publishAs_);
    } else {
        const std::string staging = stagingName(target_.name, claim_.slot);
        struct stat left {};
        if (fstatat(directory, staging.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(left.st_mode))
            unlinkat(directory, staging.c_str(), 0);  // a dead run's, in this run's slot
        error = linkOwnFile(staging);
        if (!error && renameat(directory, staging.c_str(), directory, publishAs_.c_str()) != 0) {
            error = errno;
            if (nameIsFile(directory, staging, fd_)) unlinkat(directory, staging.c_str(), 0);
        }
    }
    if (!error && nameIsFile(directory, tempName_, fd_)) unlinkat(directory, tempName_.c_str(), 0);
    return error;
}

int Publication::publish(FileRefusal& refusal) {
    const std::string& path = target_.path;
    const int directory = target_.directory->fd;
    // Forgotten first: should a signal come now, a temporary file that is left over is a
    // dead run's, which a later run removes, and never another run's of the same name.
    cleanup::forgetTempFile(tempSlot_);
    tempSlot_ = -1;
    int error = injected(FileStep::publish, path);
    if (!error && foreign_ && !mustBeNew_) {
        // Another workstation may publish the same name: the file found at the open
        // goes out of the name first, and only a file where none stands replaces it.
        if (target_.found.existed) {
            if (int failure = takeOut(refusal)) return failure;
        }
        mustBeNew_ = true;
    }
    bool done = false;
    if (!error && written_.byInode && fd_ >= 0) {
        error = publishOwnFile();
        done = error != ENOENT;
        struct stat own {};
        if (!done && fstat(fd_, &own) == 0 && own.st_nlink == 0) {
            // The file that this run wrote has no name left: another was put in its place.
            putBack();
            refusal = {0, "will not publish " + tempPath_ + ": not the file this run wrote"};
            return pathFileAccessError;
        }
        if (!done) error = 0;
    }
    if (!error && !done && mustBeNew_) {
        error = publishWithoutReplacing(publishAs_);
    } else if (!error && !done) {
        if (renameat(directory, tempName_.c_str(), directory, publishAs_.c_str()) != 0) {
            error = errno;
            if (error == EBUSY) {
                closeData();  // a share may not rename an open file
                error = renameat(directory, tempName_.c_str(), directory, publishAs_.c_str()) == 0
                            ? 0
                            : errno;
            }
        }
    }
    if (error) {
        putBack();  // while the name is free
    } else if (!taken_.empty()) {
        unlinkat(directory, taken_.c_str(), 0);  // replaced
        taken_.clear();
    }
    if (error == EEXIST && target_.replace) {
        // A file that came under the name as this run published its own.
        refusal = {0, "will not replace " + path + ": written since this run read it"};
        return permissionDenied;
    }
    if (error)
        return refuse(refusal, error, FileStep::publish,
                      (error == EEXIST ? "will not replace " : "cannot replace ") + path);
    published_ = true;
    tempPath_.clear();  // the name is free for the next run's
    return 0;
}

// ---- Check again ----

int Publication::checkAgain(FileRefusal& refusal) {
    HeldDirectory& directory = *target_.directory;
    const std::string& path = target_.path;
    if (int error = injected(FileStep::checkPublished, path))
        return refuse(refusal, error, FileStep::checkPublished, "cannot write " + path);
    // By path: the directory is still the one published in.
    if (!directory.stillAtItsPath()) {
        refusal = {0, "the directory " + directory.path + " was replaced while this run published " +
                          path};
        return pathFileAccessError;
    }
    // Through the held directory and by path: the file this run wrote, or none (taken
    // away at once, as the receiving system takes a transfer file).
    struct stat there {};
    const bool gone = fstatat(directory.fd, publishAs_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 &&
                      errno == ENOENT;
    if (!gone && (!isWrittenFile(directory.fd, publishAs_, written_) ||
                  (written_.byInode &&
                   !isWrittenFileAt(directory.path + "/" + publishAs_, written_)))) {
        // Never a success for a file that this run did not write.
        refusal = {0, path + " is not the file this run wrote"};
        return pathFileAccessError;
    }
    // A file that came meanwhile under another case of a name that was looked at: this
    // run's own goes again where it replaced nothing, so that no second file of the name
    // stands beside that one.
    if (lookedAt_) {
        for (const std::string& entry : namesLike(directory.fd, publishAs_)) {
            struct stat other {};
            if (entry == publishAs_ ||
                fstatat(directory.fd, entry.c_str(), &other, AT_SYMLINK_NOFOLLOW) != 0 ||
                other.st_size == 0)
                continue;
            if (mustBeNew_ && !gone && isWrittenFile(directory.fd, publishAs_, written_))
                unlinkat(directory.fd, publishAs_.c_str(), 0);
            refusal = {0, "will not replace " + path + ": written since this run read it"};
            return permissionDenied;
        }
    }
    // The claim ends once the file has its name.
    forgetCleanup();
    dropClaim(directory.fd, target_.name, claim_);
    return 0;
}

// ---- Sync the directory ----

int Publication::syncDirectory(FileRefusal& refusal) {
    HeldDirectory& directory = *target_.directory;
    int error = injected(FileStep::syncDirectory, directory.path);
    if (!error && directory.readable && fsync(directory.fd) != 0) {
        error = errno;
        if (error == EINVAL || error == EOPNOTSUPP) error = 0;  // nothing to sync
    }
    if (!error) return 0;
    // The file is under its name: the line says so, with the error, so that nobody
    // sends it again.
    refusal = {0, "published " + target_.path + ", but cannot sync " + directory.path + ": " +
                      std::strerror(error)};
    return failureFor(error, FileStep::syncDirectory);
}

int Publication::finish(FileRefusal& refusal) {
    int failure = sync(refusal);
    if (!failure) failure = check(refusal);
    if (!failure) failure = publish(refusal);
    if (!failure) failure = syncDirectory(refusal);
    if (!failure) failure = checkAgain(refusal);
    abandon();
    return failure;
}

// ---- Abandon ----

void Publication::abandon() {
    const int directory = target_.directory ? target_.directory->fd : -1;
    if (!published_ && !tempPath_.empty() && directory >= 0) {
        // Only this run's own file, in the directory that it was made in.
        bool mine = fd_ >= 0 ? nameIsFile(directory, tempName_, fd_) : tempIsMine();
        closeData();  // a share may not remove an open file
        if (mine) unlinkat(directory, tempName_.c_str(), 0);
    }
    closeData();
    tempPath_.clear();
    forgetCleanup();
    if (keepClaim_ && claim_.fd >= 0) {
        ::close(claim_.fd);
        claim_.fd = -1;
    }
    if (directory >= 0) dropClaim(directory, target_.name, claim_);
}

}  // namespace kel
