// What writing a file takes where other users write too: which links are written
// through, and which permission bits a replaced file passes on.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace kel {

// The kernel's rule for links in shared directories: a link is followed only when it
// belongs to the runner, or to the owner of the directory that holds it, or that
// directory is not both sticky and world-writable.
bool mayFollowLink(uid_t linkOwner, const struct stat& directory, uid_t runner);

// The permission bits of a file written over replaced (nullptr: over nothing): those of
// the replaced file when it belongs to the runner, else those of an ordinary new file;
// never setuid, setgid or sticky.
mode_t replacementMode(const struct stat* replaced, uid_t runner, mode_t newFileMode);

}  // namespace kel
