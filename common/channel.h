// An open channel: the file it stands on, its mode and its block buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/host.h"
#include "common/runtime.h"

namespace kel {

struct Channel {
    OpenMode mode = OpenMode::read;
    int handle = -1;
    Text name;  // the name as opened, folded for the already-open check
    Text path;  // the name as the program built it, for the diagnostic line
    std::vector<char> buffer;
    std::size_t count = 0;     // read: valid bytes in the buffer
    std::size_t position = 0;  // read: next unread byte; write: bytes waiting
    bool moreData = true;
    std::int64_t offset = 0;  // read: where in the file the buffer's bytes end
    bool verbatim = false;    // read: the last line read is its bytes as they stand
};

}  // namespace kel
