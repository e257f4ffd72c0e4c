#include "host/posix/system_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/vfs.h>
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

bool keepsInodeNumbers(int directoryFd) {
    struct statfs fs {};
    if (fstatfs(directoryFd, &fs) != 0) return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x65735546:  // FUSE: sshfs, smbnetfs
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x01021997:  // 9P
            return false;
        default: return true;
    }
}

bool lockFileNow(int fd, bool exclusive) {
    return flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

timespec modifiedTimeOf(const struct stat& status) { return status.st_mtim; }
timespec changedTimeOf(const struct stat& status) { return status.st_ctim; }

}  // namespace kel
