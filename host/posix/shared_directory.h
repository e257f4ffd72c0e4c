// What writing a file takes where other users and other runs write too: which links are
// followed, which permission bits a replaced file passes on, which entries of a
// directory a name maps to, and the temporary file that a run writes under, whose lock
// tells a living writer's from a dead one's. The directories are open descriptors, so
// that a directory renamed away meanwhile is still the one written in.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace kel {

// The kernel's rule for links in shared directories: a link is followed only when it
// belongs to the runner, or to the owner of the directory that holds it, or that
// directory is not both sticky and world-writable.
bool mayFollowLink(uid_t linkOwner, const struct stat& directory, uid_t runner);

// The permission bits of a file written over replaced (nullptr: over nothing): those of
// the replaced file when it belongs to the runner and has no other link, else those of
// an ordinary new file; never setuid, setgid or sticky.
mode_t replacementMode(const struct stat* replaced, uid_t runner, mode_t newFileMode);

// Whether the entry name of the directory open on directoryFd stands for the file open on
// fd (the entry itself, not a link's target).
bool nameIsFile(int directoryFd, const std::string& name, int fd);

// Whether two names are the same without regard to ASCII case.
bool sameNameIgnoringCase(const std::string& a, const std::string& b);
// The entries of the directory open on directoryFd that are name without regard to ASCII
// case, in byte order; none when the directory may not be read.
std::vector<std::string> namesLike(int directoryFd, const std::string& name);

// The name that a file of the given name is written under until it is published: a
// dot-file that no party picks up, never ending in .R, the same for every run and for
// every case of the name's letters, and within the host's limit on names whenever the
// name itself is (a long name is shortened and a hash of it put in).
std::string temporaryName(const std::string& name);
// Whether a name is one that temporaryName gives.
bool isTemporaryName(const std::string& name);

// A temporary file held by this run: open for writing, and locked until fd is closed.
struct HeldTemporary {
    int fd = -1;
    // Why there is none: EWOULDBLOCK when a living run holds it, or another user's run
    // whose file this run may not look at.
    int error = 0;
};

// Creates the temporary file name in the directory open on directoryFd, with the
// permission bits mode, and takes its lock. A file there that a living run holds is
// left alone and gives EWOULDBLOCK; one that no living run holds (its run died) is
// removed first.
HeldTemporary holdTemporary(int directoryFd, const std::string& name, mode_t mode);

// Removes the temporary files in the directory open on directoryFd that no living run
// holds, except keep. Nothing that another run holds is touched; what cannot be removed
// stays.
void removeDeadTemporaries(int directoryFd, const std::string& keep);

}  // namespace kel
