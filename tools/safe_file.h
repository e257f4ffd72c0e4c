// Reading a whole file, and writing one so that it appears only complete: under a
// temporary dot-name in the same directory, synced, then renamed into place. A
// temporary file never outlives a failed write or a signal that ends the tool.
// Each operation returns an empty text on success, else the reason.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace kel::tools {

std::string readWholeFile(const std::string& path, std::string& bytes, struct stat* info = nullptr);

// The permission bits an ordinary new file gets: 0666 less the umask.
mode_t newFileMode();

// Writes bytes as path with the given permission bits. A name that is a symbolic link
// is written through to the link's target. Without replace, an existing file of that
// name is refused and left as it is.
std::string writeFileAtomically(const std::string& path, std::string_view bytes, mode_t mode, bool replace);

// Moves the file from into the directory toDir under its name; when that name is taken
// there, under name.1, name.2 and so on: nothing in toDir is replaced. The path it
// now has goes to movedTo.
std::string moveWithoutReplacing(const std::string& from, const std::string& toDir, const std::string& name,
                                 std::string& movedTo);

}  // namespace kel::tools
