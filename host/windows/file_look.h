// What a look at a file's name found, so that a run that writes the file can tell a
// file that another program wrote there since from the one that it saw.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace kel {

// A file (its size, and when it was made, last written and last changed, as the file
// system or a share's server gives them) or none. The file index is not part of it: a
// network share need not keep one.
struct FileLook {
    bool existed = false;
    std::int64_t size = 0;
    std::int64_t created = 0;  // the times in the system's 100 ns steps
    std::int64_t written = 0;
    std::int64_t changed = 0;
    bool operator==(const FileLook&) const = default;
};

// The file behind an open handle (which needs the right to read its attributes); its
// attributes, when wanted, beside. False, with the system's error set, when it will not
// tell.
bool lookThrough(HANDLE file, FileLook& look, DWORD* attributes = nullptr);

// What stands at path now, without opening it for its data, so that no program's
// sharing keeps the look out: 0 with look set (a name that nothing stands at is a look
// too), or the system's error.
DWORD lookAt(const std::wstring& path, FileLook& look);

// Whether what stands at a name now is a file with content that the look did not see.
// An empty file is nobody's work: one that came since may be written over.
bool writtenSince(const FileLook& looked, const FileLook& now);

}  // namespace kel
