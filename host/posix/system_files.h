// The file calls where a system can do better than POSIX: a rename that will not replace,
// a link of a file still open by its descriptor, and the nanoseconds of a file's times.
// Each system gives its own forms; POSIX's say where it has none.
#pragma once

#include <sys/stat.h>

#include <ctime>

namespace kel {

// Renames from in fromDirectory to to in toDirectory only where no file has that name;
// false with errno set: EEXIST when one has, EINVAL or ENOSYS where the system or the
// file system has no such rename.
bool renameNoReplaceAt(int fromDirectory, const char* from, int toDirectory, const char* to);

// Links the file open on fd into directory as name, never replacing one there; false with
// errno set (ENOSYS where the system cannot reach an open file by its descriptor).
bool linkOpenFileAt(int fd, int directory, const char* name);

// Whether the file system of the directory open on directoryFd keeps a file's inode
// number across a link and a rename, as local file systems do; a network share (FUSE's
// sshfs and smbnetfs, SMB, 9P) need not. Where the system cannot tell, false: a file is
// then told by its size and its bytes.
bool keepsInodeNumbers(int directoryFd);

// Takes a lock of the file open on fd, exclusive or shared, that the system drops when
// the process ends; false with errno EWOULDBLOCK where another process holds one that
// stands in the way. Where the system has no such lock, true: a claim then stands on its
// record alone.
bool lockFileNow(int fd, bool exclusive);

// When the file was last written, and when its status last changed.
timespec modifiedTimeOf(const struct stat& status);
timespec changedTimeOf(const struct stat& status);

// Whether two times are the same to the nanosecond.
inline bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace kel
