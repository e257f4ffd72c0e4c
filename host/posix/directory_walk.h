// The way to a directory, walked one component at a time from a directory held open,
// never following a link except where the kernel's rule for links in shared directories
// would (mayFollowLink), whatever the kernel's own setting: so that no link on the way,
// planted by another user in a shared directory, chooses where a file is read or written.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace kel {

class DirectoryWalk {
public:
    // Starts at the directory open on start (AT_FDCWD: the current directory), which
    // stays the caller's; text is its path in the walk's words ("" for the current one).
    explicit DirectoryWalk(int start = AT_FDCWD, std::string text = "");
    ~DirectoryWalk();
    DirectoryWalk(const DirectoryWalk&) = delete;
    DirectoryWalk& operator=(const DirectoryWalk&) = delete;

    // Along path, component by component; from the root where it starts with a slash.
    // An empty path reaches the start.
    bool walk(const std::string& path);
    // Into the entry name of the directory reached. A link there is followed where the
    // rule allows it, its target walked as a path from the link's directory; at most 40
    // links in all, as the kernel allows. False where the walk cannot go on: error()
    // tells why, or refusedLink() names the link that the rule does not follow; a
    // walk that has failed goes no further.
    bool enter(const std::string& name);

    // The directory reached: its descriptor (the walk's until released), whether it is
    // open for reading (to be listed and synced) or only to be reached through (one that
    // may be searched but not read), its status, and its path as walked.
    int fd() const { return fd_; }
    bool readable() const { return readable_; }
    const struct stat& status() const { return status_; }
    const std::string& path() const { return text_; }
    // Hands the descriptor of the directory reached over to the caller.
    int release();

    int error() const { return error_; }
    const std::string& refusedLink() const { return refusedLink_; }

private:
    bool fail(int error);
    // Holds the start, where nothing is held yet.
    bool begin();
    // Holds fd, opened on the directory at text, in the place of the one held.
    bool hold(int fd, bool readable, std::string text);
    bool follow(const std::string& name, const struct stat& link);

    int start_;
    int fd_ = -1;
    bool readable_ = false;
    struct stat status_ {};
    std::string text_;
    int links_ = 0;
    int error_ = 0;
    std::string refusedLink_;
};

}  // namespace kel
