#include "host/posix/system_files.h"

#include <cerrno>

namespace kel {

// POSIX has no rename that refuses to replace: the caller links instead.
bool renameNoReplaceAt(int, const char*, int, const char*) {
    errno = ENOSYS;
    return false;
}

// Nor a way to reach an open file by its descriptor from a name.
bool linkOpenFileAt(int, int, const char*) {
    errno = ENOSYS;
    return false;
}

bool keepsInodeNumbers(int) { return false; }

// POSIX's locks belong to a process and go with any close of the file: none is taken.
bool lockFileNow(int, bool) { return true; }

timespec modifiedTimeOf(const struct stat& status) { return status.st_mtim; }
timespec changedTimeOf(const struct stat& status) { return status.st_ctim; }

}  // namespace kel
