// The program's arguments as the command tail takes them: from the locale's charset
// into code page 437, as typed keys are, so that a name typed with letters beyond ASCII
// finds the same file as on the Windows console.
#pragma once

#include <string>
#include <vector>

namespace kel {

// Each argument's characters as code page 437 codes: in UTF-8, each character its code
// (a byte that begins no valid character stays as it is, as a typed key does); in a
// single-byte charset, each byte as its character there. A character that code page 437
// lacks becomes "?", as the Windows console's command line gives it. ASCII stays as it
// is.
std::vector<std::string> argumentsInCp437(const std::vector<std::string>& arguments,
                                          const std::string& charset);

}  // namespace kel
