#include "host/posix/search_only.h"

#include <fcntl.h>

#include <cerrno>

namespace kel {

int openSearchOnlyAt(int at, const char* name) {
#ifdef O_SEARCH
    return openat(at, name, O_SEARCH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
#else
    // Without O_SEARCH a directory that may not be read cannot be held at all.
    (void)at;
    (void)name;
    errno = EACCES;
    return -1;
#endif
}

}  // namespace kel
