/*
 * Chooses a failure number from the errno value first, looking at the step only where the same
 * error means different things. Errors not settled there fall to a default for the step.
 */
#include "host/file_failures.h"

#include <cerrno>

#include "common/failure.h"

namespace kel {

int failureFor(int error, FileStep step) {
    switch (error) {
        // A missing name means the file itself when reading, but the way to it when creating; at
        // later steps it ends as deviceIoError.
        case ENOENT:
            if (step == FileStep::openRead) return fileNotFound;
            if (step == FileStep::openWrite || step == FileStep::create) return pathNotFound;
            break;
        case ENOTDIR: return pathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR: return pathFileAccessError;
        case EROFS:
        case EBUSY:
        case ETXTBSY: return permissionDenied;
#if defined(EWOULDBLOCK) && EWOULDBLOCK != EBUSY
        case EWOULDBLOCK: return permissionDenied;  // held by another process
#endif
        case EMFILE:
        case ENFILE: return tooManyFiles;
        case ENOSPC:
#ifdef EDQUOT  // not on Windows
        case EDQUOT:
#endif
            // With no room to begin a file the programs see too many files; once data is being
            // written, a full disk.
            if (step == FileStep::create || step == FileStep::openWrite) return tooManyFiles;
            return diskFull;
        // The file system took fewer bytes than it was given: a file-size limit.
        case EFBIG: return diskFull;
        case EIO: return deviceIoError;
        default: break;
    }
    switch (step) {
        case FileStep::openRead: return fileNotFound;
        case FileStep::openWrite:
        case FileStep::create: return tooManyFiles;
        default: return deviceIoError;
    }
}

}  // namespace kel
