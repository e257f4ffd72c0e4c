#include "host/posix/directory_walk.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "host/posix/search_only.h"
#include "host/posix/shared_directory.h"

namespace kel {
namespace {

// As many links as the kernel follows in one name.
constexpr int maxLinks = 40;

std::string joined(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// The directory name in the one open on at, never through a link: for reading where it
// may be read, else only to be reached through. -1 with errno where it cannot be opened.
int openDirectoryAt(int at, const char* name, bool& readable) {
    readable = true;
    int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != EACCES) {
        // A directory that is there but cannot be listed, as a server on an SMB share
        // mounted through FUSE may be (its shares are reached, never listed), is reached
        // through as a drop box is.
        int error = errno;
        struct stat st {};
        if (error != ENOENT || fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode)) {
            errno = error;
            return -1;
        }
    }
    readable = false;
    return openSearchOnlyAt(at, name);
}

}  // namespace

DirectoryWalk::DirectoryWalk(int start, std::string text)
    : start_(start), text_(std::move(text)) {}

DirectoryWalk::~DirectoryWalk() {
    if (fd_ >= 0) ::close(fd_);
}

int DirectoryWalk::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

bool DirectoryWalk::fail(int error) {
    error_ = error;
    return false;
}

bool DirectoryWalk::begin() {
    if (error_ || !refusedLink_.empty()) return false;
    if (fd_ >= 0) return true;
    bool readable = false;
    int fd = openDirectoryAt(start_, ".", readable);
    if (fd < 0) return fail(errno);
    return hold(fd, readable, text_);
}

bool DirectoryWalk::hold(int fd, bool readable, std::string text) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    readable_ = readable;
    status_ = st;
    text_ = std::move(text);
    return true;
}

bool DirectoryWalk::walk(const std::string& path) {
    if (error_ || !refusedLink_.empty()) return false;
    if (!path.empty() && path[0] == '/') {
        bool readable = false;
        int fd = openDirectoryAt(AT_FDCWD, "/", readable);
        if (fd < 0) return fail(errno);
        if (!hold(fd, readable, "/")) return false;
    } else if (!begin()) {
        return false;
    }
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        if (end > at && !enter(path.substr(at, end - at))) return false;
        at = end + 1;
    }
    return true;
}

bool DirectoryWalk::enter(const std::string& name) {
    if (!begin()) return false;
    if (name == ".") {  // the directory held, in the path's own words
        text_ = joined(text_, name);
        return true;
    }
    // An entry that turns from a directory into something else and back while it is
    // looked at is looked at again, a few times.
    for (int tries = 0; tries < 4; ++tries) {
        bool readable = false;
        int fd = openDirectoryAt(fd_, name.c_str(), readable);
        if (fd >= 0) return hold(fd, readable, joined(text_, name));
        if (errno != ENOTDIR && errno != ELOOP) return fail(errno);
        // Not a directory, or a link, which the open does not follow.
        struct stat st {};
        if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(errno);
        if (S_ISLNK(st.st_mode)) return follow(name, st);
        if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
    }
    return fail(ENOTDIR);
}

bool DirectoryWalk::follow(const std::string& name, const struct stat& link) {
    // Whatever the kernel's own setting, a link in a shared directory is followed only as
    // its rule for such directories allows.
    if (!mayFollowLink(link.st_uid, status_, geteuid())) {
        refusedLink_ = joined(text_, name);
        return false;
    }
    if (++links_ > maxLinks) return fail(ELOOP);
    char target[PATH_MAX];
    ssize_t length = readlinkat(fd_, name.c_str(), target, sizeof target);
    if (length < 0) return fail(errno);
    if (static_cast<std::size_t>(length) == sizeof target) return fail(ENAMETOOLONG);
    return walk(std::string(target, static_cast<std::size_t>(length)));
}

}  // namespace kel
