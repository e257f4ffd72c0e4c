#include "host/posix/shared_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

namespace kel {
namespace {

// Every temporary file ends so; no party looks for files named like this.
constexpr char suffix[] = ".being-written";
constexpr std::size_t suffixLength = sizeof suffix - 1;
constexpr std::size_t hashLength = 16;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string hashOf(const std::string& name) {
    std::uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static const char digits[] = "0123456789abcdef";
    std::string text(hashLength, '0');
    for (std::size_t i = hashLength; i-- > 0; hash >>= 4) text[i] = digits[hash & 15];
    return text;
}

// Removes the temporary file name when no living run holds it. 0 when it is gone (or
// was never there); EWOULDBLOCK when a living run holds it, or when it is another
// user's that this run may not open to see; EEXIST when something else than a
// temporary file stands there; else why it cannot be looked at or removed.
int removeIfDead(int directoryFd, const std::string& name) {
    int fd = openat(directoryFd, name.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return 0;
        // A file of another user's run, of a mode that keeps others out: held, as far
        // as this run can tell.
        if (errno == EACCES || errno == EPERM) return EWOULDBLOCK;
        return errno == ELOOP ? EEXIST : errno;
    }
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = EEXIST;
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EINTR ? EWOULDBLOCK : errno;
    } else if (nameIsFile(directoryFd, name, fd) && unlinkat(directoryFd, name.c_str(), 0) != 0 &&
               errno != ENOENT) {
        // Its lock is free, so its run is dead; removed while this run holds the lock,
        // so that no other run takes it for its own meanwhile.
        error = errno;
    }
    ::close(fd);
    return error;
}

// Takes the lock of a file that this run has just created. Another run may be looking
// at it for a moment to see whether it is a dead run's; that run lets go at once.
bool lockNew(int fd) {
    for (int tries = 0; tries < 100; ++tries) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return false;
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

bool nameIsFile(int directoryFd, const std::string& name, int fd) {
    struct stat open {
    }, named{};
    return fstat(fd, &open) == 0 &&
           fstatat(directoryFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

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

std::string temporaryName(const std::string& name) {
    // One name for every case of the letters, so that runs that find the same file under
    // names of different case take the same lock.
    std::string folded = name;
    for (char& c : folded) c = upper(c);
    if (1 + folded.size() + suffixLength <= NAME_MAX) return "." + folded + suffix;
    // Too long: as much of the name as fits, then a hash of the whole name.
    std::size_t keep = NAME_MAX - 1 - 1 - hashLength - suffixLength;
    // Never half a UTF-8 character.
    while (keep > 0 && (static_cast<unsigned char>(folded[keep]) & 0xC0) == 0x80) --keep;
    return "." + folded.substr(0, keep) + "~" + hashOf(folded) + suffix;
}

bool isTemporaryName(const std::string& name) {
    return name.size() > 1 + suffixLength && name[0] == '.' &&
           name.compare(name.size() - suffixLength, suffixLength, suffix) == 0;
}

HeldTemporary holdTemporary(int directoryFd, const std::string& name, mode_t mode) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        int fd = openat(directoryFd, name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST) return {-1, errno};
            // Another run's: taken away when that run is dead, else left to it.
            if (int error = removeIfDead(directoryFd, name)) return {-1, error};
            continue;
        }
        if (lockNew(fd) && nameIsFile(directoryFd, name, fd)) {
            // Readable as the file will be, so that other runs can test its lock.
            if (fchmod(fd, mode & 0777) != 0) {
                // Only others' test of the lock needs it; the file is written all the same.
            }
            return {fd, 0};
        }
        // Taken for a dead run's and removed by another run meanwhile: once more.
        ::close(fd);
    }
    return {-1, EWOULDBLOCK};
}

void removeDeadTemporaries(int directoryFd, const std::string& keep) {
    std::vector<std::string> dead;
    forEachEntry(directoryFd, [&](const std::string& name) {
        if (name != keep && isTemporaryName(name)) dead.push_back(name);
    });
    for (const std::string& name : dead) removeIfDead(directoryFd, name);
}

}  // namespace kel
