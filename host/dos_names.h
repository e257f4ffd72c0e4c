// File names as the programs build them, onto host paths (the failure numbers of the
// host's refusals come with it).
#pragma once

#include <string>

#include "host/file_failures.h"

namespace kel {

// The host path of a DOS name. A drive prefix is dropped; backslashes and slashes
// separate components; a name that starts with a separator starts at root, any other
// at base. Each component that does not exist under its exact name is matched without
// regard to ASCII case (the first match in byte order); one that matches nothing stays
// as the program built it. On POSIX hosts the match is made in the directory that the
// walk reaches, a link on the way followed only where the kernel's rule for links in
// shared directories would. Bytes above 127 become their code page 437 characters in
// UTF-8.
//
// On Windows the name is a Windows path already: separators become backslashes and
// bytes above 127 their code page 437 characters (in UTF-8), and the system resolves
// the rest, case and drive letter included. Only when root and base are given (the
// test host's scratch directory) is the drive dropped and the name placed below them.
std::string hostPathFor(const std::string& dosName, const std::string& root,
                        const std::string& base);

// For a diagnostic line: the absolute host path of the folder that a host path lies in,
// when nothing stands at the path itself; empty when something does, or when the folder
// cannot be told.
std::string folderOfMissing(const std::string& hostPath);

}  // namespace kel
