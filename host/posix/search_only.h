// A directory opened only to be reached through: one that may be searched but not read
// (a drop box), or one that is there but will not be listed (a server on an SMB share
// mounted through FUSE). Each system gives its own form; POSIX's is O_SEARCH where the
// system has it.
#pragma once

namespace kel {

// The directory name in the directory open on at, never through a link; -1 with errno
// where it cannot be opened so.
int openSearchOnlyAt(int at, const char* name);

}  // namespace kel
