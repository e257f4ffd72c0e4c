// The whole-file helpers of the stand-ins for a caller that holds no HostFiles: each
// reaches its file through one of its own. The helpers themselves are each host's own
// (host/posix/files.cpp, host/windows/files.cpp).
#include "host/files.h"

namespace kel {

bool readWholeFile(const std::string& path, std::string& bytes, FileRefusal& refusal,
                   struct stat* info) {
    HostFiles files;
    return readWholeFile(files, path, bytes, refusal, info);
}

bool writeWholeFile(const std::string& path, std::string_view bytes, const WriteChoices& choices,
                    FileRefusal& refusal) {
    HostFiles files;
    return writeWholeFile(files, path, bytes, choices, refusal);
}

bool moveWithoutReplacing(const std::string& from, const std::string& to, FileRefusal& refusal) {
    HostFiles files;
    return moveWithoutReplacing(files, from, to, refusal);
}

}  // namespace kel
