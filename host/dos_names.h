// File names as the programs build them, onto host paths; and the host's refusals onto
// failure numbers.
#pragma once

#include <string>

namespace kel {

// The host path of a DOS name. A drive prefix is dropped; backslashes and slashes
// separate components; a name that starts with a separator starts at root, any other
// at base. Each component that does not exist under its exact name is matched without
// regard to ASCII case (the first match in byte order); one that matches nothing stays
// as the program built it. Bytes above 127 become their code page 437 characters in
// UTF-8.
std::string hostPathFor(const std::string& dosName, const std::string& root,
                        const std::string& base);

// What a refusal of the host (an errno value) is to the programs.
enum class FileStep {
    openRead, openWrite, create, read, write, flush, close, publish,
    syncDirectory,  // after the publishing rename
};
int failureFor(int error, FileStep step);

}  // namespace kel
