#include "host/shared_directory.h"

namespace kel {

bool mayFollowLink(uid_t linkOwner, const struct stat& directory, uid_t runner) {
    const bool shared = (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
    return !shared || linkOwner == runner || linkOwner == directory.st_uid;
}

}  // namespace kel
