#include "host/posix/search_only.h"

#include <fcntl.h>

namespace kel {

// O_PATH holds a directory that may be searched but not read, without opening it.
int openSearchOnlyAt(int at, const char* name) {
    return openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace kel
