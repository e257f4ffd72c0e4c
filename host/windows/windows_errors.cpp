#include "host/windows/windows_errors.h"

#include <windows.h>

#include <cerrno>

#include "common/failure.h"

namespace kel {
namespace {

// The errno of the same meaning; 0 for none.
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return ENOENT;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_ACCESS_DENIED: return EACCES;
        // The file is held by another process, or the disk is write-protected.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE: return EBUSY;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_GEN_FAILURE:
        case ERROR_IO_DEVICE: return EIO;
        default: return 0;
    }
}

}  // namespace

int windowsFailure(std::uint32_t error, FileStep step) {
    switch (error) {
        case ERROR_NOT_READY: return diskNotReady;
        case ERROR_CRC:
        case ERROR_SECTOR_NOT_FOUND:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_SEEK: return diskMediaError;
        default: return failureFor(errnoOf(error), step);
    }
}

}  // namespace kel
