/*
 * Sorts Windows error codes into failure numbers in two stages: windowsFailure picks out drive and
 * medium errors itself, and the rest pass through errnoOf to failureFor together with the step.
 * windowsErrorText separately turns a code into readable words.
 */
#include "host/windows/windows_errors.h"

#include <windows.h>

#include <cerrno>
#include <cwctype>

#include "common/failure.h"
#include "host/windows/wide_text.h"

namespace kel {
namespace {

// The errno of the same meaning; 0 for none.
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return ENOENT;
        // A missing directory, drive or share gives ENOTDIR, which keeps it apart from the missing
        // file's ENOENT.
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
        // For example, ERROR_SHARING_VIOLATION becomes EBUSY here, while a code without a
        // counterpart reaches failureFor as 0.
        default: return failureFor(errnoOf(error), step);
    }
}

std::string windowsErrorText(std::uint32_t error) {
    wchar_t* words = nullptr;
    // Inserts are ignored because no arguments are passed for placeholders such as %1 in a system
    // message.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<LPWSTR>(&words), 0, nullptr);
    std::wstring text = length > 0 && words ? std::wstring(words, length) : std::wstring();
    // The system allocated this buffer, so it is freed here, after text has its own copy.
    if (words) LocalFree(words);
    while (!text.empty() && std::iswspace(text.back())) text.pop_back();
    // Tested after the trimming, so a message of nothing but white space also falls back to the
    // number.
    if (text.empty()) return "error " + std::to_string(error);
    return narrowed(text);
}

}  // namespace kel
