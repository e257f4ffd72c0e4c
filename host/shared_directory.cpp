/*
 * Answers both questions from ownership and mode bits the caller has already read, without
 * touching the file system.
 */
#include "host/shared_directory.h"

namespace kel {

bool mayFollowLink(uid_t linkOwner, const struct stat& directory, uid_t runner) {
    const bool shared = (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
    return !shared || linkOwner == runner || linkOwner == directory.st_uid;
}

mode_t replacementMode(const struct stat* replaced, uid_t runner, mode_t newFileMode) {
    // The mask 0777 drops setuid, setgid and sticky.
    if (replaced && replaced->st_uid == runner) return replaced->st_mode & 0777;
    return newFileMode & 0777;
}

}  // namespace kel
