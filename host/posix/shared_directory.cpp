#include "host/posix/shared_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/posix/system_files.h"
#include "host/posix/this_system.h"

namespace kel {
namespace {

// Every temporary file ends so, and its claim has a further suffix; no party looks for
// files named like this.
constexpr char suffix[] = ".being-written";
constexpr std::size_t suffixLength = sizeof suffix - 1;
constexpr char claimSuffix[] = ".being-written.claim";
constexpr std::size_t claimSuffixLength = sizeof claimSuffix - 1;
constexpr std::size_t hashLength = 16;
constexpr std::size_t slotLength = 2;  // ".1" to ".7"
// Before the suffix: a staging name's mark, and a taken file's (no longer than the
// claim's own suffix beyond the temporary one).
constexpr char stagingMark[] = "+";
constexpr char takenMark[] = "+old";
// A claim's record starts so; a file of that name that does not is no claim of ours.
constexpr char recordMagic[] = "flag-kvt claim\n";

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string hashOf(const std::string& name) {
    std::uint64_t hash = hashOn(hashStart, name.data(), name.size());
    static const char digits[] = "0123456789abcdef";
    std::string text(hashLength, '0');
    for (std::size_t i = hashLength; i-- > 0; hash >>= 4) text[i] = digits[hash & 15];
    return text;
}

// The entries of the directory, each given to look; nothing when it may not be read.
template <typename Look>
void forEachEntry(int directoryFd, Look look) {
    int fd = openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (dirent* entry = readdir(dir)) look(std::string(entry->d_name));
    closedir(dir);
}

}  // namespace


bool mayFollowLink(uid_t linkOwner, const struct stat& directory, uid_t runner) {
    const bool shared = (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
    return !shared || linkOwner == runner || linkOwner == directory.st_uid;
}

mode_t replacementMode(const struct stat* replaced, uid_t runner, mode_t newFileMode) {
    // A file with a second link may be another user's link to it, planted to choose the
    // mode of what this run writes.
    if (replaced && replaced->st_uid == runner && replaced->st_nlink == 1)
        return replaced->st_mode & 0777;
    return newFileMode & 0777;
}

bool isReadOnly(const struct stat& file) { return (file.st_mode & 0222) == 0; }

std::string folded(std::string name) {
    for (char& c : name) c = upper(c);
    return name;
}

bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

std::vector<std::string> namesLike(int directoryFd, const std::string& name) {
    std::vector<std::string> names;
    forEachEntry(directoryFd, [&](const std::string& entry) {
        if (sameNameIgnoringCase(entry, name)) names.push_back(entry);
    });
    std::sort(names.begin(), names.end());
    return names;
}


std::uint64_t hashOn(std::uint64_t hash, const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {  // 64-bit FNV-1a
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

namespace {

// Whether the regular file open on fd holds the bytes that file was written with.
bool holdsWrittenBytes(int fd, const WrittenFile& file) {
    std::uint64_t hash = hashStart;
    off_t size = 0;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        hash = hashOn(hash, buffer, static_cast<std::size_t>(got));
        size += got;
    }
    return size == file.size && hash == file.hash;
}

bool isWrittenFileOpen(int fd, const WrittenFile& file) {
    struct stat st {};
    if (fd < 0) return false;
    bool is = fstat(fd, &st) == 0 && statusIsWrittenFile(st, file) &&
              (file.byInode || holdsWrittenBytes(fd, file));
    ::close(fd);
    return is;
}

}  // namespace

bool statusIsWrittenFile(const struct stat& st, const WrittenFile& file) {
    if (!S_ISREG(st.st_mode) || st.st_size != file.size) return false;
    return !file.byInode || (st.st_dev == file.device && st.st_ino == file.inode &&
                             sameTime(modifiedTimeOf(st), file.modified));
}

bool isWrittenFile(int directoryFd, const std::string& name, const WrittenFile& file) {
    if (file.byInode) {
        struct stat st {};
        return fstatat(directoryFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               statusIsWrittenFile(st, file);
    }
    return isWrittenFileOpen(
        openat(directoryFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC), file);
}

bool isWrittenFileAt(const std::string& path, const WrittenFile& file) {
    if (file.byInode) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 && statusIsWrittenFile(st, file);
    }
    return isWrittenFileOpen(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC),
                             file);
}

bool nameIsFile(int directoryFd, const std::string& name, int fd) {
    struct stat open {
    }, named{};
    return fstat(fd, &open) == 0 &&
           fstatat(directoryFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

namespace {

// The part of every name of a file's run: a dot and the name in capitals, or as much
// of it as fits and a hash of the whole, then its slot.
std::string stemOf(const std::string& name, int slot) {
    // One name for every case of the letters, so that runs that find the same file under
    // names of different case meet at the same claim.
    const std::string folded = kel::folded(name);
    std::string stem;
    if (1 + folded.size() + slotLength + claimSuffixLength <= NAME_MAX) {
        stem = "." + folded;
    } else {
        // Too long: as much of the name as fits, then a hash of the whole name.
        std::size_t keep = NAME_MAX - 1 - 1 - hashLength - slotLength - claimSuffixLength;
        // Never half a UTF-8 character.
        while (keep > 0 && (static_cast<unsigned char>(folded[keep]) & 0xC0) == 0x80) --keep;
        stem = "." + folded.substr(0, keep) + "~" + hashOf(folded);
    }
    if (slot > 0) stem += "." + std::to_string(slot % 10);
    return stem;
}

bool endsWith(const std::string& name, const char* end, std::size_t length) {
    return name.size() > 1 + length && name[0] == '.' &&
           name.compare(name.size() - length, length, end) == 0;
}

}  // namespace

std::string temporaryName(const std::string& name, int slot) { return stemOf(name, slot) + suffix; }

std::string stagingName(const std::string& name, int slot) {
    return stemOf(name, slot) + stagingMark + suffix;
}

std::string takenName(const std::string& name, int slot) {
    return stemOf(name, slot) + takenMark + suffix;
}

std::string claimName(const std::string& name, int slot) {
    return stemOf(name, slot) + claimSuffix;
}

bool isTemporaryName(const std::string& name) { return endsWith(name, suffix, suffixLength); }

bool isClaimName(const std::string& name) {
    return endsWith(name, claimSuffix, claimSuffixLength);
}

std::string temporaryNameOfClaim(const std::string& claim) {
    return claim.substr(0, claim.size() - (claimSuffixLength - suffixLength));
}

// ---- Claims ----

namespace {

std::string valueOf(const std::string& record, const std::string& key) {
    std::size_t at = record.find("\n" + key + " ");
    if (at == std::string::npos) return {};
    at += key.size() + 2;
    return record.substr(at, record.find('\n', at) - at);
}

}  // namespace

ClaimOwner thisRun() {
    static const ClaimOwner owner = [] {
        ClaimOwner here;
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0) here.host = host;
        here.boot = bootIdentity();
        here.processes = processSpace();
        here.pid = static_cast<long>(getpid());
        here.started = processStart(here.pid);
        return here;
    }();
    ClaimOwner now = owner;
    if (now.pid != static_cast<long>(getpid())) {  // a child made since
        now.pid = static_cast<long>(getpid());
        now.started = processStart(now.pid);
    }
    return now;
}

namespace {

const ClaimOwner* claimingAs = nullptr;

ClaimOwner claimant() { return claimingAs ? *claimingAs : thisRun(); }

}  // namespace

void claimAs(const ClaimOwner* owner) { claimingAs = owner; }

std::string ownerRecord(const ClaimOwner& owner) {
    return std::string(recordMagic) + "host " + owner.host + "\nboot " + owner.boot +
           "\nprocesses " + owner.processes + "\npid " + std::to_string(owner.pid) +
           "\nstarted " + std::to_string(owner.started) + "\n";
}

ClaimJudgement judgeClaim(const std::string& record, std::time_t made, const ClaimOwner& here,
                          std::time_t now) {
    const std::string host = valueOf(record, "host"), boot = valueOf(record, "boot");
    const long pid = std::strtol(valueOf(record, "pid").c_str(), nullptr, 10);
    const bool whole = record.starts_with(recordMagic) && record.ends_with("\n") && pid > 0 &&
                       record.find("\nstarted ") != std::string::npos;
    if (!whole) {
        // Being written, or its run died before it wrote it (its run then had made no
        // temporary file yet).
        return now - made < claimRecordWait ? ClaimJudgement::foreign : ClaimJudgement::dead;
    }
    // The running system is told by its boot's id, whatever host name a run goes by;
    // its process by the pid, in the same space of pids, and when it started.
    if (!here.boot.empty() && boot == here.boot &&
        valueOf(record, "processes") == here.processes) {
        const unsigned long long started =
            std::strtoull(valueOf(record, "started").c_str(), nullptr, 10);
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return ClaimJudgement::dead;
        const unsigned long long running = processStart(pid);
        return running == 0 || started == 0 || running == started ? ClaimJudgement::alive
                                                                  : ClaimJudgement::dead;
    }
    // This workstation's, of an earlier boot.
    if (!host.empty() && host == here.host && !boot.empty() && !here.boot.empty() &&
        boot != here.boot)
        return ClaimJudgement::dead;
    return ClaimJudgement::foreign;
}

namespace {

// The record of the claim open on fd, as much of it as there is.
std::string recordOf(int fd) {
    std::string record;
    char buffer[512];
    for (;;) {
        ssize_t got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(record.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || record.size() > 4096) break;
        record.append(buffer, static_cast<std::size_t>(got));
    }
    return record;
}

bool sameEntry(int directoryFd, const std::string& name, const struct stat& was) {
    struct stat now {};
    return fstatat(directoryFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == was.st_dev && now.st_ino == was.st_ino && now.st_size == was.st_size &&
           sameTime(modifiedTimeOf(now), modifiedTimeOf(was));
}

// Takes the lock of a claim that this run has just made. Another run may be looking at
// it for a moment to see whether it is a dead run's; that run lets go at once. Where
// the file system keeps no such locks the claim stands on its record alone.
void lockNew(int fd) {
    for (int tries = 0; tries < 100; ++tries) {
        if (lockFileNow(fd, true) || (errno != EWOULDBLOCK && errno != EINTR)) return;
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

// What a claim of another run is to this one.
enum class Found {
    none,      // no claim there (any more)
    living,    // a living run's of this system, or another user's that may not be read
    foreign,   // another workstation's, passed over
    kept,      // a dead run's that cannot be removed (EPERM, EACCES), passed over
    notClaim,  // something else than a claim
    failed,    // cannot be looked at or removed: error
};
struct Judged {
    Found found = Found::none;
    int error = 0;
    std::string restored;  // the name that a file its dead run took out went back under
};

// The name of a slot's file beside its claim: the claim's stem, then mark and suffix.
std::string besideClaim(const std::string& claim, const char* mark) {
    const std::string temp = temporaryNameOfClaim(claim);
    return temp.substr(0, temp.size() - suffixLength) + mark + suffix;
}

// Removes the claim name of a dead run, whose record is record and status was: what it
// took out of its name back there first, then its temporary files, while the claim
// still keeps every other run out of the slot, then the claim itself, if it is still
// the one judged. A claim whose file cannot go back stays with it, passed over.
Judged clearDead(int directoryFd, const std::string& name, const std::string& record,
                 const struct stat& was) {
    Judged judged;
    const std::string taken = besideClaim(name, takenMark);
    std::string original = valueOf(record, "taken");
    if (record.find("\ntaken " + original + "\n") == std::string::npos)
        original.clear();  // its line cut short: where it was is unknown
    struct stat left {};
    if (fstatat(directoryFd, taken.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(left.st_mode)) {
        // Never removed while it cannot go back where it was.
        bool back = false;
        if (original.empty() || restoreTaken(directoryFd, taken, original, &back) != 0)
            return {Found::kept, 0, {}};
        if (back) judged.restored = original;
    }
    for (const std::string& file : {temporaryNameOfClaim(name), besideClaim(name, stagingMark)}) {
        if (!judged.error && fstatat(directoryFd, file.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(left.st_mode) && unlinkat(directoryFd, file.c_str(), 0) != 0 &&
            errno != ENOENT)
            judged.error = errno;
    }
    if (!judged.error && sameEntry(directoryFd, name, was) &&
        unlinkat(directoryFd, name.c_str(), 0) != 0 && errno != ENOENT)
        judged.error = errno;
    if (judged.error)
        judged.found =
            judged.error == EPERM || judged.error == EACCES ? Found::kept : Found::failed;
    return judged;
}

// Looks at the claim name and, with remove, removes it when its run is dead
// (clearDead).
Judged judgeAndClear(int directoryFd, const std::string& name, bool remove) {
    int fd = openat(directoryFd, name.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        if (errno == EACCES || errno == EPERM) return {Found::living, 0, {}};
        return errno == ELOOP ? Judged{Found::notClaim, 0, {}} : Judged{Found::failed, errno, {}};
    }
    struct stat st {};
    Judged judged;
    const bool looked = fstat(fd, &st) == 0;
    const int lookError = errno;
    const std::string record = looked ? recordOf(fd) : std::string();
    if (!looked) {
        judged = {Found::failed, lookError, {}};
    } else if (!S_ISREG(st.st_mode)) {
        judged.found = Found::notClaim;
    } else if (!record.empty() && !record.starts_with(recordMagic)) {
        judged.found = Found::notClaim;  // another program's file
    } else if (!record.empty() && judgeClaim(record, modifiedTimeOf(st).tv_sec, claimant(),
                                             std::time(nullptr)) == ClaimJudgement::foreign) {
        // Whatever its lock says: a lock that reaches this client from another (NFS)
        // is that workstation's business.
        judged.found = Found::foreign;
    } else if (!lockFileNow(fd, remove) &&
               (errno == EWOULDBLOCK || errno == EINTR)) {
        judged.found = Found::living;  // a living run of this workstation holds it
    } else {
        const std::string now = recordOf(fd);  // complete by now, if its run lives
        switch (judgeClaim(now, modifiedTimeOf(st).tv_sec, claimant(), std::time(nullptr))) {
            case ClaimJudgement::alive: judged.found = Found::living; break;
            case ClaimJudgement::foreign: judged.found = Found::foreign; break;
            case ClaimJudgement::dead:
                // A dead run's that is no longer at the name (replaced meanwhile) is
                // looked at again; without remove it holds nothing.
                if (remove && sameEntry(directoryFd, name, st))
                    judged = clearDead(directoryFd, name, now, st);
                break;
        }
    }
    ::close(fd);
    return judged;
}

// What stands in the other slots of the name than mine: a living run's claim of this
// system (any below mine, or any above it up to the first that is free), and whether
// another workstation's was seen.
bool anotherLivingClaim(int directoryFd, const std::string& name, int mine, bool& foreign) {
    for (int slot = 0; slot < claimSlots; ++slot) {
        if (slot == mine) continue;
        const Judged judged = judgeAndClear(directoryFd, claimName(name, slot), false);
        if (judged.found == Found::living) return true;
        if (judged.found == Found::foreign) foreign = true;
        struct stat st {};
        if (judged.found == Found::none && slot > mine &&
            fstatat(directoryFd, claimName(name, slot).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
    }
    return false;
}

}  // namespace

Claim takeClaim(int directoryFd, const std::string& name) {
    const std::string record = ownerRecord(claimant());
    bool foreign = false, restored = false;
    for (int slot = 0; slot < claimSlots; ++slot) {
        const std::string claim = claimName(name, slot);
        bool passOver = false;
        for (int attempt = 0; attempt < 10 && !passOver; ++attempt) {
            // The exclusive create is what every share keeps: one run alone makes it.
            int fd = openat(directoryFd, claim.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd >= 0) {
                lockNew(fd);
                // Readable by every user, so that each can judge whether its run lives.
                if (fchmod(fd, 0644) != 0) {
                    // A file system without modes: readable as it is.
                }
                Claim made{fd, slot, 0, record, false, false};
                bool written = ::write(fd, record.data(), record.size()) ==
                               static_cast<ssize_t>(record.size());
                // Every run announces its claim, then looks at the others: of two runs
                // of this system that claim at once, at least the later one sees the
                // earlier one.
                if (!written || anotherLivingClaim(directoryFd, name, slot, foreign)) {
                    int error = written ? EWOULDBLOCK : errno;
                    dropClaim(directoryFd, name, made);
                    return {-1, -1, error, {}, foreign, false};
                }
                made.foreignSeen = foreign;
                made.restored = restored;
                return made;
            }
            if (errno != EEXIST) return {-1, -1, errno, {}, foreign, false};
            const Judged judged = judgeAndClear(directoryFd, claim, true);
            if (!judged.restored.empty()) restored = true;
            switch (judged.found) {
                case Found::none: break;  // gone: made again
                case Found::living: return {-1, -1, EWOULDBLOCK, {}, foreign, false};
                case Found::foreign:
                    foreign = true;
                    passOver = true;
                    break;
                case Found::kept: passOver = true; break;  // a dead run's, kept
                case Found::notClaim: return {-1, -1, EEXIST, {}, foreign, false};
                case Found::failed: return {-1, -1, judged.error, {}, foreign, false};
            }
        }
        if (!passOver) return {-1, -1, EWOULDBLOCK, {}, foreign, false};
    }
    return {-1, -1, EWOULDBLOCK, {}, foreign, false};
}

bool stillClaimed(int directoryFd, const std::string& name, const Claim& claim) {
    if (claim.fd < 0) return false;
    struct stat mine {};
    if (fstat(claim.fd, &mine) != 0) return false;
    const std::string path = claimName(name, claim.slot);
    if (keepsInodeNumbers(directoryFd)) return nameIsFile(directoryFd, path, claim.fd);
    // A share: the record at the name is this run's, as long as it is.
    int fd = openat(directoryFd, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool same = !claim.record.empty() && recordOf(fd).starts_with(claim.record);
    ::close(fd);
    return same;
}

bool foreignClaimBeside(int directoryFd, const std::string& name, int mine) {
    for (int slot = 0; slot < claimSlots; ++slot) {
        if (slot != mine &&
            judgeAndClear(directoryFd, claimName(name, slot), false).found == Found::foreign)
            return true;
    }
    return false;
}

int noteTaken(const Claim& claim, const std::string& taken) {
    // A name holds no line end: FLG.PRM's lines and a command's words keep none that
    // could come into a record.
    if (claim.fd < 0 || taken.empty() || taken.find('\n') != std::string::npos) return EINVAL;
    const std::string line = "taken " + taken + "\n";
    ssize_t written = pwrite(claim.fd, line.data(), line.size(),
                             static_cast<off_t>(claim.record.size()));
    if (written < 0) return errno;
    if (written != static_cast<ssize_t>(line.size())) return ENOSPC;
    if (fdatasync(claim.fd) == 0 || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
        return 0;  // a file system with nothing to sync
    return errno;
}

void dropClaim(int directoryFd, const std::string& name, Claim& claim) {
    if (claim.fd < 0) return;
    const bool mine = stillClaimed(directoryFd, name, claim);
    // Closed first: a share may not remove a file that is open. FUSE lets go of a closed
    // file a moment after the close returns, and SMB refuses the removal until then.
    ::close(claim.fd);
    claim.fd = -1;
    if (!mine) return;
    const std::string path = claimName(name, claim.slot);
    for (int tries = 0; tries < 50; ++tries) {
        if (unlinkat(directoryFd, path.c_str(), 0) == 0 || errno != EBUSY) return;
        timespec pause{0, 2000000};
        nanosleep(&pause, nullptr);
    }
}

namespace {

// A file system that has no rename of its own that will not replace, or no links.
bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM ||
           error == EMLINK || error == EXDEV;
}

// The name to taken by an exclusive create of an empty file, which the rename then
// replaces, and only that; a file that comes under the name meanwhile is not replaced.
int placeholderRename(int directory, const std::string& from, const std::string& to,
                      const std::function<void()>& letGo) {
    int placeholder =
        openat(directory, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (placeholder < 0) return errno;
    struct stat made {};
    fstat(placeholder, &made);
    ::close(placeholder);
    if (letGo) letGo();  // a share may not rename an open file
    struct stat now {};
    int error = 0;
    if (fstatat(directory, to.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_size != 0 ||
        now.st_ino != made.st_ino)
        return EEXIST;  // no longer this run's empty file
    if (renameat(directory, from.c_str(), directory, to.c_str()) != 0) {
        error = errno;
        if (fstatat(directory, to.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_size == 0 &&
            now.st_ino == made.st_ino)
            unlinkat(directory, to.c_str(), 0);  // this run's empty file goes again
    }
    return error;
}

}  // namespace

int renameWithoutReplacing(int directory, const std::string& from, const std::string& to,
                           const std::function<void()>& letGo) {
    if (renameNoReplaceAt(directory, from.c_str(), directory, to.c_str()))
        return 0;
    if (errno == EBUSY && letGo) {
        letGo();
        if (renameNoReplaceAt(directory, from.c_str(), directory, to.c_str()))
            return 0;
    }
    if (!unsupported(errno)) return errno;
    // Without the flag: a second link, then the first one dropped.
    if (linkat(directory, from.c_str(), directory, to.c_str(), 0) == 0) {
        if (unlinkat(directory, from.c_str(), 0) != 0 && errno == EBUSY && letGo) {
            letGo();
            unlinkat(directory, from.c_str(), 0);
        }
        return 0;
    }
    if (!unsupported(errno)) return errno;
    return placeholderRename(directory, from, to, letGo);
}

int restoreTaken(int directoryFd, const std::string& taken, const std::string& name,
                 bool* wentBack) {
    struct stat st {};
    const bool occupied = fstatat(directoryFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
                          !namesLike(directoryFd, name).empty();
    int error = occupied ? EEXIST : renameWithoutReplacing(directoryFd, taken, name);
    if (wentBack) *wentBack = error == 0;
    if (error == EEXIST) error = unlinkat(directoryFd, taken.c_str(), 0) == 0 ? 0 : errno;
    return error == ENOENT ? 0 : error;
}

std::vector<std::string> removeDeadClaims(int directoryFd, const std::string& keep) {
    std::vector<std::string> claims, restored;
    forEachEntry(directoryFd, [&](const std::string& entry) {
        if (entry != keep && isClaimName(entry)) claims.push_back(entry);
    });
    for (const std::string& claim : claims) {
        Judged judged = judgeAndClear(directoryFd, claim, true);
        if (!judged.restored.empty()) restored.push_back(std::move(judged.restored));
    }
    return restored;
}

}  // namespace kel
