#include "host/posix/system_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdio>

namespace kel {

bool renameNoReplaceAt(int fromDirectory, const char* from, int toDirectory, const char* to) {
    return renameat2(fromDirectory, from, toDirectory, to, RENAME_NOREPLACE) == 0;
}

// /proc/self/fd reaches the very file open on fd, whatever name it has now.
bool linkOpenFileAt(int fd, int directory, const char* name) {
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, directory, name, AT_SYMLINK_FOLLOW) == 0;
}

timespec modifiedTimeOf(const struct stat& status) { return status.st_mtim; }
timespec changedTimeOf(const struct stat& status) { return status.st_ctim; }

}  // namespace kel
