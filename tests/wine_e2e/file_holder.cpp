// Another program that holds a file open, as an editor or a reader of the exchange
// directory would:
//   file_holder SHARE FILE STOP
// opens FILE for reading, sharing none, read, read-write or read-write-delete (SHARE)
// with other programs, says "held" on standard output, and keeps it open until the file
// STOP exists (at most a minute). Exit status 0, or 1 when FILE would not open.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: file_holder none|read|read-write|read-write-delete FILE STOP\n");
        return 2;
    }
    DWORD share = 0;
    if (std::strcmp(argv[1], "read") == 0) share = FILE_SHARE_READ;
    if (std::strcmp(argv[1], "read-write") == 0) share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (std::strcmp(argv[1], "read-write-delete") == 0)
        share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = CreateFileA(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "file_holder: cannot open %s: error %lu\n", argv[2], GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (int i = 0; i < 3000 && GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(20);
    CloseHandle(file);
    return 0;
}
