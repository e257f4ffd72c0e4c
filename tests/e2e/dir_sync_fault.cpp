// Preloaded into a real program by an end-to-end test: every fsync of a directory fails
// with EIO, as on a disk that fails just after a file has been renamed into place. Every
// other fsync is the C library's own.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>

extern "C" int fsync(int fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    using Fsync = int (*)(int);
    static const Fsync next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    return next ? next(fd) : 0;
}
