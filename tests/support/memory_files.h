// Files kept in memory, for the fuzzers, whose inputs run many thousand times a second:
// the program meets the same blocks, the same publishing at the close and the same
// failure for a file that is not there, but no system call is made. The files stand
// under the names exactly as the program builds them ("TFC\&KE42"); nothing maps a
// name onto another (case, drive, separators), and no directory, link or lock is
// modelled: those rules are the host's own and are tested on the real file system.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/host.h"

namespace kel::test {

class MemoryFiles {
public:
    // The file of this name, put in place whole; nullptr where there is none.
    void put(const std::string& name, const std::string& bytes);
    const std::string* find(const std::string& name) const;
    std::vector<std::string> names() const;
    // The names of the files open for writing: what a run that ended would leave behind
    // as temporary files.
    std::vector<std::string> unpublished() const;

    // As the host's file operations. A file opened for reading is read as it was at the
    // open, whatever replaces it later; one opened for writing appears at its close.
    int open(const std::string& name, OpenMode mode, int& handle);
    int read(int handle, char* buffer, std::size_t max, std::size_t& got);
    int write(int handle, const char* bytes, std::size_t count);
    int size(int handle, std::int64_t& size);
    int identity(int handle, FileIdentity& identity);
    int close(int handle);
    void discard(int handle);
    void discardAll();

private:
    struct File {
        std::shared_ptr<const std::string> bytes;
        std::uint64_t serial = 0;  // a new one for every file put or published
    };
    struct Open {
        bool used = false;
        OpenMode mode = OpenMode::read;
        std::string name;
        File file;            // read: the file as it was opened
        std::string written;  // write: what appears at the close
        std::size_t at = 0;   // read: the bytes the program has had
    };
    Open* handleOf(int handle);

    std::map<std::string, File> files_;
    std::vector<Open> open_;
    std::uint64_t serial_ = 0;
};

}  // namespace kel::test
