#include "host/windows/file_look.h"

namespace kel {

bool lookThrough(HANDLE file, FileLook& look, DWORD* attributes) {
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
        return false;
    look = {true, standard.EndOfFile.QuadPart, basic.CreationTime.QuadPart,
            basic.LastWriteTime.QuadPart, basic.ChangeTime.QuadPart};
    if (attributes) *attributes = basic.FileAttributes;
    return true;
}

DWORD lookAt(const std::wstring& path, FileLook& look) {
    HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return error;
        look = {};
        return 0;
    }
    DWORD error = lookThrough(file, look) ? 0 : GetLastError();
    CloseHandle(file);
    return error;
}

bool writtenSince(const FileLook& looked, const FileLook& now) {
    return now.existed && now.size > 0 && !(now == looked);
}

}  // namespace kel
